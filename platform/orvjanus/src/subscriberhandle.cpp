/*
 * Keeps one video room subscription in step with a wanted list, by comparing the list with the
 * streams the server last reported and sending the difference. next() attaches and joins when
 * there is no handle, and otherwise sends one switch or one update; m_busy holds back further
 * requests until done() clears it and queues next() again. Replies and events pass through
 * onEvent, which stores the streams and gives offers to the peer. When an offer came along, the
 * change ends with the reply to the answer. restart() drops everything but the wanted list and
 * begins anew.
 */
#include "subscriberhandle.h"

#include "janussession.h"
#include "subscriberpeer.h"

#include <QDebug>
#include <QJsonArray>

namespace orvjanus {

SubscriberHandle::SubscriberHandle(JanusSession* session, qint64 room, const QString& pin, const std::string& speakerId,
                                   QObject* parent)
    : QObject(parent), m_session(session), m_room(room), m_pin(pin), m_speaker(speakerId)
{
}

SubscriberHandle::~SubscriberHandle()
{
    leave();
}

void SubscriberHandle::leave()
{
    m_slots.clear();
    if (m_handle) {
        m_session->message(m_handle, QJsonObject{{"request", "leave"}}, QJsonObject(), [](const JanusFrame&) {});
        m_session->detach(m_handle);
    }
    m_handle = 0;
    delete m_peer;
    m_peer = nullptr;
    m_streams.clear();
    // With no handle and nothing wanted, a next() that is still queued returns without opening the
    // subscription again.
    m_wanted.clear();
    m_busy = false;
}

void SubscriberHandle::setWanted(const QVector<Wanted>& wanted)
{
    // While a change is on its way next() returns at once, and the one queued by done() compares
    // with the newest list; lists replaced in between are skipped.
    m_wanted = wanted;
    next();
}

QString SubscriberHandle::midOf(qint64 feed, const QString& mid) const
{
    for (const VideoRoomStream& s : m_streams)
        if (s.feed == feed && s.feedMid == mid)
            return s.mid;
    return QString();
}

bool SubscriberHandle::sourceOf(const QString& subMid, qint64* feed, QString* mid) const
{
    // When no active stream has this mid, feed and mid are left untouched.
    for (const VideoRoomStream& s : m_streams)
        if (s.mid == subMid) {
            *feed = s.feed;
            *mid = s.feedMid;
            return true;
        }
    return false;
}

WebrtcStatsSampler* SubscriberHandle::stats() const
{
    return m_peer ? m_peer->stats() : nullptr;
}

QVector<quint32> SubscriberHandle::ssrcsOfSlot(const QString& slot) const
{
    QVector<quint32> out;
    if (!m_peer || slot.isEmpty())
        return out;
    // Several subscription mids can stand for the same slot, so the ssrcs of all of them are
    // gathered.
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it)
        if (it.value() == slot)
            out += m_peer->ssrcsOf(it.key());
    return out;
}

int SubscriberHandle::level(const QString& subMid) const
{
    return m_peer && !subMid.isEmpty() ? m_peer->level(subMid) : 0;
}

namespace {

// The video room's refusal of a request on a subscription whose connection is gone.
constexpr int kUnconfigured = 424;

QJsonObject source(qint64 feed, const QString& mid)
{
    return QJsonObject{{"feed", feed}, {"mid", mid}};
}

}  // namespace

void SubscriberHandle::next()
{
    // leave() clears m_busy but not m_attaching, so the second flag keeps another handle from
    // being attached while the first attach is unanswered.
    if (m_busy || m_attaching)
        return;
    if (!m_handle) {
        if (m_wanted.isEmpty())
            return;
        // The first wanted streams open the subscription.
        m_attaching = true;
        m_busy = true;
        // The join asks for the list as it was at this moment; what is changed meanwhile is found
        // by the comparison in a later next().
        const QVector<Wanted> first = m_wanted;
        m_session->attach(
            "janus.plugin.videoroom", [this](const JanusFrame& f) { onEvent(f); },
            [this, first](qint64 handle, int result) {
                m_attaching = false;
                if (result != 0) {
                    qWarning() << "orvjanus: the subscription cannot start" << result;
                    // No next() is queued here, so a failed attach does not repeat itself; the
                    // next setWanted() tries again.
                    m_busy = false;
                    return;
                }
                m_handle = handle;
                QJsonArray streams;
                for (const Wanted& w : first) {
                    streams.append(source(w.feed, w.mid));
                }
                QJsonObject body{{"request", "join"}, {"ptype", "subscriber"}, {"room", m_room}, {"streams", streams},
                                 {"use_msid", false}};
                if (!m_pin.isEmpty())
                    body.insert("pin", m_pin);
                m_session->message(m_handle, body, QJsonObject(), [this](const JanusFrame& f) {
                    if (f.errorCode || f.kind != "event") {
                        qWarning() << "orvjanus: the subscription is refused" << f.errorCode << f.errorText;
                        done();
                        return;
                    }
                    // m_busy stays set: the offer in this reply leads to an answer, and the reply
                    // to that answer calls done().
                    onEvent(f);
                });
            });
        return;
    }
    // What to add, what to drop, which slot changes its source.
    QJsonArray add, drop, change;
    QVector<VideoRoomStream> kept;
    for (const VideoRoomStream& s : m_streams) {
        // Example: subscription mid "1" carries feed 7, mid "a", for slot "cam", and the list now
        // wants feed 7, mid "b", for "cam". The slot matches but the source does not, so "1" goes
        // into change with the new source and is not dropped.
        const QString slot = m_slots.value(s.mid);
        bool wanted = false, moved = false;
        for (const Wanted& w : m_wanted) {
            if (w.feed == s.feed && w.mid == s.feedMid) {
                wanted = true;
                break;
            }
            if (!slot.isEmpty() && w.slot == slot) {
                moved = true;
                change.append(QJsonObject{{"feed", w.feed}, {"mid", w.mid}, {"sub_mid", s.mid}});
                break;
            }
        }
        if (!wanted && !moved)
            drop.append(QJsonObject{{"sub_mid", s.mid}});
    }
    for (const Wanted& w : m_wanted) {
        bool there = false;
        // A wanted stream counts as there when it is carried already or when its slot has a
        // stream, which the switch above redirects. Empty slots do not match one another.
        for (const VideoRoomStream& s : m_streams)
            if ((w.feed == s.feed && w.mid == s.feedMid) || (!w.slot.isEmpty() && m_slots.value(s.mid) == w.slot))
                there = true;
        if (!there)
            add.append(source(w.feed, w.mid));
    }
    // A switch goes out alone. Additions and drops found in this pass are discarded, and the
    // next() after done() works them out afresh from the new streams.
    if (!change.isEmpty()) {
        m_busy = true;
        m_session->message(m_handle, QJsonObject{{"request", "switch"}, {"streams", change}}, QJsonObject(),
                           [this](const JanusFrame& f) {
                               if (f.errorCode)
                                   qWarning() << "orvjanus: a switch is refused" << f.errorCode << f.errorText;
                               onEvent(f);
                               // A reply with an offer is not the end of the change: the answer
                               // must go out first, and its reply calls done().
                               if (f.jsepType != "offer")
                                   done();
                           });
        return;
    }
    if (add.isEmpty() && drop.isEmpty())
        return;
    m_busy = true;
    QJsonObject body{{"request", "update"}};
    if (!add.isEmpty())
        body.insert("subscribe", add);
    if (!drop.isEmpty())
        body.insert("unsubscribe", drop);
    m_session->message(m_handle, body, QJsonObject(), [this](const JanusFrame& f) {
        if (f.errorCode == kUnconfigured) {
            // The subscription lost its connection with the last stream it carried
            // (the publisher left it empty): asking again would be refused again.
            qDebug() << "orvjanus: the subscription has no connection any more; it starts anew";
            // Queued, so that the handle is not detached inside the callback of its own reply.
            // m_busy stays set until leave() clears it, which keeps other requests out until then.
            QMetaObject::invokeMethod(this, [this] { restart(); }, Qt::QueuedConnection);
            return;
        }
        if (f.errorCode)
            qWarning() << "orvjanus: a subscription change is refused" << f.errorCode << f.errorText;
        onEvent(f);
        if (f.jsepType != "offer")
            done();
    });
}

void SubscriberHandle::restart()
{
    // A subscription of its own, anew, with every stream wanted now.
    const QVector<Wanted> wanted = m_wanted;
    // leave() empties m_wanted too, hence the copy taken before it and put back after it.
    leave();
    m_wanted = wanted;
    QMetaObject::invokeMethod(this, [this] { next(); }, Qt::QueuedConnection);
}

void SubscriberHandle::done()
{
    m_busy = false;
    // Queued, so that the next request is not sent from inside the reply that ended this one.
    QMetaObject::invokeMethod(this, [this] { next(); }, Qt::QueuedConnection);
}

void SubscriberHandle::takeStreams(const QVector<VideoRoomStream>& streams)
{
    // Streams that are inactive or have no source are left out; otherwise next() would take them
    // for carried and not ask for them again.
    QVector<VideoRoomStream> active;
    for (const VideoRoomStream& s : streams)
        if (s.active && s.feed && !s.feedMid.isEmpty())
            active.append(s);
    m_streams = active;
    // Each subscription mid keeps the slot of the stream it carries.
    QMap<QString, QString> slotOf;
    for (const VideoRoomStream& s : m_streams)
        for (const Wanted& w : m_wanted)
            if (w.feed == s.feed && w.mid == s.feedMid)
                slotOf.insert(s.mid, w.slot);
    // Streams and slots are both replaced before changed() is emitted, so a listener that asks for
    // mids or ssrcs sees the two in agreement.
    m_slots = slotOf;
    emit changed();
}

void SubscriberHandle::onEvent(const JanusFrame& f)
{
    if (f.kind == "trickle") {
        if (m_peer && !f.candidate.isEmpty())
            m_peer->addRemoteCandidate(f.candidateLine, f.candidate);
        return;
    }
    // Callers pass refusals in as well; they stop here and leave the known streams as they were.
    if (f.kind != "event" || f.errorCode)
        return;
    // An "attached" or "updated" without streams means that nothing is carried and must clear the
    // list. Other events without streams say nothing about it and leave it alone.
    if (!f.streams.isEmpty() || f.pluginEvent == "attached" || f.pluginEvent == "updated")
        takeStreams(f.streams);
    if (f.jsepType == "offer")
        takeOffer(f.jsepSdp);
}

void SubscriberHandle::takeOffer(const QString& sdp)
{
    // The peer is made at the first offer and also answers the later ones, until leave() deletes
    // it.
    if (!m_peer) {
        SubscriberPeer::Calls calls;
        calls.answer = [this](const QString& answer) {
            m_session->message(m_handle, QJsonObject{{"request", "start"}}, QJsonObject{{"type", "answer"}, {"sdp", answer}},
                               [this](const JanusFrame& f) {
                                   if (f.errorCode)
                                       qWarning() << "orvjanus: the subscription's answer is refused" << f.errorCode
                                                  << f.errorText;
                                   // Called after a refusal too, or m_busy would stay set and
                                   // block later changes.
                                   done();
                               });
        };
        calls.failed = [this] {
            qWarning() << "orvjanus: no answer for the subscription; it starts anew";
            // Queued, because restart() deletes the peer that is making this call.
            QMetaObject::invokeMethod(this, [this] { restart(); }, Qt::QueuedConnection);
        };
        calls.picture = [this](const QString& mid, const QImage& picture) { emit this->picture(mid, picture); };
        // Copied when the peer is made; a call set later reaches just the next peer.
        calls.sound = m_sound;
        WebrtcPeer::Trickle trickle;
        trickle.candidate = [this](int line, const QString& candidate) {
            m_session->trickle(m_handle, QJsonObject{{"candidate", candidate}, {"sdpMLineIndex", line}});
        };
        trickle.candidatesDone = [this] { m_session->trickle(m_handle, QJsonObject{{"completed", true}}); };
        m_peer = new SubscriberPeer(this, calls, trickle, m_speaker);
    }
    if (!m_peer->acceptOffer(sdp))
        restart();
}

}  // namespace orvjanus
