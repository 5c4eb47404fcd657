// Join requests from other programs of the same user: a local socket
// ("orvmeeting" in the user's runtime directory; on Windows the pipe of that name)
// on which a client writes one message of key=value pairs joined by "&", at most
// 256 bytes, and closes.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QThread>
#include <QByteArray>

#include <atomic>

class QLocalServer;
class QLocalSocket;
class QTimer;

class CRecvParamThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kMaxMessageBytes = 256;
    static constexpr int kDefaultClientTimeoutMs = 2000;
    static constexpr int kMaxWaitingClients = 30;

    explicit CRecvParamThread(QObject* parent = nullptr);
    // Stops and joins the thread when it still runs.
    ~CRecvParamThread() override;

    // The name the listener serves under (a full path on Unix).
    static QString serverName();

    // How long one client may take to write its message and close; a slower one is
    // dropped. Set before start.
    void setClientTimeout(int ms) { m_timeoutMs = ms; }

    // Ends the wait for clients and the thread's loop; callable from any thread,
    // also before the loop has begun. Join with wait().
    void stop();

signals:
    // One complete message from a client of this user; emitted on the listener thread.
    void sig_joinMeetingParams(QMap<QString, QString> params);

protected:
    // Serves clients one after another until stopped; a client that closes without
    // writing, writes too much, stalls or belongs to another user is dropped with a
    // log line and the next one is served.
    void run() override;

private slots:
    // Connected directly: they run on the listener thread.
    void slot_newConnection();
    void slot_clientActivity();
    void slot_clientTimeout();

private:
    void serveNext();
    // Reads what the client sent; true when the client is finished with (message
    // handed on or client dropped).
    bool consumeClient();
    void dropClient(const char* reason);
    void releaseClient();

    // Listener thread only.
    QLocalServer* m_server = nullptr;
    QLocalSocket* m_client = nullptr;      // the client being served
    QList<QLocalSocket*> m_waiting;        // accepted, served in order after it
    QTimer* m_timer = nullptr;
    QByteArray m_message;

    std::atomic<int> m_timeoutMs{kDefaultClientTimeoutMs};
};
