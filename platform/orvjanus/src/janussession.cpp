/*
 * Carries JSON requests to Janus over one WebSocket and brings each answer back to its caller. A
 * request gets a transaction name and waits in a map until a frame with that name arrives; frames
 * that match no waiting request go to the plugin handle that sent them. open() must succeed before
 * handles are attached, and the session id it stores is what lets reconnect() claim the same
 * session on a new socket. Losing the socket fails the waiting requests first and then emits
 * dropped().
 */
#include "janussession.h"

#include "websocketopening.h"

#include <QJsonDocument>
#include <QWebSocket>

namespace orvjanus {

namespace {

// Janus drops a session silent for 60 s.
const int kKeepAliveMs = 25000;

}  // namespace

JanusSession::JanusSession(QObject* parent) : QObject(parent)
{
    m_keepAlive.setInterval(kKeepAliveMs);
    connect(&m_keepAlive, &QTimer::timeout, this, [this] {
        // The timer keeps running while the connection is down, so ticks without a session or
        // socket are skipped.
        if (!m_session || !connected())
            return;
        // Janus answers a keepalive with a bare ack, so the ack has to end the transaction or its
        // entry would stay in m_pending.
        send(QJsonObject{{"janus", "keepalive"}}, [](const JanusFrame&) {}, true);
    });
}

JanusSession::~JanusSession()
{
    m_closing = true;
    if (m_socket) {
        m_socket->disconnect();
        m_socket->abort();
        delete m_socket;
    }
}

bool JanusSession::connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void JanusSession::connectSocket(std::function<void(bool)> done)
{
    if (m_socket) {
        // Cutting the old socket's signals first keeps its abort from reaching onDisconnected().
        // It is deleted later because this can run inside that socket's own disconnected signal,
        // when a receiver of dropped() reconnects at once.
        m_socket->disconnect();
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket* socket = m_socket;
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            onDisconnected();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &JanusSession::onFrame);
    openWebSocket(socket, m_url, "janus-protocol", done);
}

void JanusSession::open(const QUrl& url, const QString& token, Done done)
{
    m_url = url;
    m_token = token;
    connectSocket([this, done](bool ok) {
        if (!ok) {
            done(-1);
            return;
        }
        send(QJsonObject{{"janus", "create"}}, [this, done](const JanusFrame& f) {
            if (f.kind != "success" || !f.dataId) {
                // A failure without a Janus code becomes -1, since 0 would read as success to the
                // caller.
                done(f.errorCode ? f.errorCode : -1);
                return;
            }
            m_session = f.dataId;
            m_keepAlive.start();
            done(0);
        });
    });
}

void JanusSession::reconnect(Done done)
{
    connectSocket([this, done](bool ok) {
        if (!ok) {
            done(-1);
            return;
        }
        // send() adds the session id kept from open(), which names the session to claim. m_handles
        // is kept too, so events of the attached handles still find their receivers.
        send(QJsonObject{{"janus", "claim"}}, [done](const JanusFrame& f) {
            done(f.kind == "success" ? 0 : f.errorCode ? f.errorCode : -1);
        });
    });
}

void JanusSession::attach(const QString& plugin, FrameCall events, std::function<void(qint64, int)> done)
{
    send(QJsonObject{{"janus", "attach"}, {"plugin", plugin}}, [this, events, done](const JanusFrame& f) {
        if (f.kind != "success" || !f.dataId) {
            done(0, f.errorCode ? f.errorCode : -1);
            return;
        }
        m_handles[f.dataId] = events;
        done(f.dataId, 0);
    });
}

void JanusSession::message(qint64 handle, const QJsonObject& body, const QJsonObject& jsep, FrameCall reply)
{
    QJsonObject request{{"janus", "message"}, {"handle_id", handle}, {"body", body}};
    if (!jsep.isEmpty())
        request.insert("jsep", jsep);
    send(request, reply);
}

void JanusSession::trickle(qint64 handle, const QJsonObject& candidate)
{
    send(QJsonObject{{"janus", "trickle"}, {"handle_id", handle}, {"candidate", candidate}},
         [](const JanusFrame&) {}, true);
}

void JanusSession::detach(qint64 handle)
{
    // Erased before the request goes out, so later events of this handle are dropped even if Janus
    // still sends some.
    m_handles.erase(handle);
    if (connected())
        send(QJsonObject{{"janus", "detach"}, {"handle_id", handle}}, [](const JanusFrame&) {});
}

void JanusSession::close()
{
    m_closing = true;
    m_keepAlive.stop();
    m_handles.clear();
    if (connected() && m_session)
        send(QJsonObject{{"janus", "destroy"}}, [](const JanusFrame&) {});
    // Clearing after the destroy request also discards that request's own entry; the waiting
    // replies are destroyed without being called.
    m_pending.clear();
    if (m_socket) {
        m_socket->disconnect();
        // close() flushes what is still to be written, so the destroy request can get out; abort()
        // would discard it.
        m_socket->close();
    }
    m_session = 0;
}

void JanusSession::abortConnection()
{
    if (m_socket)
        m_socket->abort();
}

void JanusSession::send(QJsonObject request, FrameCall reply, bool ackIsFinal)
{
    const QString transaction = "t" + QString::number(m_nextTransaction++);
    request.insert("transaction", transaction);
    if (!m_token.isEmpty())
        request.insert("token", m_token);
    if (m_session)
        request.insert("session_id", m_session);
    // Without a connection the reply runs before send() returns, so callers must be ready for it
    // inside their own call.
    if (!connected()) {
        JanusFrame failed;
        failed.kind = "error";
        failed.errorCode = -1;
        reply(failed);
        return;
    }
    m_pending[transaction] = Pending{std::move(reply), ackIsFinal};
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
}

void JanusSession::onFrame(const QString& text)
{
    JanusFrame f;
    if (!readJanusFrame(text.toUtf8(), &f))
        return;
    if (!f.transaction.isEmpty()) {
        auto it = m_pending.find(f.transaction);
        if (it != m_pending.end()) {
            if (f.kind == "ack" && !it->second.ackIsFinal)
                return;  // the answer follows as an event
            // Moved out and erased before the call, because the reply may send new requests or
            // close the session and so change m_pending.
            FrameCall reply = std::move(it->second.reply);
            m_pending.erase(it);
            reply(f);
            return;
        }
    }
    if (f.sender) {
        auto handle = m_handles.find(f.sender);
        if (handle != m_handles.end()) {
            FrameCall events = handle->second;  // a copy: the call may detach
            events(f);
        }
    }
}

void JanusSession::failPending()
{
    // The swap empties m_pending first, so replies that send again or close the session cannot
    // disturb this loop.
    std::map<QString, Pending> pending;
    pending.swap(m_pending);
    JanusFrame failed;
    failed.kind = "error";
    failed.errorCode = -1;
    for (auto& p : pending)
        p.second.reply(failed);
}

void JanusSession::onDisconnected()
{
    failPending();
    if (!m_closing && m_session)
        emit dropped();
}

}  // namespace orvjanus
