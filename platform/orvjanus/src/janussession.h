// One Janus session over the WebSocket API: the socket, the transactions, the
// keep-alive, and the plugin handles' events. Lives on the engine thread.
#pragma once

#include "replies.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>

class QWebSocket;

namespace orvjanus {

class JanusSession : public QObject {
    Q_OBJECT
public:
    typedef std::function<void(const JanusFrame&)> FrameCall;
    // An outcome: 0, a Janus error code, or -1 when the transport failed.
    typedef std::function<void(int result)> Done;

    explicit JanusSession(QObject* parent);
    ~JanusSession() override;

    // Connects and creates the session; token goes along with every request.
    void open(const QUrl& url, const QString& token, Done done);
    // A new socket for the same session, taken over with "claim".
    void reconnect(Done done);

    // Attaches a plugin; events of the handle go to events.
    void attach(const QString& plugin, FrameCall events, std::function<void(qint64 handle, int result)> done);
    // A plugin message; reply gets the final answer (the event, or an error).
    void message(qint64 handle, const QJsonObject& body, const QJsonObject& jsep, FrameCall reply);
    void trickle(qint64 handle, const QJsonObject& candidate);
    void detach(qint64 handle);
    // Ends the session and closes the socket; no call of this object follows.
    void close();
    // Closes the socket as a lost connection would (dropped() follows).
    void abortConnection();

    qint64 id() const { return m_session; }
    bool connected() const;

signals:
    void dropped();

private:
    void connectSocket(std::function<void(bool)> done);
    void send(QJsonObject request, FrameCall reply, bool ackIsFinal = false);
    void onFrame(const QString& text);
    void onDisconnected();
    void failPending();

    struct Pending {
        FrameCall reply;
        bool ackIsFinal = false;
    };
    QWebSocket* m_socket = nullptr;
    QUrl m_url;
    QString m_token;
    qint64 m_session = 0;
    quint64 m_nextTransaction = 1;
    std::map<QString, Pending> m_pending;
    std::map<qint64, FrameCall> m_handles;
    QTimer m_keepAlive;
    bool m_closing = false;
};

}  // namespace orvjanus
