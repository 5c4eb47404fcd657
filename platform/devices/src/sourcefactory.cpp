// The media pieces of the listed devices and the synthetic ones, as GStreamer bins.
#include "orvdevices/sourcefactory.h"

#include <gst/gst.h>

#include <initializer_list>

namespace orvdevices {

namespace {

bool ready(std::string* error)
{
    // Each factory method passes through here before it makes an element, so the factory also
    // works when no device monitor was started.
    if (gst_is_initialized())
        return true;
    GError* e = nullptr;
    if (gst_init_check(nullptr, nullptr, &e))
        return true;
    if (error)
        *error = e ? e->message : "GStreamer cannot start";
    g_clear_error(&e);
    return false;
}

GstElement* make(const char* factory, std::string* error)
{
    // The element comes with a floating reference, which chain() takes over. A null may be passed
    // on to chain() as well, which then gives up the whole piece.
    GstElement* e = gst_element_factory_make(factory, nullptr);
    if (!e && error)
        *error = std::string("GStreamer has no ") + factory;
    return e;
}

// A bin of the elements linked in order, the first one's sink pad or the last one's
// source pad ghosted as its pad. Takes the elements (also on failure).
GstElement* chain(std::initializer_list<GstElement*> elements, bool source, std::string* error)
{
    bool complete = true;
    for (GstElement* e : elements)
        complete = complete && e;
    if (!complete) {
        // Nobody owns the floating elements yet: sinking the reference makes it an ordinary one,
        // and dropping that frees the element.
        for (GstElement* e : elements)
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return nullptr;
    }
    GstElement* bin = gst_bin_new(nullptr);
    // The bin takes over each floating reference, so from here on releasing the bin releases all
    // its elements.
    for (GstElement* e : elements)
        gst_bin_add(GST_BIN(bin), e);
    GstElement* previous = nullptr;
    for (GstElement* e : elements) {
        if (previous && !gst_element_link(previous, e)) {
            if (error)
                *error = std::string("cannot link ") + GST_ELEMENT_NAME(previous) + " to " + GST_ELEMENT_NAME(e);
            gst_object_unref(gst_object_ref_sink(bin));
            return nullptr;
        }
        previous = e;
    }
    // After the loop previous is the last element. The chosen end needs a static pad named "src"
    // or "sink"; a pad that appears later or on request would not be found.
    GstElement* end = source ? previous : *elements.begin();
    GstPad* pad = gst_element_get_static_pad(end, source ? "src" : "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new(source ? "src" : "sink", pad));
    // The ghost pad keeps its own hold on the target, so the reference from the lookup is
    // returned.
    gst_object_unref(pad);
    return bin;
}

GstElement* capsFilter(GstCaps* caps, std::string* error)
{
    GstElement* f = make("capsfilter", error);
    // The filter takes its own reference to the caps; the caller's is consumed below whether or
    // not the filter could be made.
    if (f)
        g_object_set(f, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return f;
}

GstElement* videoCaps(const VideoFormat& f, std::string* error)
{
    // A fixed pixel aspect ratio of 1/1 keeps the scaler from reaching the size with pixels that
    // are not square. The rate is a whole number over 1, so 15 becomes 15/1.
    return capsFilter(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, f.format.c_str(), "width",
                                          G_TYPE_INT, f.width, "height", G_TYPE_INT, f.height, "framerate",
                                          GST_TYPE_FRACTION, f.fps, 1, "pixel-aspect-ratio", GST_TYPE_FRACTION,
                                          1, 1, nullptr),
                      error);
}

GstElement* audioCaps(const AudioFormat& f, std::string* error)
{
    // With the default format a second of sound is 48000 samples of 2 bytes, 96000 bytes.
    return capsFilter(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                          "interleaved", "rate", G_TYPE_INT, f.rate, "channels", G_TYPE_INT,
                                          f.channels, nullptr),
                      error);
}

GstElement* normalisedVideo(GstElement* source, const VideoFormat& f, std::string* error)
{
    // The caps filter stands last, so its demands travel back to the converters in front of it,
    // which change only what the source does not already deliver. videorate repeats or drops
    // frames to keep the rate.
    return chain({source, make("videoconvert", error), make("videoscale", error), make("videorate", error),
                  videoCaps(f, error)},
                 true, error);
}

GstElement* normalisedAudio(GstElement* source, const AudioFormat& f, std::string* error)
{
    return chain({source, make("audioconvert", error), make("audioresample", error), audioCaps(f, error)}, true,
                 error);
}

}  // namespace

SourceFactory::SourceFactory(const DeviceWatch& watch) : m_watch(watch) {}

GstElement* SourceFactory::camera(const std::string& deviceId, const VideoFormat& format, std::string* error) const
{
    if (!ready(error))
        return nullptr;
    // The source belongs to the chain from the next line on, which also frees it when a converter
    // is missing or a link fails.
    GstElement* source = m_watch.createElement(DeviceKind::Camera, deviceId, error);
    return source ? normalisedVideo(source, format, error) : nullptr;
}

GstElement* SourceFactory::microphone(const std::string& deviceId, const AudioFormat& format,
                                      std::string* error) const
{
    if (!ready(error))
        return nullptr;
    GstElement* source = m_watch.createElement(DeviceKind::Microphone, deviceId, error);
    return source ? normalisedAudio(source, format, error) : nullptr;
}

GstElement* SourceFactory::speaker(const std::string& deviceId) const
{
    if (!ready(nullptr))
        return nullptr;
    GstElement* sink = deviceId.empty() ? nullptr : m_watch.createElement(DeviceKind::Speaker, deviceId);
    // A listed device that makes no element ends here too, so the caller still gets a sink that
    // keeps time.
    if (!sink)
        return nullSpeaker();
    // The sink comes last and false is passed, so the pad of the bin is the sink pad of
    // audioconvert.
    return chain({make("audioconvert", nullptr), make("audioresample", nullptr), sink}, false, nullptr);
}

GstElement* SourceFactory::syntheticCamera(const VideoFormat& format, const SyntheticLook& look)
{
    if (!ready(nullptr))
        return nullptr;
    GstElement* src = make("videotestsrc", nullptr);
    if (src) {
        // The mark moves from frame to frame, so a picture shown later differs.
        gst_util_set_object_arg(G_OBJECT(src), "pattern", "ball");
        // The casts matter: g_object_set takes variable arguments and reads each colour as an
        // unsigned int. A live source makes its frames at the pace of the clock.
        g_object_set(src, "is-live", TRUE, "background-color", guint(look.background), "foreground-color",
                     guint(look.mark), nullptr);
    }
    // No scaler or rate converter is needed, since videotestsrc produces the size and rate the
    // caps ask for. If src is null, chain() frees the others and returns null.
    return chain({src, make("videoconvert", nullptr), videoCaps(format, nullptr)}, true, nullptr);
}

GstElement* SourceFactory::quietTone(const AudioFormat& format)
{
    if (!ready(nullptr))
        return nullptr;
    GstElement* src = make("audiotestsrc", nullptr);
    if (src) {
        gst_util_set_object_arg(G_OBJECT(src), "wave", "sine");
        // Both numbers must be written as doubles, because the variable arguments are read as
        // such. A volume of 0.05 gives peaks near 1638 of 32767 in 16-bit samples.
        g_object_set(src, "is-live", TRUE, "freq", 440.0, "volume", 0.05, nullptr);
    }
    return chain({src, make("audioconvert", nullptr), make("audioresample", nullptr), audioCaps(format, nullptr)},
                 true, nullptr);
}

GstElement* SourceFactory::nullSpeaker()
{
    if (!ready(nullptr))
        return nullptr;
    GstElement* sink = make("fakesink", nullptr);
    if (!sink)
        return nullptr;
    // With sync each buffer waits for its time on the clock; otherwise fakesink would swallow
    // sound as fast as it comes. Without async the sink does not hold up the pipeline's start
    // until a first buffer arrives.
    g_object_set(sink, "sync", TRUE, "async", FALSE, nullptr);
    return chain({make("audioconvert", nullptr), sink}, false, nullptr);
}

}  // namespace orvdevices
