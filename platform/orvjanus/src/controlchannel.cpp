/*
 * Carries JSON requests over one WebSocket and pairs each answer with its request by the number in
 * "tid". A callback waits in m_pending until a reply with its number arrives or the connection is
 * lost; other readable frames go out as event(). The map has no lock, so all calls belong on one
 * thread.
 */
#include "controlchannel.h"

#include "websocketopening.h"

#include "orv/orvtypes.h"

#include <QJsonDocument>
#include <QWebSocket>


namespace orvjanus {

namespace {

const int kPingMs = 10000;

ControlFrame lost()
{
    ControlFrame f;
    f.reply = true;
    f.ok = false;
    f.code = kovi::orv::kErrNetworkUnreachable;
    return f;
}

}  // namespace

ControlChannel::ControlChannel(QObject* parent) : QObject(parent)
{
    m_ping.setInterval(kPingMs);
    // The ping is an ordinary request with its own tid, sent every 10 seconds while the timer
    // runs; its answer is ignored.
    connect(&m_ping, &QTimer::timeout, this, [this] { request(QJsonObject{{"req", "ping"}}, [](const ControlFrame&) {}); });
}

ControlChannel::~ControlChannel()
{
    if (m_socket) {
        // Signals are cut first, so that abort() cannot run the disconnected handler on an object
        // being destroyed.
        m_socket->disconnect();
        m_socket->abort();
        delete m_socket;
    }
}

bool ControlChannel::connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void ControlChannel::open(const QUrl& url, std::function<void(bool)> done)
{
    if (m_socket) {
        m_socket->disconnect();
        m_socket->abort();
        m_socket->deleteLater();
    }
    // The old socket's handler is already cut off, so its waiting requests must be failed here.
    failPending();
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket* socket = m_socket;
    connect(socket, &QWebSocket::connected, this, [this] { m_ping.start(); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket != m_socket)
            return;
        m_ping.stop();
        failPending();
        emit dropped();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &ControlChannel::onFrame);
    openWebSocket(socket, url, "orv-room-1", done);
}

void ControlChannel::request(QJsonObject body, ReplyCall reply)
{
    if (!connected()) {
        reply(lost());
        return;
    }
    const qint64 tid = m_nextTid++;
    body.insert("tid", tid);
    m_pending[tid] = std::move(reply);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

// Waiting callbacks are discarded uncalled and dropped() is not emitted, unlike abortConnection(),
// which leaves the handlers connected.
void ControlChannel::close()
{
    m_ping.stop();
    m_pending.clear();
    if (m_socket) {
        m_socket->disconnect();
        m_socket->close();
    }
}

void ControlChannel::abortConnection()
{
    if (m_socket)
        m_socket->abort();
}

void ControlChannel::onFrame(const QString& text)
{
    ControlFrame f;
    if (!readControlFrame(text.toUtf8(), &f))
        return;
    if (!f.reply) {
        emit event(f);
        return;
    }
    auto it = m_pending.find(f.tid);
    if (it == m_pending.end())
        return;
    ReplyCall reply = std::move(it->second);
    // Erased before the call, since the callback may send a request or close the channel and so
    // change the map.
    m_pending.erase(it);
    reply(f);
}

void ControlChannel::failPending()
{
    std::map<qint64, ReplyCall> pending;
    // Swapped out first, so callbacks that touch m_pending do not disturb this loop.
    pending.swap(m_pending);
    for (auto& p : pending)
        p.second(lost());
}

}  // namespace orvjanus
