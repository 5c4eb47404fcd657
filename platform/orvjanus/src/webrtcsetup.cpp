/*
 * Wraps the GStreamer calls for building bins and webrtcbin elements and for moving session
 * descriptions between SDP text and GStreamer's objects. The functions keep no state; what matters
 * between them is ownership, since each either hands a reference to its caller or releases it on
 * the failing path. Optional ICE settings are probed before use, so a build that lacks one still
 * gives a usable webrtcbin.
 */
#include "webrtcsetup.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QDebug>

namespace orvjanus {

namespace {

// The only local address the ICE agent offers, when set: on one machine the server
// and the clients meet on an address of their own (see the tests' namespace).
QByteArray localIceAddress()
{
    return qgetenv("ORV_ICE_LOCAL_IP");
}

}  // namespace

GstElement* parseBin(const QByteArray& description)
{
    GError* error = nullptr;
    GstElement* b = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    // The parser can report an error and still return a partly built bin, so both are released and
    // the caller gets either a whole bin or null.
    if (error) {
        qWarning() << "orvjanus: cannot make" << description << error->message;
        g_error_free(error);
        if (b)
            gst_object_unref(b);
        return nullptr;
    }
    return b;
}

GstElement* addWebrtcBin(GstElement* pipeline)
{
    GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!webrtc) {
        qWarning() << "orvjanus: webrtcbin is missing";
        return nullptr;
    }
    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    // The pipeline takes over the new element's floating reference. The pointer returned is
    // therefore borrowed: callers must not unref it, and it lasts as long as the pipeline keeps
    // the element.
    gst_bin_add(GST_BIN(pipeline), webrtc);
    GstWebRTCICE* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        // No router discovery (UPnP) and no TCP candidates: media goes over UDP to
        // the server the client was pointed at.
        GObjectClass* iceClass = G_OBJECT_GET_CLASS(ice);
        // GObject logs a warning when an unknown property is set, and which ones exist depends on
        // the ICE implementation; hence the lookups first.
        if (g_object_class_find_property(iceClass, "ice-tcp"))
            g_object_set(ice, "ice-tcp", FALSE, nullptr);
        if (g_object_class_find_property(iceClass, "agent")) {
            GObject* agent = nullptr;
            // Reading an object property gives a new reference, so agent and ice are each unreffed
            // after use.
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
                g_object_set(agent, "upnp", FALSE, nullptr);
            if (agent)
                g_object_unref(agent);
        }
        const QByteArray address = localIceAddress();
        if (!address.isEmpty()) {
            gboolean added = FALSE;
            // Without the signal, added stays FALSE and the warning below covers that case as well
            // as a refusal.
            if (g_signal_lookup("add-local-ip-address", G_OBJECT_TYPE(ice)))
                g_signal_emit_by_name(ice, "add-local-ip-address", address.constData(), &added);
            if (!added)
                qWarning() << "orvjanus: the ICE agent did not take the local address" << address;
        }
        gst_object_unref(ice);
    }
    return webrtc;
}

QString sdpText(const GstWebRTCSessionDescription* description)
{
    // A missing description gives an empty string, which parseSdp in turn rejects.
    if (!description || !description->sdp)
        return QString();
    gchar* sdp = gst_sdp_message_as_text(description->sdp);
    const QString text = QString::fromUtf8(sdp);
    g_free(sdp);
    return text;
}

GstWebRTCSessionDescription* parseSdp(const QString& sdp, bool offer)
{
    GstSDPMessage* message = nullptr;
    if (gst_sdp_message_new(&message) != GST_SDP_OK)
        return nullptr;
    const QByteArray text = sdp.toUtf8();
    // Text that parses but has no m= section is refused too, as it describes no stream. The
    // message is still ours at this point and must be freed.
    if (text.isEmpty()
        || gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()), guint(text.size()), message)
               != GST_SDP_OK
        || gst_sdp_message_medias_len(message) == 0) {
        gst_sdp_message_free(message);
        return nullptr;
    }
    // The new description takes over message, so freeing the description frees both.
    return gst_webrtc_session_description_new(offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
}

GstWebRTCSessionDescription* takeDescription(GstPromise* promise, const char* field)
{
    GstWebRTCSessionDescription* description = nullptr;
    // Inside a promise's change function the result is already there and this returns at once;
    // elsewhere it blocks. An interrupted or expired promise leaves description null.
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        const GstStructure* reply = gst_promise_get_reply(promise);
        // gst_structure_get copies the boxed description, so it outlives the promise released
        // below. A reply without the field, such as one holding an error, gives null.
        if (reply && gst_structure_has_field(reply, field))
            gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    }
    gst_promise_unref(promise);
    return description;
}

}  // namespace orvjanus
