// The own participant's sending WebRTC peer (webrtcbin): the microphone as Opus, the
// camera as VP8 in two sizes (a large and a small picture, so that each viewer
// receives the size it asks for) and the shared screen as VP8, each a stream of its own. It makes the offers
// itself. A stream that stops is made inactive, which the others see as a closed
// stream; webrtcbin cannot make an inactive stream send again, so a stream that
// starts again is a new one (a new m-line), and the inactive one stays in the offer
// as it is. A source that nothing sends is stopped. Made and used on the engine thread.
#pragma once

#include "frametap.h"
#include "screengrab.h"
#include "soundtap.h"
#include "webrtcpeer.h"

#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <string>

typedef struct _GstPromise GstPromise;

namespace orvjanus {

class PublisherPeer : public WebrtcPeer {
    Q_OBJECT
public:
    enum Kind { Audio, VideoHigh, VideoLow, Screen };
    // One m-line of the offer.
    struct Line {
        Kind kind = Audio;
        QString mid;
        bool sends = false;
    };
    struct Calls {
        // An offer to send and what each of its m-lines carries, in their order.
        std::function<void(const QString& sdp, const QVector<Line>& lines)> offer;
        std::function<void()> failed;
        FrameTap::Call preview;  // the own camera's pictures while it is on
        // The own microphone's sound while it is on (16-bit mono, 48 kHz), on a
        // streaming thread; may be empty.
        SoundTap::Call sound;
        FrameTap::Call screenPreview;  // the own share's pictures while it runs
    };

    // The camera and microphone by device id (see mediasources.h).
    PublisherPeer(QObject* parent, Calls calls, Trickle trickle, const std::string& cameraId,
                  const std::string& microphoneId);

    // Makes an offer in which the camera, the microphone and the screen send or not.
    void offer(bool video, bool audio, bool screen);
    // What the screen stream sends: start and stop it there.
    ScreenGrab& screen() { return m_screenGrab; }
    bool acceptAnswer(const QString& sdp);
    // The microphone's level while it sends (0 to 9).
    int microphoneLevel() const;

private:
    struct Track {
        Kind kind;
        GstElement* valve;  // drops what an inactive stream would be given
        bool sends;
    };
    static void onOfferCreated(GstPromise* promise, gpointer self);
    bool build(const std::string& cameraId, const std::string& microphoneId);
    bool addTrack(Kind kind);
    void runSource(GstElement* source, bool on);

    Calls m_calls;
    std::unique_ptr<FrameTap> m_preview;
    std::unique_ptr<SoundTap> m_heard;
    GstElement* m_camera = nullptr;
    GstElement* m_microphone = nullptr;
    GstElement* m_cameraTee = nullptr;
    GstElement* m_microphoneTee = nullptr;
    ScreenGrab m_screenGrab;
    GstElement* m_screen = nullptr;  // the grab's source, once in the pipeline
    GstElement* m_screenTee = nullptr;
    QVector<Track> m_tracks;  // in the order of their m-lines
    bool m_audio = false;
};

}  // namespace orvjanus
