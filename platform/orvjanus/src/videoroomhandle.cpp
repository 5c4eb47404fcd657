/*
 * Keeps the own publisher's place in a Janus video room and turns the plugin's replies and events
 * into callbacks and signals. join() gets the handle the other requests need; without one they do
 * nothing or report -1. Replies to join and offer also pass through onEvent, since they can carry
 * news of other publishers just as unasked events do. Unpublishing spans a reply, a hangup and a
 * timer, which are tied together by a turn number.
 */
#include "videoroomhandle.h"

#include "janussession.h"

#include <QTimer>

namespace orvjanus {

VideoRoomHandle::VideoRoomHandle(JanusSession* session, QObject* parent) : QObject(parent), m_session(session) {}

void VideoRoomHandle::join(qint64 room, qint64 feed, const QString& display, const QString& pin,
                           std::function<void(int)> done)
{
    m_session->attach(
        "janus.plugin.videoroom", [this](const JanusFrame& f) { onEvent(f); },
        [this, room, feed, display, pin, done](qint64 handle, int result) {
            if (result != 0) {
                done(result);
                return;
            }
            m_handle = handle;
            QJsonObject body{{"request", "join"}, {"ptype", "publisher"}, {"room", room}, {"display", display}};
            if (feed)
                body.insert("id", feed);
            if (!pin.isEmpty())
                body.insert("pin", pin);
            // Set before the join request goes out, because onEvent compares against it to leave
            // the own feed out of the news, beginning with the "joined" reply.
            m_feed = feed;
            m_session->message(m_handle, body, QJsonObject(), [this, done](const JanusFrame& f) {
                if (f.kind == "event" && f.errorCode == 0 && f.pluginEvent == "joined") {
                    // The caller learns that it has joined before the publishers() signal for
                    // those already in the room.
                    done(0);
                    onEvent(f);
                } else {
                    done(f.errorCode ? f.errorCode : -1);
                }
            });
        });
}

void VideoRoomHandle::setDisplay(const QString& display)
{
    if (!m_handle)
        return;
    m_session->message(m_handle, QJsonObject{{"request", "configure"}, {"display", display}}, QJsonObject(),
                       [](const JanusFrame&) {});
}

void VideoRoomHandle::leave()
{
    if (!m_handle)
        return;
    // The request needs the handle, so it precedes the detach. Clearing m_handle afterwards turns
    // a second leave() into a no-op.
    m_session->message(m_handle, QJsonObject{{"request", "leave"}}, QJsonObject(), [](const JanusFrame&) {});
    m_session->detach(m_handle);
    m_handle = 0;
}

void VideoRoomHandle::offer(bool first, const QString& sdp, const QJsonArray& descriptions,
                            std::function<void(int, const QString&)> done)
{
    if (!m_handle) {
        done(-1, QString());
        return;
    }
    QJsonObject body{{"request", first ? "publish" : "configure"}, {"descriptions", descriptions}};
    m_session->message(m_handle, body, QJsonObject{{"type", "offer"}, {"sdp", sdp}}, [this, done](const JanusFrame& f) {
        // Only an event that brings an SDP answer counts as success; one without an answer and
        // without an error code gives -1.
        if (f.kind != "event" || f.errorCode || f.jsepType != "answer") {
            done(f.errorCode ? f.errorCode : -1, QString());
            return;
        }
        // The answer is handed over first, then publishers named in the same frame are announced.
        done(0, f.jsepSdp);
        onEvent(f);
    });
}

void VideoRoomHandle::unpublish(std::function<void(int)> done)
{
    if (!m_handle) {
        done(-1);
        return;
    }
    // Janus answers before it has closed the feed's connection; an offer sent on
    // this handle in between is answered but never carried, so done waits for the
    // hangup that tells it closed (or a while, should none come).
    const quint64 turn = ++m_unpublishTurn;
    m_unpublished = std::move(done);
    m_hungUp = false;
    m_session->message(m_handle, QJsonObject{{"request", "unpublish"}}, QJsonObject(), [this, turn](const JanusFrame& f) {
        // The hangup may overtake this reply. It has then already finished the request and moved
        // the turn on, so the reply is ignored.
        if (turn != m_unpublishTurn || !m_unpublished)
            return;
        const int result = f.kind == "event" && !f.errorCode ? 0 : f.errorCode ? f.errorCode : -1;
        if (result != 0 || m_hungUp) {
            unpublishDone(result);
            return;
        }
        // The timer cannot be cancelled, so it checks its turn instead. For example, an unpublish
        // with turn 1 that ends by hangup raises the counter to 2, and the next one takes 3; the
        // first timer still fires after 3000 ms, finds 3 and leaves the newer request alone.
        QTimer::singleShot(kHangupWaitMs, this, [this, turn] {
            if (turn == m_unpublishTurn)
                unpublishDone(0);
        });
    });
}

// Ends the current unpublish whichever of reply, hangup or timer comes first. Raising the turn
// makes the others stale, and clearing the member before the call lets done start a new unpublish
// without having it wiped.
void VideoRoomHandle::unpublishDone(int result)
{
    std::function<void(int)> done = std::move(m_unpublished);
    m_unpublished = nullptr;
    ++m_unpublishTurn;
    if (done)
        done(result);
}

void VideoRoomHandle::trickle(const QJsonObject& candidate)
{
    if (m_handle)
        m_session->trickle(m_handle, candidate);
}

void VideoRoomHandle::onEvent(const JanusFrame& f)
{
    if (f.kind == "trickle") {
        if (!f.candidate.isEmpty())
            emit remoteCandidate(f.candidateLine, f.candidate);
        return;
    }
    // A hangup can also come when no unpublish is waiting; then it is only noted.
    if (f.kind == "hangup") {
        m_hungUp = true;
        if (m_unpublished)
            unpublishDone(0);
        return;
    }
    if (f.kind != "event")
        return;
    QVector<VideoRoomPublisher> others;
    // The own feed is filtered out here and below, so the signals speak of other participants
    // only.
    for (const VideoRoomPublisher& p : f.publishers)
        if (p.feed != m_feed)
            others.append(p);
    if (!others.isEmpty())
        emit publishers(others);
    // 0 stands for no feed in both fields. A frame that names a feed in each emits feedGone twice,
    // so receivers must bear a repeat.
    if (f.unpublished && f.unpublished != m_feed)
        emit feedGone(f.unpublished);
    if (f.leaving && f.leaving != m_feed)
        emit feedGone(f.leaving);
}

}  // namespace orvjanus
