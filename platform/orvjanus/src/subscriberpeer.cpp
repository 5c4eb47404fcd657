/*
 * Answers the offers of a subscription and turns its incoming streams into pictures and sound.
 * acceptOffer starts a chain of two promises: the answer is made, then set as webrtcbin's own
 * description, and after that given to the owner's answer call through later(); a failure at
 * either step goes to the failed call. Apart from that chain, new pads of webrtcbin reach
 * decode(), which hangs a branch behind each source pad and keeps the taps by mid under
 * m_tapsMutex.
 */
#include "subscriberpeer.h"

#include "webrtcstats.h"

#include "frametap.h"
#include "levelreadings.h"
#include "mediasources.h"
#include "soundtap.h"
#include "webrtcsetup.h"

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <QDebug>

namespace orvjanus {

namespace {

// decode() gives this name to the level element and level() looks the reading up by it, so both
// must build it here: mid "0" gives "level-0".
QString levelName(const QString& mid)
{
    return "level-" + mid;
}

QString midOf(GstPad* pad)
{
    QString mid;
    // Reading a property the pad's class does not have would make GLib warn, so it is looked up
    // first; such a pad gives an empty mid.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(pad), "transceiver"))
        return mid;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (!transceiver)
        return mid;
    gchar* text = nullptr;
    // The text is a copy and the transceiver a new reference, so both are released below. A mid
    // that is not set yet becomes an empty string.
    g_object_get(transceiver, "mid", &text, nullptr);
    mid = QString::fromUtf8(text ? text : "");
    g_free(text);
    gst_object_unref(transceiver);
    return mid;
}

}  // namespace

SubscriberPeer::SubscriberPeer(QObject* parent, Calls calls, Trickle trickle, const std::string& speakerId)
    : WebrtcPeer(parent, std::move(trickle)), m_calls(std::move(calls)), m_speaker(speakerId)
{
    if (!m_webrtc)
        return;
    // Connected before the pipeline plays, so that no pad is missed.
    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(onPadAdded), this);
    if (!play())
        stop();
}

SubscriberPeer::~SubscriberPeer()
{
    // Stopped here because the taps and calls that the branches use are destroyed as soon as this
    // body ends.
    stop();
}

QVector<quint32> SubscriberPeer::ssrcsOf(const QString& mid) const
{
    return ssrcs_of_mid(m_offer, mid);
}

bool SubscriberPeer::acceptOffer(const QString& sdp)
{
    m_offer = sdp;
    return answerOffer(sdp, onAnswerCreated);
}

void SubscriberPeer::onAnswerCreated(GstPromise* promise, gpointer data)
{
    auto* self = static_cast<SubscriberPeer*>(data);
    GstWebRTCSessionDescription* answer = takeDescription(promise, "answer");
    if (!answer) {
        self->later([self] {
            if (self->m_calls.failed)
                self->m_calls.failed();
        });
        return;
    }
    // The answer goes out once webrtcbin took it as its own: it refuses one that
    // makes an inactive stream of an earlier answer receive again.
    auto* pending = new Pending{self, sdpText(answer)};
    // The text was taken out before the answer is freed below. onLocalSet deletes the Pending
    // record and releases the promise, so neither is done here.
    GstPromise* local = gst_promise_new_with_change_func(onLocalSet, pending, nullptr);
    g_signal_emit_by_name(self->m_webrtc, "set-local-description", answer, local);
    gst_webrtc_session_description_free(answer);
}

void SubscriberPeer::onLocalSet(GstPromise* promise, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    SubscriberPeer* self = pending->peer;
    // The reply belongs to the promise and must be read before the promise is released. No reply
    // at all counts as taken.
    const GstStructure* reply = gst_promise_get_reply(promise);
    const bool refused = !reply ? false : gst_structure_has_field(reply, "error");
    gst_promise_unref(promise);
    const QString text = pending->answer;
    self->later([self, text, refused] {
        if (refused) {
            qWarning() << "orvjanus: the subscription's answer cannot be taken";
            if (self->m_calls.failed)
                self->m_calls.failed();
        } else if (self->m_calls.answer) {
            self->m_calls.answer(text);
        }
    });
}

void SubscriberPeer::onPadAdded(GstElement*, GstPad* pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC)
        static_cast<SubscriberPeer*>(data)->decode(pad);
}

void SubscriberPeer::decode(GstPad* pad)
{
    const QString mid = midOf(pad);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A new pad may have no caps set yet; the caps it could carry then have to do.
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    QString media, encoding;
    if (caps && gst_caps_get_size(caps) > 0) {
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        // A missing field gives an empty string, which matches neither kind below and ends in the
        // fakesink.
        media = QString::fromUtf8(gst_structure_get_string(s, "media"));
        encoding = QString::fromUtf8(gst_structure_get_string(s, "encoding-name")).toUpper();
    }
    if (caps)
        gst_caps_unref(caps);
    GstElement* branch = nullptr;
    GstElement* end = nullptr;
    // Tells who releases the end if the branch cannot be made: the frame tap keeps its own
    // element, but a speaker sink would be left over.
    bool endOwned = true;
    if (media == "video" && encoding == "VP8") {
        // The queue holds two pictures and drops the oldest when the reader is slow, so the video
        // does not fall behind.
        branch = parseBin("rtpvp8depay ! vp8dec ! queue max-size-buffers=2 leaky=downstream");
        auto tap = std::make_unique<FrameTap>([this, mid](const QImage& picture) {
            if (m_calls.picture)
                m_calls.picture(mid, picture);
        });
        end = tap->element();  // the tap keeps its own reference
        endOwned = false;
        std::lock_guard<std::mutex> lock(m_tapsMutex);
        m_taps[mid] = std::move(tap);
    } else if (media == "audio" && encoding == "OPUS") {
        // The sound in the one format a mix takes, watched on its way to the speaker.
        const QByteArray description = "rtpopusdepay ! opusdec plc=true ! audioconvert ! level name=" + levelName(mid).toUtf8()
                                       + " interval=100000000 ! audioconvert ! audioresample ! " + SoundTap::kCaps
                                       + " ! queue name=heard";
        // The level is reported every 100,000,000 ns, ten times a second. The last queue has a
        // name so that its sink pad, which carries the tap's caps, can be found below.
        branch = parseBin(description);
        end = makeSpeakerSink(m_speaker);
        if (branch && m_calls.sound) {
            auto tap = std::make_unique<SoundTap>([this, mid](const std::int16_t* samples, int count) {
                m_calls.sound(mid, samples, count);
            });
            if (GstElement* heard = gst_bin_get_by_name(GST_BIN(branch), "heard")) {
                GstPad* in = gst_element_get_static_pad(heard, "sink");
                tap->watch(in);
                if (in)
                    gst_object_unref(in);
                gst_object_unref(heard);
            }
            std::lock_guard<std::mutex> lock(m_tapsMutex);
            // The probe holds the tap's record weakly, so a tap not kept here would fall silent at
            // once.
            m_soundTaps[mid] = std::move(tap);
        }
    } else {
        // Any other stream is swallowed: a pad left unlinked would return an error upstream when
        // data comes. Without async the sink does not hold up the pipeline's change of state.
        branch = parseBin("fakesink sync=false async=false");
    }
    if (!branch) {
        if (end && endOwned)
            gst_object_unref(end);
        return;
    }
    gst_bin_add(GST_BIN(m_pipeline), branch);
    if (end) {
        gst_bin_add(GST_BIN(m_pipeline), end);
        gst_element_link(branch, end);
        // The end is brought up first, then the branch, and the pad is linked last, so that data
        // meets elements that are already running.
        gst_element_sync_state_with_parent(end);
    }
    gst_element_sync_state_with_parent(branch);
    GstPad* sink = gst_element_get_static_pad(branch, "sink");
    if (sink) {
        if (gst_pad_link(pad, sink) != GST_PAD_LINK_OK)
            qWarning() << "orvjanus: a received stream does not link" << mid;
        gst_object_unref(sink);
    }
}

int SubscriberPeer::level(const QString& mid) const
{
    // Without level readings the answer is 0, the same as silence.
    return m_levels ? m_levels->level(levelName(mid)) : 0;
}

}  // namespace orvjanus
