/*
 * Answers an offer, then gets one data channel from whichever side provides it first: the remote
 * one announced by onDataChannel, or one created here after the answer is handed out. Both paths
 * end in adopt(), which takes a reference and connects the channel's signals. The static callbacks
 * may run on GStreamer's threads, so they hand their work to later(), where m_channel and m_open
 * are changed and the Calls are made.
 */
#include "datachannelpeer.h"

#include "webrtcsetup.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QDebug>

namespace orvjanus {

// The base is built first and copies its two callbacks before calls is moved into m_calls. The
// signal is connected before play(), so no early channel is missed.
DataChannelPeer::DataChannelPeer(QObject* parent, Calls calls)
    : WebrtcPeer(parent, Trickle{calls.candidate, calls.candidatesDone}), m_calls(std::move(calls))
{
    if (!m_webrtc)
        return;
    g_signal_connect(m_webrtc, "on-data-channel", G_CALLBACK(onDataChannel), this);
    play();
}

DataChannelPeer::~DataChannelPeer()
{
    if (m_channel) {
        // Handlers go before the close, so that closing here does not report a failure through a
        // dying object.
        g_signal_handlers_disconnect_by_data(m_channel, this);
        gst_webrtc_data_channel_close(m_channel);
        g_object_unref(m_channel);
    }
    stop();
}

bool DataChannelPeer::acceptOffer(const QString& sdp)
{
    return answerOffer(sdp, onAnswerCreated);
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
    // The outcome of set-local-description is not waited for; the interrupt ends the promise so it
    // can be released.
    gst_promise_interrupt(local);
    gst_promise_unref(local);
    const QString text = sdpText(answer);
    gst_webrtc_session_description_free(answer);
    self->later([self, text] {
        if (self->m_calls.answer)
            self->m_calls.answer(text);
        // Runs after the answer was passed on, and only if no remote channel has been adopted by
        // then.
        if (!self->m_channel) {
            GstStructure* options = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr);
            GstWebRTCDataChannel* channel = nullptr;
            g_signal_emit_by_name(self->m_webrtc, "create-data-channel", "JanusDataChannel", options, &channel);
            gst_structure_free(options);
            if (channel) {
                self->adopt(channel);
                // Drops the reference returned by create-data-channel; adopt() holds its own.
                g_object_unref(channel);
            }
        }
    });
}

void DataChannelPeer::onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data)
{
    auto* self = static_cast<DataChannelPeer*>(data);
    // Keeps the channel alive until the queued lambda runs, which releases it whether or not it
    // was adopted.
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
    // The channel may have opened before on-open was connected, and that signal would not come
    // again. If both paths fire, the m_open test in onChannelOpen lets opened() through once.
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
    // A copy, because the signal's text need not live until the lambda runs; null becomes an empty
    // message.
    const QByteArray bytes(text ? text : "");
    self->later([self, bytes] {
        if (self->m_calls.message)
            self->m_calls.message(bytes);
    });
}

// True means that webrtcbin accepted the text, not that the peer received it.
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
