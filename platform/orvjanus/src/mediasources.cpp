#include "mediasources.h"

#include <gst/gst.h>

#include <QDebug>

namespace orvjanus {

const char* const kSyntheticCamera = "camera-0";
const char* const kSyntheticMicrophone = "mic-0";
const char* const kSyntheticSpeaker = "speaker-0";

namespace {

GstElement* bin(const char* description)
{
    GError* error = nullptr;
    GstElement* b = gst_parse_bin_from_description(description, TRUE, &error);
    if (error) {
        qWarning() << "orvjanus: cannot make" << description << error->message;
        g_error_free(error);
        if (b)
            gst_object_unref(b);
        return nullptr;
    }
    return b;
}

}  // namespace

GstElement* makeCameraSource(const std::string& deviceId)
{
    if (deviceId.rfind("v4l2:", 0) == 0) {
        const std::string d = "v4l2src device=" + deviceId.substr(5) + " ! videoconvert";
        return bin(d.c_str());
    }
    // The synthetic picture: a steady blue ground with a white ball moving over it.
    return bin("videotestsrc is-live=true pattern=ball background-color=0xff2060c0 foreground-color=0xffffffff "
               "! capsfilter caps=video/x-raw,width=640,height=360,framerate=15/1");
}

GstElement* makeMicrophoneSource(const std::string& deviceId)
{
    if (deviceId.rfind("pulse:", 0) == 0) {
        const std::string d = "pulsesrc device=" + deviceId.substr(6) + " ! audioconvert ! audioresample";
        return bin(d.c_str());
    }
    return bin("audiotestsrc is-live=true wave=sine freq=440 volume=0.2 ! capsfilter caps=audio/x-raw,rate=48000,channels=1");
}

GstElement* makeSpeakerSink(const std::string& deviceId)
{
    if (deviceId.empty() || deviceId == kSyntheticSpeaker)
        return bin("fakesink sync=false async=false");
    if (deviceId.rfind("pulse:", 0) == 0) {
        const std::string d = "pulsesink device=" + deviceId.substr(6);
        return bin(d.c_str());
    }
    return bin("autoaudiosink");
}

}  // namespace orvjanus
