#include "fakemediaglue.h"

#include "mediaglue/iqsf2player.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <atomic>
#include <thread>

namespace {

QMutex g_mutex;
QStringList g_calls;

void log(const QString& call)
{
    QMutexLocker lock(&g_mutex);
    g_calls << call;
}

class FakePlayer : public IQsf2Player {
public:
    explicit FakePlayer(const QString& path) : m_path(path) {}
    ~FakePlayer() override { log("destroy " + m_path); }

    bool start(QsfProgressCallback callback, int scale) override
    {
        log(QStringLiteral("start %1").arg(scale));
        if (m_path.contains("nostart"))
            return false;
        m_running = true;
        // Reports from a thread of its own, as the library does.
        std::thread([this, callback] {
            // The join makes start() return only after all three reports, so a callback that waits
            // for the thread inside start() would hang. The values ignore the scale.
            for (int v : {50, 100, 150})
                callback(this, v);
        }).join();
        return true;
    }
    void stop() override
    {
        log("stop");
        m_running = false;
    }
    bool isRunning() override
    {
        // With m_running set, polls one and two return true; the third clears it, writes the
        // output and returns false. A stop() before that leaves no file.
        if (m_running && ++m_polls >= 3) {
            m_running = false;
            if (!m_path.contains("nooutput") && !m_path.contains("fails")) {
                QFile out(m_output + ".mp4");
                if (out.open(QIODevice::WriteOnly))
                    out.write("mp4");
            }
        }
        return m_running;
    }
    void setOutputPath(const std::string& path) override
    {
        m_output = QString::fromStdString(path);
        log("setOutputPath " + m_output);
    }
    void setConvertOption1(int v) override { log(QStringLiteral("setConvertOption1 %1").arg(v)); }
    void setTimestampEnabled(int v) override { log(QStringLiteral("setTimestampEnabled %1").arg(v)); }
    void setConvertOption3(int v) override { log(QStringLiteral("setConvertOption3 %1").arg(v)); }
    void setConvertOption4(int v) override { log(QStringLiteral("setConvertOption4 %1").arg(v)); }
    int result() override
    {
        log("result");
        return m_path.contains("fails") ? QsfWriteFailed : QsfOk;
    }

private:
    const QString m_path;
    QString m_output;
    std::atomic<bool> m_running{false};
    int m_polls = 0;
};

}  // namespace

IQsf2Player* IQsf2Player::create(const std::string& path, bool reserved)
{
    const QString p = QString::fromStdString(path);
    // Logged before the refusal is decided, so a refused path still shows up as a create entry.
    log(QStringLiteral("create %1 %2").arg(p, reserved ? "true" : "false"));
    return p.contains("refused") ? nullptr : new FakePlayer(p);
}

int IQsf2Player::recordingState(const std::string& path)
{
    const QString p = QString::fromStdString(path);
    return p.contains("writing") ? QsfRecordingWriting : p.contains("cutshort") ? QsfRecordingCutShort : QsfRecordingComplete;
}

void IQsfTransfer::destroy(IQsfTransfer* transfer)
{
    delete transfer;
}

namespace fakeglue {

QStringList calls()
{
    QMutexLocker lock(&g_mutex);
    return g_calls;
}

void clear()
{
    QMutexLocker lock(&g_mutex);
    g_calls.clear();
}

}  // namespace fakeglue
