/*
 * Joins a Janus text room in stages that each start the next: attaching gives a handle, "setup"
 * brings an offer through onEvent, the offer makes the data channel peer, and the opened channel
 * carries the join request itself. Until then commands go through the session; from then on
 * requests and messages are JSON on the channel, matched to their replies by transaction. Failures
 * along the way and the final reply meet in finishJoin, which reports one result per join. leave()
 * takes the handle and the peer down again.
 */
#include "textroomhandle.h"

#include "datachannelpeer.h"
#include "janussession.h"

#include <QJsonDocument>

namespace orvjanus {

TextRoomHandle::TextRoomHandle(JanusSession* session, QObject* parent) : QObject(parent), m_session(session) {}

TextRoomHandle::~TextRoomHandle() = default;

// Runs the join's callback at most once. Several paths may report the same join, for example an
// error reply and then a hangup; the first one counts and later ones find m_joinDone empty. The
// member is cleared before the call, so done may itself start another join without losing the new
// callback.
void TextRoomHandle::finishJoin(int result)
{
    if (!m_joinDone)
        return;
    std::function<void(int)> done = std::move(m_joinDone);
    m_joinDone = nullptr;
    done(result);
}

void TextRoomHandle::join(qint64 room, const QString& uid, const QString& display, const QString& pin,
                          std::function<void(int)> done)
{
    m_room = room;
    m_uid = uid;
    m_display = display;
    m_pin = pin;
    m_joinDone = std::move(done);
    m_session->attach(
        "janus.plugin.textroom", [this](const JanusFrame& f) { onEvent(f); },
        [this](qint64 handle, int result) {
            if (result != 0) {
                finishJoin(result);
                return;
            }
            m_handle = handle;
            m_session->message(m_handle, QJsonObject{{"request", "setup"}}, QJsonObject(),
                               [this](const JanusFrame& f) { onEvent(f); });
        });
}

void TextRoomHandle::onEvent(const JanusFrame& f)
{
    // A code of 0 would read as a successful join, so an error that carries no code is passed on
    // as -1.
    if (f.kind == "error" || (f.errorCode != 0 && f.kind == "event")) {
        finishJoin(f.errorCode ? f.errorCode : -1);
        return;
    }
    if (f.kind == "trickle") {
        if (m_peer && !f.candidate.isEmpty())
            m_peer->addRemoteCandidate(f.candidateLine, f.candidate);
        return;
    }
    // Once the join has been reported, finishJoin does nothing here and failed() alone tells of
    // the loss.
    if (f.kind == "hangup") {
        emit failed();
        finishJoin(-1);
        return;
    }
    // Only the first offer is answered: while m_peer exists, further ones are ignored.
    if (f.jsepType != "offer" || m_peer)
        return;
    DataChannelPeer::Calls calls;
    calls.answer = [this](const QString& sdp) {
        m_session->message(m_handle, QJsonObject{{"request", "ack"}}, QJsonObject{{"type", "answer"}, {"sdp", sdp}},
                           [this](const JanusFrame& reply) {
                               // A good reply to the answer does not end the join, which still
                               // waits for the channel to open; only an error ends it here.
                               if (reply.kind == "error" || reply.errorCode)
                                   finishJoin(reply.errorCode ? reply.errorCode : -1);
                           });
    };
    calls.candidate = [this](int line, const QString& candidate) {
        m_session->trickle(m_handle, QJsonObject{{"candidate", candidate}, {"sdpMLineIndex", line}});
    };
    calls.candidatesDone = [this] { m_session->trickle(m_handle, QJsonObject{{"completed", true}}); };
    calls.opened = [this] {
        QJsonObject request{{"textroom", "join"}, {"room", m_room}, {"username", m_uid}, {"display", m_display}};
        if (!m_pin.isEmpty())
            request.insert("pin", m_pin);
        // An error reply with code 417 gives 417, one with code 0 gives -1, and only "success"
        // gives 0.
        sendRequest(request, [this](const TextRoomFrame& reply) {
            finishJoin(reply.kind == "success" ? 0 : reply.errorCode ? reply.errorCode : -1);
        });
    };
    calls.message = [this](const QByteArray& text) { onChannelText(text); };
    calls.failed = [this] {
        finishJoin(-1);
        emit failed();
    };
    m_peer = new DataChannelPeer(this, calls);
    if (!m_peer->acceptOffer(f.jsepSdp))
        finishJoin(-1);
}

// Numbers the request ("x1", "x2" and so on) and keeps reply under that number until onChannelText
// sees it come back. When there is no peer or it cannot send, reply is called with an error of -1
// before this returns false, so a caller hears of the failure both ways.
bool TextRoomHandle::sendRequest(QJsonObject request, std::function<void(const TextRoomFrame&)> reply)
{
    const QString transaction = "x" + QString::number(m_nextTransaction++);
    request.insert("transaction", transaction);
    if (!m_peer || !m_peer->send(QJsonDocument(request).toJson(QJsonDocument::Compact))) {
        TextRoomFrame failed;
        failed.kind = "error";
        failed.errorCode = -1;
        if (reply)
            reply(failed);
        return false;
    }
    if (reply)
        m_pending[transaction] = std::move(reply);
    return true;
}

bool TextRoomHandle::sendMessage(const QString& text, const QString& to)
{
    // With "ack" false no reply is expected, which is why no callback is stored for a message.
    QJsonObject request{{"textroom", "message"}, {"room", m_room}, {"text", text}, {"ack", false}};
    if (!to.isEmpty())
        request.insert("to", to);
    return sendRequest(request, nullptr);
}

void TextRoomHandle::onChannelText(const QByteArray& text)
{
    TextRoomFrame f;
    if (!readTextRoomFrame(text, &f))
        return;
    if (!f.transaction.isEmpty()) {
        auto it = m_pending.find(f.transaction);
        if (it != m_pending.end()) {
            // The entry leaves the map before the callback runs, because the callback may send
            // requests or call leave(), both of which change m_pending. It also means that a
            // transaction is answered once.
            auto reply = std::move(it->second);
            m_pending.erase(it);
            reply(f);
            return;
        }
    }
    if (f.kind != "message")
        return;
    if (f.from == m_uid)
        return;  // the server sends a public message back to its sender too
    emit message(f);
}

void TextRoomHandle::leave()
{
    // The leave request needs the channel, so it goes out before the handle is detached and the
    // peer deleted.
    if (m_peer && m_peer->isOpen()) {
        QJsonObject request{{"textroom", "leave"}, {"room", m_room}};
        sendRequest(request, [](const TextRoomFrame&) {});
    }
    // Callbacks still waiting are dropped without being called, the one of the leave request
    // included.
    m_pending.clear();
    if (m_handle)
        m_session->detach(m_handle);
    m_handle = 0;
    delete m_peer;
    // A null peer lets onEvent take the offer of a later join.
    m_peer = nullptr;
}

}  // namespace orvjanus
