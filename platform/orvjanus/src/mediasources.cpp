#include "mediasources.h"

#include "webrtcsetup.h"

#include "orvdevices/sourcefactory.h"

#include <gst/gst.h>

namespace orvjanus {

const char* const kSyntheticCamera = "camera-0";
const char* const kSyntheticMicrophone = "mic-0";
const char* const kSyntheticSpeaker = "speaker-0";

// The synthetic devices come from the device pieces both engines share, so that a
// picture or a tone is the same whichever engine sends it.

GstElement* makeCameraSource(const std::string& deviceId)
{
    if (deviceId.rfind("v4l2:", 0) == 0) {
        const std::string d = "v4l2src device=" + deviceId.substr(5)
                              + " ! videoconvert ! videoscale ! videorate"
                                " ! capsfilter caps=video/x-raw,width=640,height=360,framerate=15/1";
        return parseBin(d.c_str());
    }
    return orvdevices::SourceFactory::syntheticCamera(orvdevices::VideoFormat());
}

GstElement* makeMicrophoneSource(const std::string& deviceId)
{
    if (deviceId.rfind("pulse:", 0) == 0) {
        const std::string d = "pulsesrc device=" + deviceId.substr(6) + " ! audioconvert ! audioresample";
        return parseBin(d.c_str());
    }
    return orvdevices::SourceFactory::quietTone(orvdevices::AudioFormat());
}

GstElement* makeSpeakerSink(const std::string& deviceId)
{
    if (deviceId.empty() || deviceId == kSyntheticSpeaker)
        return orvdevices::SourceFactory::nullSpeaker();
    if (deviceId.rfind("pulse:", 0) == 0) {
        const std::string d = "pulsesink device=" + deviceId.substr(6);
        return parseBin(d.c_str());
    }
    return parseBin("autoaudiosink");
}

}  // namespace orvjanus
