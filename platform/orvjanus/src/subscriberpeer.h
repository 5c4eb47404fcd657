// The receiving WebRTC peer of a room (webrtcbin): answers the offers Janus makes for
// the one subscription of the room, decodes every stream it carries (VP8 to BGRA
// pictures, Opus to the speaker) and measures the sound of each. Streams are told
// apart by their mid. Made and used on the engine thread.
#pragma once

#include "webrtcpeer.h"

#include <QImage>
#include <QString>
#include <QVector>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

typedef struct _GstPad GstPad;
typedef struct _GstPromise GstPromise;

namespace orvjanus {

class FrameTap;
class SoundTap;

class SubscriberPeer : public WebrtcPeer {
    Q_OBJECT
public:
    struct Calls {
        std::function<void(const QString& sdp)> answer;  // the local answer to send
        std::function<void()> failed;  // no answer could be made for an offer
        // A decoded picture of the video stream mid.
        std::function<void(const QString& mid, const QImage& picture)> picture;
        // Decoded sound of the audio stream mid (16-bit mono, 48 kHz), on a streaming
        // thread; may be empty.
        std::function<void(const QString& mid, const std::int16_t* samples, int count)> sound;
    };

    // The others' sound plays on speakerId (see mediasources.h).
    SubscriberPeer(QObject* parent, Calls calls, Trickle trickle, const std::string& speakerId);
    ~SubscriberPeer() override;

    // Takes an offer of the server (the first or a later one); the answer follows.
    // False when webrtcbin cannot take it (it cannot make an inactive stream of an
    // earlier offer receive again, as Janus does when it reuses an m-line).
    bool acceptOffer(const QString& sdp);
    // The newest level of the audio stream mid (0 to 9).
    int level(const QString& mid) const;
    // The ssrcs the server's last offer gives the stream mid.
    QVector<quint32> ssrcsOf(const QString& mid) const;

private:
    static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer self);
    struct Pending {
        SubscriberPeer* peer;
        QString answer;
    };
    static void onAnswerCreated(GstPromise* promise, gpointer self);
    static void onLocalSet(GstPromise* promise, gpointer pending);
    void decode(GstPad* pad);

    Calls m_calls;
    std::string m_speaker;
    QString m_offer;
    std::mutex m_tapsMutex;  // pads come on streaming threads
    std::map<QString, std::unique_ptr<FrameTap>> m_taps;
    std::map<QString, std::unique_ptr<SoundTap>> m_soundTaps;
};

}  // namespace orvjanus
