/*
 * Builds one pipeline in which the camera, the microphone and the screen each feed a tee, and
 * hangs a valve, an encoder chain and a webrtcbin pad on that tee for each stream to send. offer()
 * compares what is asked with the tracks there are, sets the transceivers' directions and asks
 * webrtcbin for an offer. onOfferCreated() makes that offer the local description and passes a
 * text adapted to Janus to the owner, whose answer comes back through acceptAnswer(). The track
 * list ties it together: its positions must match the transceivers and the m-lines, so tracks are
 * appended and never removed or reordered.
 */
#include "publisherpeer.h"

#include "levelreadings.h"
#include "mediasources.h"
#include "webrtcsetup.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QDebug>
#include <QRandomGenerator>

namespace orvjanus {

namespace {

// Must stay equal to the name of the level element in audioChain(), because microphoneLevel()
// looks its reading up by this name.
const char* const kMicrophoneLevel = "microphone-level";

// The encoders behind each source. The capsfilter at the end gives webrtcbin the
// caps of its offer, the stream's SSRC among them, before any packet flows: without
// the SSRCs in the offer Janus cannot tell the bundled streams apart.
QByteArray audioChain(quint32 ssrc)
{
    // The level interval is in nanoseconds, so a reading comes every 100 ms. The SSRC is written
    // twice, for the payloader and for the closing caps, and both must be the same number or the
    // offer would announce a stream other than the one sent.
    return "queue ! audioconvert ! audioresample ! level name=microphone-level interval=100000000 ! audioconvert "
           "! opusenc bitrate=32000 ! rtpopuspay pt=111 ssrc=" + QByteArray::number(ssrc)
           + " ! capsfilter caps=\"application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2,ssrc=(uint)"
           + QByteArray::number(ssrc) + "\"";
}

QByteArray videoChain(int width, int height, int bitrate, int payload, quint32 ssrc)
{
    // The queue holds two pictures and drops the older ones when the encoder is slow, so delay
    // does not build up. At 15 pictures a second, a key frame distance of 45 means one at least
    // every 3 seconds.
    return "queue leaky=downstream max-size-buffers=2 ! videoconvert ! videoscale ! videorate "
           "! capsfilter caps=video/x-raw,width=" + QByteArray::number(width) + ",height=" + QByteArray::number(height)
           + ",framerate=15/1 ! vp8enc deadline=1 cpu-used=8 end-usage=cbr target-bitrate=" + QByteArray::number(bitrate)
           + " keyframe-max-dist=45 threads=2 error-resilient=partitions ! rtpvp8pay picture-id-mode=15-bit pt="
           + QByteArray::number(payload) + " ssrc=" + QByteArray::number(ssrc)
           + " ! capsfilter caps=\"application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=(int)"
           + QByteArray::number(payload) + ",ssrc=(uint)" + QByteArray::number(ssrc) + "\"";
}

// Links src's src pad to webrtcbin's next sink pad: a new transceiver.
bool linkToWebrtc(GstElement* src, GstElement* webrtc)
{
    // Both calls return a reference that belongs to this function, or null, so each is released
    // whether or not the link succeeds.
    GstPad* sink = gst_element_request_pad_simple(webrtc, "sink_%u");
    GstPad* out = gst_element_get_static_pad(src, "src");
    const bool ok = sink && out && gst_pad_link(out, sink) == GST_PAD_LINK_OK;
    if (out)
        gst_object_unref(out);
    if (sink)
        gst_object_unref(sink);
    return ok;
}

// Janus answers a stream that is inactive in the offer without ICE credentials of
// its own; webrtcbin refuses such an answer although the stream is bundled with the
// others. The bundle's transport is one: its credentials go to every stream.
void shareBundleTransport(GstSDPMessage* sdp)
{
    const char* const shared[] = {"ice-ufrag", "ice-pwd", "fingerprint", "setup"};
    const GstSDPMedia* from = nullptr;
    // The first stream with both a user fragment and a password is the one copied from. If there
    // is none, the answer is left as it came.
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp) && !from; ++i) {
        const GstSDPMedia* m = gst_sdp_message_get_media(sdp, i);
        if (gst_sdp_media_get_attribute_val(m, "ice-ufrag") && gst_sdp_media_get_attribute_val(m, "ice-pwd"))
            from = m;
    }
    if (!from)
        return;
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        GstSDPMedia* m = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, i));
        if (m == from)
            continue;
        for (const char* key : shared) {
            const char* value = gst_sdp_media_get_attribute_val(from, key);
            // Only gaps are filled. A value the stream has itself stays, and one given at session
            // level already holds for every stream, so it is not repeated.
            if (value && !gst_sdp_media_get_attribute_val(m, key) && !gst_sdp_message_get_attribute_val(sdp, key))
                gst_sdp_media_add_attribute(m, key, value);
        }
    }
}

// The offer as Janus is given it. webrtcbin offers each bundled stream but the first
// with port 0 and "bundle-only"; Janus takes a port 0 in a later offer as a stream
// refused, so the streams are given the bundle's port instead.
QString sdpForJanus(const GstSDPMessage* offer)
{
    // The changes are made on a copy, so the description webrtcbin made keeps its own ports and
    // attributes.
    GstSDPMessage* copy = nullptr;
    if (gst_sdp_message_copy(offer, &copy) != GST_SDP_OK)
        return QString();
    for (guint i = 0; i < gst_sdp_message_medias_len(copy); ++i) {
        GstSDPMedia* m = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(copy, i));
        if (gst_sdp_media_get_port(m) != 0)
            continue;
        bool bundleOnly = false;
        // Runs from the last attribute to the first, since removing one moves those after it down.
        // The index is a - 1 because an unsigned counter cannot go below zero to end the loop.
        for (guint a = gst_sdp_media_attributes_len(m); a > 0; --a)
            if (g_strcmp0(gst_sdp_media_get_attribute(m, a - 1)->key, "bundle-only") == 0) {
                gst_sdp_media_remove_attribute(m, a - 1);
                bundleOnly = true;
            }
        // Port 9 is the usual placeholder in WebRTC descriptions, where ICE finds the real
        // addresses. A stream with port 0 but without "bundle-only" keeps its 0.
        if (bundleOnly)
            gst_sdp_media_set_port_info(m, 9, 0);
    }
    gchar* text = gst_sdp_message_as_text(copy);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    gst_sdp_message_free(copy);
    return out;
}

}  // namespace

PublisherPeer::PublisherPeer(QObject* parent, Calls calls, Trickle trickle, const std::string& cameraId,
                             const std::string& microphoneId)
    : WebrtcPeer(parent, std::move(trickle)), m_calls(std::move(calls))
{
    if (!build(cameraId, microphoneId))
        stop();
}

// Assembles the fixed part of the pipeline: sources, tees, the preview and the optional branches.
// Encoders are not made here but by addTrack(), once a stream is asked for. A false return makes
// the constructor stop the peer.
bool PublisherPeer::build(const std::string& cameraId, const std::string& microphoneId)
{
    if (!m_webrtc)
        return false;
    m_microphone = makeMicrophoneSource(microphoneId);
    m_camera = makeCameraSource(cameraId);
    m_microphoneTee = gst_element_factory_make("tee", nullptr);
    m_cameraTee = gst_element_factory_make("tee", nullptr);
    m_preview.reset(new FrameTap(m_calls.preview));
    GstElement* preview = m_preview->element();
    if (!m_microphone || !m_camera || !m_microphoneTee || !m_cameraTee || !preview) {
        // Until they are added to the pipeline nothing else owns these elements, so they are
        // released here. The members are then cleared so that none points to a freed element.
        // After gst_bin_add_many() the pipeline owns them, and later failures just return.
        for (GstElement* e : {m_microphone, m_camera, m_microphoneTee, m_cameraTee})
            if (e)
                gst_object_unref(e);
        m_microphone = m_camera = m_microphoneTee = m_cameraTee = nullptr;
        return false;
    }
    // A tee with no linked branch normally reports an error upstream, which would end the source's
    // streaming. This lets the source run while no track hangs on it.
    g_object_set(m_microphoneTee, "allow-not-linked", TRUE, nullptr);
    g_object_set(m_cameraTee, "allow-not-linked", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline), m_microphone, m_microphoneTee, m_camera, m_cameraTee, preview, nullptr);
    if (!gst_element_link(m_microphone, m_microphoneTee) || !gst_element_link(m_camera, m_cameraTee)
        || !gst_element_link(m_cameraTee, preview)) {
        qWarning() << "orvjanus: the sending pipeline does not link";
        return false;
    }
    // A copy of the microphone's sound, leaving out what it cannot take in time.
    if (m_calls.sound) {
        // The queue is limited by time alone, 200 ms, as the other two limits are set to 0, which
        // turns them off. The sink neither waits for the clock nor holds up the pipeline's start,
        // which matters because the microphone is still stopped then. If this branch cannot be
        // made, the peer goes on without it.
        GstElement* heard = parseBin(QByteArray("queue leaky=downstream max-size-time=200000000 max-size-buffers=0 "
                                                "max-size-bytes=0 ! audioconvert ! audioresample ! ")
                                     + SoundTap::kCaps + " ! fakesink name=heard sync=false async=false");
        if (heard) {
            gst_bin_add(GST_BIN(m_pipeline), heard);
            if (gst_element_link(m_microphoneTee, heard)) {
                m_heard.reset(new SoundTap(m_calls.sound));
                if (GstElement* sink = gst_bin_get_by_name(GST_BIN(heard), "heard")) {
                    GstPad* in = gst_element_get_static_pad(sink, "sink");
                    m_heard->watch(in);
                    if (in)
                        gst_object_unref(in);
                    gst_object_unref(sink);
                }
            }
        }
    }
    // The screen's source: each share's stream is linked to its tee anew.
    GstElement* screen = m_screenGrab.element();
    GstElement* screenTee = screen ? gst_element_factory_make("tee", nullptr) : nullptr;
    m_screenGrab.setPreview(m_calls.screenPreview);
    if (screenTee) {
        g_object_set(screenTee, "allow-not-linked", TRUE, nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), screen, screenTee, nullptr);
        // The members are set only once the link holds, so a non-null m_screen means that both it
        // and its tee can be used. Without a screen source the build still succeeds, and
        // addTrack() then refuses Screen.
        if (gst_element_link(screen, screenTee)) {
            m_screen = screen;
            m_screenTee = screenTee;
            runSource(m_screen, false);
        }
    }
    // The sources start with the first stream that sends.
    runSource(m_camera, false);
    runSource(m_microphone, false);
    if (!play()) {
        qWarning() << "orvjanus: the sending pipeline does not start";
        return false;
    }
    return true;
}

// Starts or stops one source apart from the rest of the pipeline. A locked element does not follow
// its parent's state changes, so play() leaves a stopped source alone. When stopping, the lock
// comes before the NULL state so that a state change of the pipeline in between cannot start the
// source again.
void PublisherPeer::runSource(GstElement* source, bool on)
{
    gst_element_set_locked_state(source, on ? FALSE : TRUE);
    if (on)
        gst_element_sync_state_with_parent(source);
    else
        gst_element_set_state(source, GST_STATE_NULL);
}

// Adds one sending stream: tee, valve, encoder chain, webrtcbin pad. The new pad brings a new
// transceiver and the new Track goes to the end of the list, which keeps the two in step. Returns
// false when the screen has no source or something cannot be made or linked.
bool PublisherPeer::addTrack(Kind kind)
{
    const bool audio = kind == Audio;
    QRandomGenerator* random = QRandomGenerator::global();
    if (kind == Screen && !m_screen)
        return false;
    // Each stream gets a random SSRC of its own. The payload types 111, 96, 97 and 98 differ as
    // well, since all the streams share one transport. The two camera tracks hang on the same tee
    // and differ in size and bit rate: 640x360 at 500 kbit/s and 320x180 at 150 kbit/s.
    const QByteArray description = audio               ? audioChain(random->generate())
                                   : kind == VideoHigh ? videoChain(640, 360, 500000, 96, random->generate())
                                   : kind == Screen    ? videoChain(1280, 720, 1000000, 98, random->generate())
                                                       : videoChain(320, 180, 150000, 97, random->generate());
    GstElement* valve = gst_element_factory_make("valve", nullptr);
    GstElement* encoder = parseBin(description);
    if (!valve || !encoder) {
        if (valve)
            gst_object_unref(valve);
        if (encoder)
            gst_object_unref(encoder);
        return false;
    }
    gst_bin_add_many(GST_BIN(m_pipeline), valve, encoder, nullptr);
    GstElement* from = audio ? m_microphoneTee : kind == Screen ? m_screenTee : m_cameraTee;
    if (!gst_element_link(from, valve) || !gst_element_link(valve, encoder)
        || !linkToWebrtc(encoder, m_webrtc)) {
        qWarning() << "orvjanus: a stream does not link";
        return false;
    }
    // Elements added to a running pipeline do not start by themselves. The encoder is started
    // before the valve, so that what the valve lets through meets elements already running.
    gst_element_sync_state_with_parent(encoder);
    gst_element_sync_state_with_parent(valve);
    m_tracks.append(Track{kind, valve, true});
    return true;
}

// Turning the camera on, off and on again shows how the list grows. With sound and camera the
// tracks are Audio, VideoHigh, VideoLow (0 to 2). Without the camera, 1 and 2 stop sending but
// stay. With it again, neither sends, so new ones are added as 3 and 4, and the offer has five
// m-lines.
void PublisherPeer::offer(bool video, bool audio, bool screen)
{
    if (!m_webrtc)
        return;
    m_audio = audio;
    // Streams that stop become inactive; those asked for that are not sending come anew.
    for (Kind kind : {Audio, VideoHigh, VideoLow, Screen}) {
        const bool wanted = kind == Audio ? audio : kind == Screen ? screen : video;
        bool sending = false;
        for (Track& t : m_tracks) {
            if (t.kind != kind || !t.sends)
                continue;
            if (wanted) {
                sending = true;
            } else {
                t.sends = false;
                // The valve shuts off the encoder of this track alone; other tracks on the same
                // tee go on receiving.
                g_object_set(t.valve, "drop", TRUE, nullptr);
            }
        }
        if (wanted && !sending && !addTrack(kind)) {
            later([this] {
                if (m_calls.failed)
                    m_calls.failed();
            });
            return;
        }
    }
    // Done after the tracks are in place, so a source that starts finds its branches linked. One
    // switch serves both camera sizes.
    runSource(m_camera, video);
    runSource(m_microphone, audio);
    if (m_screen)
        runSource(m_screen, screen);
    GArray* transceivers = nullptr;
    g_signal_emit_by_name(m_webrtc, "get-transceivers", &transceivers);
    // Pairs transceivers with tracks by position, which works because each addTrack() that
    // succeeds requests one pad and appends one track. The directions must be set before
    // "create-offer", as the offer is written from them.
    for (guint i = 0; transceivers && i < transceivers->len && int(i) < m_tracks.size(); ++i) {
        GstWebRTCRTPTransceiver* t = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
        g_object_set(t, "direction",
                     m_tracks[int(i)].sends ? GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY
                                            : GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE,
                     nullptr);
    }
    if (transceivers)
        g_array_unref(transceivers);
    GstPromise* promise = gst_promise_new_with_change_func(onOfferCreated, this, nullptr);
    g_signal_emit_by_name(m_webrtc, "create-offer", nullptr, promise);
}

// Called by webrtcbin on a thread of its own when the offer is ready or has failed. The tracks and
// the owner's callbacks are therefore used only inside the functions given to later().
void PublisherPeer::onOfferCreated(GstPromise* promise, gpointer data)
{
    auto* self = static_cast<PublisherPeer*>(data);
    GstWebRTCSessionDescription* offer = takeDescription(promise, "offer");
    if (!offer) {
        self->later([self] {
            if (self->m_calls.failed)
                self->m_calls.failed();
        });
        return;
    }
    GstPromise* local = gst_promise_new();
    // webrtcbin gets its own description back, not the text changed for Janus. Nobody waits for
    // the result, so the promise is interrupted and released at once.
    g_signal_emit_by_name(self->m_webrtc, "set-local-description", offer, local);
    gst_promise_interrupt(local);
    gst_promise_unref(local);
    // Collected before the description is freed. An m-line without a mid gives an empty string
    // rather than being skipped, so that positions still match the tracks.
    QStringList mids;
    for (guint i = 0; i < gst_sdp_message_medias_len(offer->sdp); ++i) {
        const char* mid = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(offer->sdp, i), "mid");
        mids << QString::fromUtf8(mid ? mid : "");
    }
    const QString text = sdpForJanus(offer->sdp);
    gst_webrtc_session_description_free(offer);
    // The text and the mids are captured by value because the description is gone by then. Entry i
    // joins track i with m-line i, and the shorter list sets the end.
    self->later([self, text, mids] {
        QVector<Line> lines;
        for (int i = 0; i < self->m_tracks.size() && i < mids.size(); ++i)
            lines.append(Line{self->m_tracks[i].kind, mids[i], self->m_tracks[i].sends});
        if (self->m_calls.offer)
            self->m_calls.offer(text, lines);
    });
}

// The credentials are filled in before setRemote(), because webrtcbin would refuse the answer
// without them. The result is that of setRemote(), also for text that did not parse.
bool PublisherPeer::acceptAnswer(const QString& sdp)
{
    GstWebRTCSessionDescription* answer = parseSdp(sdp, false);
    if (answer)
        shareBundleTransport(answer->sdp);
    return setRemote(answer);
}

// Also 0 when the last offer() had the microphone off, so a reading left over from before it
// stopped is not shown.
int PublisherPeer::microphoneLevel() const
{
    return m_levels && m_audio ? m_levels->level(kMicrophoneLevel) : 0;
}

}  // namespace orvjanus
