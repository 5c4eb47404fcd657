// The one subscription of a room: a video room handle joined as subscriber, whose
// streams follow a wanted list. Changes go to Janus one at a time: streams to add
// or drop in one "update" (Janus then offers anew and the answer goes back with
// "start"), and a slot whose source changes (another picture size of the same
// camera) with "switch", which needs no new offer. Lives on the engine thread.
#pragma once

#include "replies.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QVector>

#include <functional>
#include <string>

namespace orvjanus {

class JanusSession;
class SubscriberPeer;
class WebrtcStatsSampler;

class SubscriberHandle : public QObject {
    Q_OBJECT
public:
    // One wanted stream: the publisher's feed and stream mid, for a slot (a key
    // that names what the stream is for, such as one camera in any of its sizes).
    struct Wanted {
        qint64 feed = 0;
        QString mid;
        QString slot;
        bool operator==(const Wanted& o) const { return feed == o.feed && mid == o.mid && slot == o.slot; }
    };

    SubscriberHandle(JanusSession* session, qint64 room, const QString& pin, const std::string& speakerId,
                     QObject* parent);
    ~SubscriberHandle() override;

    void setWanted(const QVector<Wanted>& wanted);
    // The subscription's mid that carries the publisher's stream (feed, mid); empty
    // when none does.
    QString midOf(qint64 feed, const QString& mid) const;
    // The publisher's stream a subscription mid carries.
    bool sourceOf(const QString& subMid, qint64* feed, QString* mid) const;
    int level(const QString& subMid) const;
    // The peer's transfer figures (null while there is no peer), and the ssrcs of the
    // subscription's streams for slot.
    WebrtcStatsSampler* stats() const;
    QVector<quint32> ssrcsOfSlot(const QString& slot) const;
    void leave();
    // The decoded sound of every audio stream goes to call too (on streaming
    // threads); set before the subscription's first offer.
    void setSoundCall(std::function<void(const QString& subMid, const std::int16_t* samples, int count)> call)
    {
        m_sound = std::move(call);
    }

signals:
    void picture(const QString& subMid, const QImage& picture);
    // The streams of the subscription changed.
    void changed();

private:
    void next();
    void onEvent(const JanusFrame& f);
    void takeStreams(const QVector<VideoRoomStream>& streams);
    void takeOffer(const QString& sdp);
    void done();
    // Drops the subscription and opens a new one for what is wanted.
    void restart();

    JanusSession* m_session;
    const qint64 m_room;
    const QString m_pin;
    const std::string m_speaker;
    qint64 m_handle = 0;
    bool m_attaching = false;
    bool m_busy = false;  // a change is on its way
    QVector<Wanted> m_wanted;
    QVector<VideoRoomStream> m_streams;  // active streams of the subscription
    QMap<QString, QString> m_slots;      // subscription mid -> slot
    SubscriberPeer* m_peer = nullptr;
    std::function<void(const QString&, const std::int16_t*, int)> m_sound;
};

}  // namespace orvjanus
