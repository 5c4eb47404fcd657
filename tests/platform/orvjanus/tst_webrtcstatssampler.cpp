// The statistics sampler on two real webrtcbin peers in one pipeline (in the network
// namespace of netns-run.sh): one sends 640x360 VP8 at 15 frames a second and Opus,
// with a fifth of its video packets dropped before they go out, the other receives
// them. The sender's sampler sees what it sends and what the far end lost of it, the
// receiver's what arrives, what was lost and the pictures counted; a sampler gone
// before its report came back takes no harm from it.
#include "webrtcstatssampler.h"

#include "support/connectionguard.h"

#include <QtTest>

#include <cmath>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

using namespace orvjanus;

namespace {

struct Pair {
    GstElement* pipeline = nullptr;
    GstElement* sender = nullptr;
    GstElement* receiver = nullptr;
    WebrtcStatsSampler* counted = nullptr;  // counts the pictures that reach the receiver's sink
};

void add_local_address(GstElement* webrtc)
{
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    gboolean added = FALSE;
    g_signal_emit_by_name(ice, "add-local-ip-address", qgetenv("ORV_ICE_LOCAL_IP").constData(), &added);
    g_object_unref(ice);
}

GstWebRTCSessionDescription* take_description(GstPromise* promise, const char* field)
{
    GstWebRTCSessionDescription* d = nullptr;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
        gst_structure_get(gst_promise_get_reply(promise), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr);
    gst_promise_unref(promise);
    return d;
}

void on_answer(GstPromise* promise, gpointer data)
{
    Pair* p = static_cast<Pair*>(data);
    GstWebRTCSessionDescription* answer = take_description(promise, "answer");
    if (!answer)
        return;
    g_signal_emit_by_name(p->receiver, "set-local-description", answer, nullptr);
    g_signal_emit_by_name(p->sender, "set-remote-description", answer, nullptr);
    gst_webrtc_session_description_free(answer);
}

void on_offer(GstPromise* promise, gpointer data)
{
    Pair* p = static_cast<Pair*>(data);
    GstWebRTCSessionDescription* offer = take_description(promise, "offer");
    if (!offer)
        return;
    g_signal_emit_by_name(p->sender, "set-local-description", offer, nullptr);
    g_signal_emit_by_name(p->receiver, "set-remote-description", offer, nullptr);
    gst_webrtc_session_description_free(offer);
    g_signal_emit_by_name(p->receiver, "create-answer", nullptr, gst_promise_new_with_change_func(on_answer, p, nullptr));
}

void on_negotiation_needed(GstElement*, gpointer data)
{
    Pair* p = static_cast<Pair*>(data);
    g_signal_emit_by_name(p->sender, "create-offer", nullptr, gst_promise_new_with_change_func(on_offer, p, nullptr));
}

void on_candidate(GstElement*, guint line, gchar* candidate, gpointer other)
{
    g_signal_emit_by_name(other, "add-ice-candidate", line, candidate);
}

void on_picture(GstElement*, GstBuffer*, GstPad* pad, gpointer data)
{
    Pair* p = static_cast<Pair*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    int width = 0, height = 0;
    if (caps) {
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(s, "width", &width);
        gst_structure_get_int(s, "height", &height);
        gst_caps_unref(caps);
    }
    if (p->counted)
        p->counted->countFrame("camera", width, height);
}

void on_decoded_pad(GstElement*, GstPad* pad, gpointer data)
{
    Pair* p = static_cast<Pair*>(data);
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    const bool video = caps && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (caps)
        gst_caps_unref(caps);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // Pictures are shown at their time, as on a screen.
    g_object_set(sink, "sync", video, "signal-handoffs", video, nullptr);
    if (video)
        g_signal_connect(sink, "handoff", G_CALLBACK(on_picture), p);
    gst_bin_add(GST_BIN(p->pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* in = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
}

void on_received_pad(GstElement*, GstPad* pad, gpointer data)
{
    Pair* p = static_cast<Pair*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    g_signal_connect(decode, "pad-added", G_CALLBACK(on_decoded_pad), p);
    gst_bin_add(GST_BIN(p->pipeline), decode);
    gst_element_sync_state_with_parent(decode);
    GstPad* in = gst_element_get_static_pad(decode, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
}

}  // namespace

class TestWebrtcStatsSampler : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!qgetenv("ORV_ICE_LOCAL_IP").isEmpty(), "run in the namespace of tests/janus/netns-run.sh");
        gst_init(nullptr, nullptr);
        GError* error = nullptr;
        m.pipeline = gst_parse_launch(
            "webrtcbin name=sender bundle-policy=max-bundle webrtcbin name=receiver bundle-policy=max-bundle "
            "videotestsrc is-live=true pattern=ball ! video/x-raw,width=640,height=360,framerate=15/1 "
            "! vp8enc deadline=1 target-bitrate=400000 ! rtpvp8pay ! identity drop-probability=0.2 "
            "! application/x-rtp,media=video,encoding-name=VP8,payload=96 ! sender. "
            "audiotestsrc is-live=true ! audioconvert ! audioresample ! opusenc ! rtpopuspay "
            "! application/x-rtp,media=audio,encoding-name=OPUS,payload=97 ! sender.",
            &error);
        QVERIFY2(m.pipeline, error ? error->message : "no pipeline");
        m.sender = gst_bin_get_by_name(GST_BIN(m.pipeline), "sender");
        m.receiver = gst_bin_get_by_name(GST_BIN(m.pipeline), "receiver");
        add_local_address(m.sender);
        add_local_address(m.receiver);
        g_signal_connect(m.sender, "on-negotiation-needed", G_CALLBACK(on_negotiation_needed), &m);
        g_signal_connect(m.sender, "on-ice-candidate", G_CALLBACK(on_candidate), m.receiver);
        g_signal_connect(m.receiver, "on-ice-candidate", G_CALLBACK(on_candidate), m.sender);
        g_signal_connect(m.receiver, "pad-added", G_CALLBACK(on_received_pad), &m);
        m_sent.reset(new WebrtcStatsSampler(m.sender, 500));
        m_received.reset(new WebrtcStatsSampler(m.receiver, 500));
        m.counted = m_received.get();
        QVERIFY(gst_element_set_state(m.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    }
    void cleanupTestCase()
    {
        if (!m.pipeline)
            return;
        gst_element_set_state(m.pipeline, GST_STATE_NULL);
        m.counted = nullptr;
        m_sent.reset();
        m_received.reset();
        gst_object_unref(m.sender);
        gst_object_unref(m.receiver);
        gst_object_unref(m.pipeline);
    }

    void ratesBothWays()
    {
        // The moving ball of the test picture takes some 50 kbit/s, the sound as much.
        QTRY_VERIFY_WITH_TIMEOUT(m_sent->network().uploadRate > 40000, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_received->network().downloadRate > 40000, 15000);
        // What one sends the other receives (the fifth was dropped before it was sent).
        const auto close = [&]() {
            const double up = m_sent->network().uploadRate, down = m_received->network().downloadRate;
            return up > 0 && std::abs(up - down) < up / 4;
        };
        QTRY_VERIFY_WITH_TIMEOUT(close(), 10000);
        QVERIFY(m_sent->network().uploadRate < 2000000);
        QCOMPARE(m_sent->network().downloadRate, 0L);
        QCOMPARE(m_received->network().uploadRate, 0L);
    }

    void thePictureStream()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_received->videoSsrcs(false).size(), 1, 15000);
        const QVector<quint32> video = m_received->videoSsrcs(false);
        QCOMPARE(m_sent->videoSsrcs(true), video);
        QVERIFY(m_received->videoSsrcs(true).isEmpty());
        // Of the picture stream alone, less than of all (the sound is not in it).
        // 15 a second, less those whose packets were dropped.
        const auto steady = [&]() {
            const long fps = m_received->media("camera", video).fps;
            return fps >= 8 && fps <= 18;
        };
        QTRY_VERIFY_WITH_TIMEOUT(steady(), 15000);
        const kovi::orv::MediaStats m1 = m_received->media("camera", video);
        QCOMPARE(m1.width, 640L);
        QCOMPARE(m1.height, 360L);
        QVERIFY(m1.downloadRate > 0);
        QVERIFY(m_received->media("camera", QVector<quint32>{video[0] + 1}).downloadRate == 0);
        QCOMPARE(m_received->media("no such stream", video).fps, 0L);
    }

    void lossBothWays()
    {
        // The receiver counts the gaps at once; the sender learns of them by the
        // receiver's reports, which come every few seconds.
        QTRY_VERIFY_WITH_TIMEOUT(m_received->network().downloadLoss > 0, 15000);
        QVERIFY(m_received->network().downloadLoss <= 60);
        QTRY_VERIFY_WITH_TIMEOUT(m_sent->network().uploadLoss > 0, 20000);
    }

    void goneBeforeItsReport()
    {
        const int before = m_sent->reports();
        for (int i = 0; i < 20; ++i) {
            WebrtcStatsSampler s(m.sender, 0);
            s.sampleNow();
        }
        WebrtcStatsSampler idle(nullptr, 0);
        idle.sampleNow();
        QCOMPARE(idle.reports(), 0);
        QCOMPARE(idle.network().uploadRate, 0L);
        // The pipeline runs on, and so does the sampler that stays.
        QTRY_VERIFY_WITH_TIMEOUT(m_sent->reports() > before + 1, 5000);
    }

private:
    Pair m;
    std::unique_ptr<WebrtcStatsSampler> m_sent;
    std::unique_ptr<WebrtcStatsSampler> m_received;
};

ORV_TEST_GUILESS_MAIN(TestWebrtcStatsSampler)
#include "tst_webrtcstatssampler.moc"
