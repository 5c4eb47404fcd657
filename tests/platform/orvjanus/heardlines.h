// What a participant's listeners heard, one line each, taken by the test in order;
// and whether any listener ran on the test's own thread.
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <mutex>

class HeardLines {
public:
    // Waits for a line starting with prefix, takes it and returns it; empty after timeoutMs.
    QString take(const QString& prefix, int timeoutMs = 10000)
    {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (int i = 0; i < m_lines.size(); ++i)
                    if (m_lines[i].startsWith(prefix)) {
                        found = m_lines.takeAt(i);
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    bool has(const QString& prefix)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QString& l : m_lines)
            if (l.startsWith(prefix))
                return true;
        return false;
    }
    // Drops what came so far of lines starting with prefix.
    void forget(const QString& prefix)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = m_lines.size() - 1; i >= 0; --i)
            if (m_lines[i].startsWith(prefix))
                m_lines.removeAt(i);
    }
    QString all()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines.join('\n');
    }

    std::atomic<bool> onGuiThread{false};

protected:
    static QString q(const std::string& s) { return QString::fromStdString(s); }
    void add(const QString& line)
    {
        noteThread();
        append(line);
    }
    // Marks whether the caller runs on the test's own thread.
    void noteThread()
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            onGuiThread = true;
    }
    // Adds a line without looking at the thread.
    void append(const QString& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.append(line);
    }

private:
    std::mutex m_mutex;
    QStringList m_lines;
};
