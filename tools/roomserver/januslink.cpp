/*
 * Sends JSON requests over one WebSocket and finds the caller of an answer by its transaction
 * text. send() files the callback in m_pending; slot_text(), failAll() after a disconnect and the
 * half-second sweep() take the entry out before they call it, so no request is answered twice and
 * a callback may send again. open() must have connected first, or the request is answered with
 * kNoAnswer.
 */
#include "januslink.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkRequest>

namespace orvroom {

namespace {

JanusMessage no_answer(const char* why)
{
    JanusMessage failed;
    failed.janus = QStringLiteral("error");
    failed.errorCode = JanusLink::kNoAnswer;
    failed.error = QString::fromLatin1(why);
    return failed;
}

}  // namespace

JanusLink::JanusLink(const QUrl& url, const QByteArray& protocol, QObject* parent)
    : QObject(parent), m_url(url), m_protocol(protocol)
{
    connect(&m_socket, &QWebSocket::connected, this, &JanusLink::opened);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &JanusLink::slot_text);
    connect(&m_socket, &QWebSocket::disconnected, this, &JanusLink::slot_disconnected);
    m_sweep.setInterval(500);
    connect(&m_sweep, &QTimer::timeout, this, [this] { sweep(); });
    m_sweep.start();
}

JanusLink::~JanusLink()
{
    // The socket is a member and dies after this body; its disconnected signal must not reach
    // slot_disconnected() by then.
    m_socket.disconnect(this);
    m_pending.clear();  // nobody is told any more: the owner goes with the link
}

void JanusLink::open()
{
    QNetworkRequest request(m_url);
    request.setRawHeader("Sec-WebSocket-Protocol", m_protocol);
    m_socket.open(request);
}

bool JanusLink::isOpen() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void JanusLink::send(QJsonObject request, Reply done)
{
    const QString transaction = QStringLiteral("t%1").arg(m_next++);
    request.insert("transaction", transaction);
    if (!isOpen()) {
        const JanusMessage failed = no_answer("the media server is not connected");
        // Told from the event loop, so that done does not run before send() has returned, just as
        // with a real answer.
        if (done)
            QTimer::singleShot(0, this, [done, failed] { done(failed); });
        return;
    }
    Pending& p = m_pending[transaction];
    p.done = std::move(done);
    p.ackIsAnswer = request.value("janus").toString() == QLatin1String("keepalive");
    p.deadline = QDateTime::currentMSecsSinceEpoch() + kAnswerTimeoutMs;
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
}

void JanusLink::slot_text(const QString& text)
{
    JanusMessage message;
    if (!parse_janus_message(text.toUtf8(), &message))
        return;
    auto it = m_pending.find(message.transaction);
    if (message.transaction.isEmpty() || it == m_pending.end())
        return;  // an event of a handle: the room server follows none
    // An ack says only that the request was taken: the entry waits on for the real reply or its
    // deadline.
    if (message.janus == QLatin1String("ack") && !it->ackIsAnswer)
        return;
    const Reply done = it->done;
    m_pending.erase(it);
    if (done)
        done(message);
}

void JanusLink::slot_disconnected()
{
    failAll();
    emit lost();
}

void JanusLink::failAll()
{
    // Copied and emptied first, since a callback may call send() and change the table during the
    // walk.
    const QHash<QString, Pending> pending = m_pending;
    m_pending.clear();
    const JanusMessage failed = no_answer("the media server went");
    for (const Pending& p : pending)
        if (p.done)
            p.done(failed);
}

void JanusLink::sweep()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<Reply> late;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // Looked at every 500 ms, so a request is given up 10 to about 10.5 seconds after it was
        // sent.
        if (it->deadline <= now) {
            late.append(it->done);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    const JanusMessage failed = no_answer("the media server did not answer");
    for (const Reply& done : late)
        if (done)
            done(failed);
}

}  // namespace orvroom
