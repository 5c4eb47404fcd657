/*
 * Runs a pipeline around one webrtcbin and carries the signalling steps that peers share. Calls
 * into webrtcbin are made directly, while its signals arrive on other threads and are queued to
 * the object's own thread through later(). Setting the remote description waits for the result,
 * whereas the answer comes back through a callback. stop() may run more than once, and after it
 * the public and protected calls fail or do nothing.
 */
#include "webrtcpeer.h"

#include "levelreadings.h"
#include "webrtcstatssampler.h"
#include "webrtcsetup.h"

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

namespace orvjanus {

WebrtcPeer::WebrtcPeer(QObject* parent, Trickle trickle) : QObject(parent), m_trickle(std::move(trickle))
{
    m_pipeline = gst_pipeline_new(nullptr);
    m_levels.reset(new LevelReadings(m_pipeline));
    m_webrtc = addWebrtcBin(m_pipeline);
    // Without webrtcbin the pipeline still exists, but isValid() stays false and stats() null.
    if (!m_webrtc)
        return;
    g_signal_connect(m_webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), this);
    g_signal_connect(m_webrtc, "notify::ice-gathering-state", G_CALLBACK(onGatheringState), this);
    m_stats.reset(new WebrtcStatsSampler(m_webrtc));
}

WebrtcPeer::~WebrtcPeer()
{
    stop();
}

void WebrtcPeer::stop()
{
    // Disconnecting first keeps new signals from reaching this object while the pipeline is taken
    // down.
    if (m_webrtc)
        g_signal_handlers_disconnect_by_data(m_webrtc, this);
    // The sampler was made on m_webrtc, so it goes before the pipeline that owns that element.
    m_stats.reset();
    m_webrtc = nullptr;
    if (m_pipeline) {
        // The change to NULL ends the streaming; the level readings and the last reference to the
        // pipeline are let go only after it.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        m_levels.reset();
        gst_object_unref(m_pipeline);
    }
    m_pipeline = nullptr;
}

bool WebrtcPeer::setRemote(GstWebRTCSessionDescription* description)
{
    if (!description)
        return false;
    if (!m_webrtc) {
        gst_webrtc_session_description_free(description);
        return false;
    }
    GstPromise* done = gst_promise_new();
    g_signal_emit_by_name(m_webrtc, "set-remote-description", description, done);
    // Blocks the calling thread until webrtcbin has dealt with the description, so the caller can
    // go straight on to create an answer from it.
    gst_promise_wait(done);
    const GstStructure* reply = gst_promise_get_reply(done);
    const bool refused = reply && gst_structure_has_field(reply, "error");
    if (refused) {
        GError* error = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        qWarning() << "orvjanus: a description of the server is refused:" << (error ? error->message : "");
        if (error)
            g_error_free(error);
    }
    // The reply belongs to the promise, so it must be read before this unref.
    gst_promise_unref(done);
    gst_webrtc_session_description_free(description);
    return !refused;
}

bool WebrtcPeer::answerOffer(const QString& sdp, void (*onAnswer)(GstPromise*, gpointer))
{
    // Text that is not SDP makes parseSdp return null, which setRemote turns into false. On a
    // false return onAnswer is not called.
    if (!m_webrtc || !setRemote(parseSdp(sdp, true)))
        return false;
    GstPromise* answer = gst_promise_new_with_change_func(onAnswer, this, nullptr);
    g_signal_emit_by_name(m_webrtc, "create-answer", nullptr, answer);
    return true;
}

bool WebrtcPeer::play()
{
    return m_pipeline && gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

// The queued call is bound to this object and checks the QPointer as well, so tasks may capture a
// plain pointer to the peer: they do not run once it is destroyed. They can still run after
// stop(), when the pipeline is null.
void WebrtcPeer::later(std::function<void()> task)
{
    QPointer<WebrtcPeer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, task] {
            if (self)
                task();
        },
        Qt::QueuedConnection);
}

void WebrtcPeer::onIceCandidate(GstElement*, unsigned line, char* candidate, gpointer data)
{
    auto* self = static_cast<WebrtcPeer*>(data);
    // The string belongs to the signal's emitter, so it is copied before the work moves to another
    // thread.
    const QString text = QString::fromUtf8(candidate);
    self->later([self, line, text] {
        if (self->m_trickle.candidate)
            self->m_trickle.candidate(int(line), text);
    });
}

void WebrtcPeer::onGatheringState(GObject* webrtc, GParamSpec*, gpointer data)
{
    auto* self = static_cast<WebrtcPeer*>(data);
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    // The property also changes when gathering starts; only completion is passed on.
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        return;
    self->later([self] {
        if (self->m_trickle.candidatesDone)
            self->m_trickle.candidatesDone();
    });
}

void WebrtcPeer::addRemoteCandidate(int line, const QString& candidate)
{
    // The line is checked while still signed: -1 cast to guint would become 4294967295.
    if (!m_webrtc || line < 0 || candidate.isEmpty())
        return;
    const QByteArray text = candidate.toUtf8();
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(line), text.constData());
}

}  // namespace orvjanus
