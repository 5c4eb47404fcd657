// A participant in a process of its own (janusbot): lines to it are commands, the
// lines it prints are what its listeners heard.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class BotProcess {
public:
    // Starts janusbot for room as uid, admitted by token at the room server, with the
    // environment variables ("NAME=VALUE") added to this process's.
    BotProcess(const QString& roomServer, const QByteArray& token, const QString& room, const QString& uid,
               const QString& name, const QStringList& environment = QStringList());
    ~BotProcess();

    void send(const QString& command);
    // Waits until a line (without its time) starting with prefix came after the
    // ones already taken, takes it and returns it; empty after timeoutMs.
    QString take(const QString& prefix, int timeoutMs = 10000);
    // The time the line that take() returned last was printed (ms since the epoch).
    qint64 lastTime() const { return m_lastTime; }
    qint64 pid() const { return m_process.processId(); }
    // Every line so far, for a failure's message.
    QString transcript() const { return m_lines.join('\n'); }

private:
    void read();

    QProcess m_process;
    QStringList m_lines;  // without their times
    QList<qint64> m_times;
    qint64 m_lastTime = 0;
    QByteArray m_pending;
};
