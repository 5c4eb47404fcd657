// What the engine's media peers share: a pipeline with one webrtcbin, its candidates
// trickled out, the server's taken in, and the sound levels of the pipeline. Made and
// used on the engine thread; what webrtcbin reports on its own threads is brought
// back there.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include <glib-object.h>

typedef struct _GstElement GstElement;
typedef struct _GstPromise GstPromise;
typedef struct _GstWebRTCSessionDescription GstWebRTCSessionDescription;

namespace orvjanus {

class LevelReadings;
class WebrtcStatsSampler;

class WebrtcPeer : public QObject {
    Q_OBJECT
public:
    struct Trickle {
        std::function<void(int line, const QString& candidate)> candidate;
        std::function<void()> candidatesDone;
    };

    WebrtcPeer(QObject* parent, Trickle trickle);
    // Stops the pipeline; no call of the peer follows.
    ~WebrtcPeer() override;

    bool isValid() const { return m_webrtc != nullptr; }
    void addRemoteCandidate(int line, const QString& candidate);
    // The transfer figures of the peer's streams; null once the peer stopped.
    WebrtcStatsSampler* stats() const { return m_stats.get(); }

protected:
    // Runs task on the engine thread later, unless the peer is gone by then.
    void later(std::function<void()> task);
    // Sets the server's description (taken and freed); false when there is none or
    // webrtcbin refuses it.
    bool setRemote(GstWebRTCSessionDescription* description);
    // Takes the server's offer and asks webrtcbin for an answer, which reaches
    // onAnswer (a promise's change function, on a thread of webrtcbin, given this).
    bool answerOffer(const QString& sdp, void (*onAnswer)(GstPromise* promise, gpointer self));
    // Starts the pipeline; false when it cannot play.
    bool play();
    // Stops and drops the pipeline (isValid() is false after).
    void stop();

    GstElement* m_pipeline = nullptr;
    GstElement* m_webrtc = nullptr;
    std::unique_ptr<LevelReadings> m_levels;
    std::unique_ptr<WebrtcStatsSampler> m_stats;

private:
    static void onIceCandidate(GstElement* webrtc, unsigned line, char* candidate, gpointer self);
    static void onGatheringState(GObject* webrtc, GParamSpec* spec, gpointer self);

    Trickle m_trickle;
};

}  // namespace orvjanus
