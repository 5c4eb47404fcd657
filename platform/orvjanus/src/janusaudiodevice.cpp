#include "janusaudiodevice.h"

namespace orvjanus {

using namespace kovi::orv;

namespace {

const char* const kPlaceholder = "fake_audio_device";

}  // namespace

Result JanusAudioDevice::getMicrophones(std::vector<Microphone>& list)
{
    list.assign(1, getCurrentMicrophone());
    return kOk;
}

Result JanusAudioDevice::getSpeakers(std::vector<Speaker>& list)
{
    list.clear();
    return kOk;
}

Microphone JanusAudioDevice::getCurrentMicrophone()
{
    return Microphone{kPlaceholder, kPlaceholder};
}

Result JanusAudioDevice::selectMicrophone(const kovi::DeviceId& id)
{
    return id == kPlaceholder ? kOk : kErrNoDevice;
}

}  // namespace orvjanus
