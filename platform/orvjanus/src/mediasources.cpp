#include "mediasources.h"

#include "orvdevices/machinewatch.h"
#include "orvdevices/sourcefactory.h"

#include <QDebug>

#include <gst/gst.h>

namespace orvjanus {

const char* const kSyntheticCamera = "camera-0";
const char* const kSyntheticMicrophone = "mic-0";
const char* const kSyntheticSpeaker = "speaker-0";

// The synthetic devices and this computer's own come from the device pieces both
// engines share, so that a picture or a tone is the same whichever engine sends it.

GstElement* makeCameraSource(const std::string& deviceId)
{
    const orvdevices::VideoFormat format;
    if (deviceId == kSyntheticCamera)
        return orvdevices::SourceFactory::syntheticCamera(format);
    std::string error;
    GstElement* e = orvdevices::SourceFactory(orvdevices::machineWatch()).camera(deviceId, format, &error);
    if (!e)
        qWarning() << "orvjanus: no camera" << deviceId.c_str() << error.c_str();
    return e;
}

GstElement* makeMicrophoneSource(const std::string& deviceId)
{
    const orvdevices::AudioFormat format;
    if (deviceId == kSyntheticMicrophone)
        return orvdevices::SourceFactory::quietTone(format);
    std::string error;
    GstElement* e = orvdevices::SourceFactory(orvdevices::machineWatch()).microphone(deviceId, format, &error);
    if (!e)
        qWarning() << "orvjanus: no microphone" << deviceId.c_str() << error.c_str();
    return e;
}

GstElement* makeSpeakerSink(const std::string& deviceId)
{
    if (deviceId.empty() || deviceId == kSyntheticSpeaker)
        return orvdevices::SourceFactory::nullSpeaker();
    return orvdevices::SourceFactory(orvdevices::machineWatch()).speaker(deviceId);
}

}  // namespace orvjanus
