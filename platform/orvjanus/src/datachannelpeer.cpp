#include "datachannelpeer.h"

#include "webrtcsetup.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

namespace orvjanus {

DataChannelPeer::DataChannelPeer(QObject* parent, Calls calls) : QObject(parent), m_calls(std::move(calls))
{
    m_pipeline = gst_pipeline_new(nullptr);
    if (m_pipeline)
        m_webrtc = addWebrtcBin(m_pipeline);
    if (!m_webrtc)
        return;
    g_signal_connect(m_webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), this);
    g_signal_connect(m_webrtc, "notify::ice-gathering-state", G_CALLBACK(onGatheringState), this);
    g_signal_connect(m_webrtc, "on-data-channel", G_CALLBACK(onDataChannel), this);
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

DataChannelPeer::~DataChannelPeer()
{
    if (m_channel) {
        g_signal_handlers_disconnect_by_data(m_channel, this);
        gst_webrtc_data_channel_close(m_channel);
        g_object_unref(m_channel);
    }
    if (m_webrtc)
        g_signal_handlers_disconnect_by_data(m_webrtc, this);
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
}

void DataChannelPeer::later(std::function<void()> task)
{
    QPointer<DataChannelPeer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, task] {
            if (self)
                task();
        },
        Qt::QueuedConnection);
}

bool DataChannelPeer::acceptOffer(const QString& sdp)
{
    if (!m_webrtc)
        return false;
    GstWebRTCSessionDescription* offer = parseSdp(sdp, true);
    if (!offer)
        return false;
    GstPromise* done = gst_promise_new();
    g_signal_emit_by_name(m_webrtc, "set-remote-description", offer, done);
    gst_promise_wait(done);
    gst_promise_unref(done);
    gst_webrtc_session_description_free(offer);
    GstPromise* answer = gst_promise_new_with_change_func(onAnswerCreated, this, nullptr);
    g_signal_emit_by_name(m_webrtc, "create-answer", nullptr, answer);
    return true;
}

void DataChannelPeer::onAnswerCreated(GstPromise* promise, gpointer data)
{
    auto* self = static_cast<DataChannelPeer*>(data);
    GstWebRTCSessionDescription* answer = takeDescription(promise, "answer");
    if (!answer) {
        self->later([self] {
            if (self->m_calls.failed)
                self->m_calls.failed();
        });
        return;
    }
    GstPromise* local = gst_promise_new();
    g_signal_emit_by_name(self->m_webrtc, "set-local-description", answer, local);
    gst_promise_interrupt(local);
    gst_promise_unref(local);
    const QString text = sdpText(answer);
    gst_webrtc_session_description_free(answer);
    self->later([self, text] {
        if (self->m_calls.answer)
            self->m_calls.answer(text);
        if (!self->m_channel) {
            GstStructure* options = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr);
            GstWebRTCDataChannel* channel = nullptr;
            g_signal_emit_by_name(self->m_webrtc, "create-data-channel", "JanusDataChannel", options, &channel);
            gst_structure_free(options);
            if (channel) {
                self->adopt(channel);
                g_object_unref(channel);
            }
        }
    });
}

void DataChannelPeer::onIceCandidate(GstElement*, unsigned line, char* candidate, gpointer data)
{
    auto* self = static_cast<DataChannelPeer*>(data);
    const QString text = QString::fromUtf8(candidate);
    self->later([self, line, text] {
        if (self->m_calls.candidate)
            self->m_calls.candidate(int(line), text);
    });
}

void DataChannelPeer::onGatheringState(GObject* webrtc, GParamSpec*, gpointer data)
{
    auto* self = static_cast<DataChannelPeer*>(data);
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        return;
    self->later([self] {
        if (self->m_calls.candidatesDone)
            self->m_calls.candidatesDone();
    });
}

void DataChannelPeer::addRemoteCandidate(int line, const QString& candidate)
{
    if (!m_webrtc || line < 0 || candidate.isEmpty())
        return;
    const QByteArray text = candidate.toUtf8();
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(line), text.constData());
}

void DataChannelPeer::onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data)
{
    auto* self = static_cast<DataChannelPeer*>(data);
    g_object_ref(channel);
    self->later([self, channel] {
        if (!self->m_channel)
            self->adopt(channel);
        g_object_unref(channel);
    });
}

void DataChannelPeer::adopt(GstWebRTCDataChannel* channel)
{
    m_channel = GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel));
    g_signal_connect(m_channel, "on-open", G_CALLBACK(onChannelOpen), this);
    g_signal_connect(m_channel, "on-close", G_CALLBACK(onChannelClose), this);
    g_signal_connect(m_channel, "on-message-string", G_CALLBACK(onChannelMessage), this);
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(m_channel, "ready-state", &state, nullptr);
    if (state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN)
        onChannelOpen(m_channel, this);
}

void DataChannelPeer::onChannelOpen(GstWebRTCDataChannel*, gpointer data)
{
    auto* self = static_cast<DataChannelPeer*>(data);
    self->later([self] {
        if (self->m_open)
            return;
        self->m_open = true;
        if (self->m_calls.opened)
            self->m_calls.opened();
    });
}

void DataChannelPeer::onChannelClose(GstWebRTCDataChannel*, gpointer data)
{
    auto* self = static_cast<DataChannelPeer*>(data);
    self->later([self] {
        self->m_open = false;
        if (self->m_calls.failed)
            self->m_calls.failed();
    });
}

void DataChannelPeer::onChannelMessage(GstWebRTCDataChannel*, char* text, gpointer data)
{
    auto* self = static_cast<DataChannelPeer*>(data);
    const QByteArray bytes(text ? text : "");
    self->later([self, bytes] {
        if (self->m_calls.message)
            self->m_calls.message(bytes);
    });
}

bool DataChannelPeer::send(const QByteArray& text)
{
    if (!m_channel || !m_open)
        return false;
    GError* error = nullptr;
    const gboolean ok = gst_webrtc_data_channel_send_string_full(m_channel, text.constData(), &error);
    if (error)
        g_error_free(error);
    return ok;
}

}  // namespace orvjanus
