#include "converter/ctrans.h"

#include "converter/convertrules.h"
#include "converter/qsfrecorder.h"
#include "mediaglue/iqsf2player.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void pause30ms()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// Which worker a converter object reports to; the library hands the object back
// to the progress callback as its opaque pointer.
QMutex g_reportersMutex;
QHash<void*, CTrans*> g_reporters;

// The name of the lock that keeps two converters from converting in one folder at once.
const char* const kFolderLock = ".qsfrecorder.lock";

}  // namespace

CTrans::CTrans(QsfRecorder* owner) : QObject(nullptr), m_owner(owner)
{
    connect(owner, SIGNAL(sig_start_trans(QString)), this, SLOT(transRecordFile(QString)), Qt::QueuedConnection);
}

void CTrans::setOutputFolder(const QString& folder)
{
    m_outputFolder = folder;
}

void CTrans::setTimestamp(bool on)
{
    m_timestamp = on;
}

void CTrans::transRecordFile(QString path)
{
    ++m_workers;
    // The thread gets the run's settings as they stand now; they do not change
    // while it converts.
    std::thread(&CTrans::convertFile, this, path, m_outputFolder, m_timestamp).detach();
}

bool CTrans::abortAll(int timeoutMs)
{
    m_abort = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_workers > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_workers == 0;
}

void CTrans::skipWaiting(const QString& path)
{
    QMutexLocker l(&m_waitMutex);
    if (!m_waitingFor.isEmpty() && m_waitingFor == path)
        m_skip = true;
}

bool CTrans::takeFolderLock(QLockFile& lock, const QString& lockFile, const QString& path)
{
    lock.setStaleLockTime(0);  // a lock of this computer is stale only when its converter is gone
    const QString here = QSysInfo::machineHostName();
    bool told = false;
    bool taken = true;
    while (!lock.tryLock(200)) {
        if (m_abort) {
            taken = false;
            break;
        }
        if (lock.error() != QLockFile::LockFailedError)
            break;
        qint64 pid = 0;
        QString host, application;
        if (!lock.getLockInfo(&pid, &host, &application) || host.isEmpty() || host == here)
            continue;
        // Another computer's converter (a shared folder): its process cannot be
        // checked, only whether it keeps its lock fresh.
        const QFileInfo held(lockFile);
        if (held.exists() && qAbs(held.lastModified().msecsTo(QDateTime::currentDateTime())) > kForeignLockStaleMs) {
            lock.removeStaleLockFile();
            continue;
        }
        QMutexLocker l(&m_waitMutex);
        if (m_skip) {
            taken = false;
            break;
        }
        if (!told) {
            told = true;
            m_waitingFor = path;
            l.unlock();
            emit sig_converting_elsewhere(path, host);
        }
    }
    QMutexLocker l(&m_waitMutex);
    m_waitingFor.clear();
    m_skip = false;
    return taken;
}

void CTrans::progressCallback(void* opaque, int value)
{
    QMutexLocker lock(&g_reportersMutex);
    if (CTrans* to = g_reporters.value(opaque))
        emit to->sig_progress_value(std::clamp(value, 0, 100));
}

void CTrans::convertFile(const QString& path, const QString& outputFolder, bool timestamp)
{
    struct Leaving {
        std::atomic<int>& workers;
        ~Leaving() { --workers; }
    } leaving{m_workers};

    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        emit sig_error_occured(FileMissing);
        return;
    }
    const QString absolute = info.absoluteFilePath();
    if (has_chinese_characters(absolute)) {
        emit sig_error_occured(ChineseInPath);
        return;
    }

    // A recording still being written is left for a later run, not converted in part.
    const int state = IQsf2Player::recordingState(absolute.toUtf8().toStdString());
    if (state == QsfRecordingWriting) {
        emit sig_error_occured(StillRecording);
        pause30ms();
        return;
    }

    // One conversion at a time in a recordings folder, also across converters.
    // A folder where no lock can be made (read-only) is converted without one.
    const QString lockFile = info.absoluteDir().filePath(QString::fromLatin1(kFolderLock));
    QLockFile lock(lockFile);
    if (!takeFolderLock(lock, lockFile, path)) {
        if (!m_abort)
            emit sig_error_occured(Skipped);
        return;
    }

    IQsf2Player* player = IQsf2Player::create(absolute.toUtf8().toStdString(), false);
    if (!player) {
        lock.unlock();
        emit sig_error_occured(ConvertFailed);
        pause30ms();
        return;
    }
    const QString output = qsf_output_base(info.filePath(), outputFolder);
    player->setOutputPath(output.toUtf8().toStdString());
    player->setConvertOption1(0);
    player->setTimestampEnabled(timestamp ? 1 : 0);
    player->setConvertOption3(1);
    player->setConvertOption4(1);
    {
        QMutexLocker l(&g_reportersMutex);
        g_reporters.insert(player, this);
    }
    const auto forget = [player] {
        QMutexLocker l(&g_reportersMutex);
        g_reporters.remove(player);
    };
    if (!player->start(&CTrans::progressCallback, 100)) {
        forget();
        lock.unlock();
        emit sig_error_occured(ConvertFailed);
        pause30ms();
        IQsfTransfer::destroy(player);
        return;
    }
    auto refreshed = std::chrono::steady_clock::now();
    while (player->isRunning() && !m_abort) {
        pause30ms();
        // A converter elsewhere sees from the lock's time that this one still works.
        if (lock.isLocked() && std::chrono::steady_clock::now() - refreshed > std::chrono::milliseconds(kLockRefreshMs)) {
            refreshed = std::chrono::steady_clock::now();
            ::utimensat(AT_FDCWD, QFile::encodeName(lockFile).constData(), nullptr, 0);
        }
    }
    player->stop();
    forget();
    const int result = player->result();
    IQsfTransfer::destroy(player);
    lock.unlock();  // the folder is free before the next recording starts
    if (m_abort)
        return;
    // Done only when the library says so and the file is there.
    const QFileInfo mp4(output + QStringLiteral(".mp4"));
    if (result == QsfOk && mp4.isFile() && mp4.size() > 0) {
        if (state == QsfRecordingCutShort)
            emit sig_recording_incomplete(path);
        emit sig_convert_finished();
    }
    else
        emit sig_error_occured(ConvertFailed);
    pause30ms();
}
