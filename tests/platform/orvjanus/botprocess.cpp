/*
 * Runs janusbot as a child process and turns its standard output into lines a test can wait for.
 * Output arrives through the event loop: read() splits it into times and texts, and take() keeps
 * that loop turning until a text matches.
 */
#include "botprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtTest>

BotProcess::BotProcess(const QString& roomServer, const QByteArray& token, const QString& room, const QString& uid,
                       const QString& name, const QStringList& environment)
{
    // setEnvironment() replaces the whole environment, so the inherited variables are passed along
    // with the added ones.
    if (!environment.isEmpty())
        m_process.setEnvironment(QProcess::systemEnvironment() + environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
    m_process.start(QCoreApplication::applicationDirPath() + "/janusbot",
                    {roomServer, QString::fromLatin1(token), room, uid, name});
}

BotProcess::~BotProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

void BotProcess::send(const QString& command)
{
    m_process.write(command.toUtf8() + '\n');
}

void BotProcess::read()
{
    m_pending += m_process.readAllStandardOutput();
    int end;
    // A chunk may end in mid-line; the unfinished tail stays in m_pending until its newline comes.
    // "1700 joined 0" is stored as 1700 and "joined 0".
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        m_times.append(line.section(' ', 0, 0).toLongLong());
        m_lines.append(line.section(' ', 1));
    }
}

QString BotProcess::take(const QString& prefix, int timeoutMs)
{
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            for (int i = 0; i < m_lines.size(); ++i)
                if (m_lines[i].startsWith(prefix)) {
                    found = m_lines[i];
                    m_lastTime = m_times[i];
                    // Marked instead of removed, so m_lines and m_times keep matching indices and
                    // transcript() still shows it.
                    m_lines[i] = "(taken) " + m_lines[i];
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}
