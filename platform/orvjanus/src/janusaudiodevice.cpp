#include "janusaudiodevice.h"

#include "mediasources.h"

namespace orvjanus {

using namespace kovi::orv;

namespace {

const char* const kPlaceholder = "fake_audio_device";

Microphone synthetic()
{
    return Microphone{kSyntheticMicrophone, "Microphone (built-in)"};
}

}  // namespace

Result JanusAudioDevice::getMicrophones(std::vector<Microphone>& list)
{
    list.clear();
    list.push_back(Microphone{kPlaceholder, kPlaceholder});
    list.push_back(synthetic());
    return kOk;
}

Result JanusAudioDevice::getSpeakers(std::vector<Speaker>& list)
{
    list.assign(1, getCurrentSpeaker());
    return kOk;
}

Microphone JanusAudioDevice::getCurrentMicrophone()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_placeholder ? Microphone{kPlaceholder, kPlaceholder} : synthetic();
}

Speaker JanusAudioDevice::getCurrentSpeaker()
{
    return Speaker{kSyntheticSpeaker, "Speakers (built-in)"};
}

Result JanusAudioDevice::selectMicrophone(const kovi::DeviceId& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (id == kPlaceholder)
        m_placeholder = true;
    else if (id == kSyntheticMicrophone)
        m_placeholder = false;
    else
        return kErrNoDevice;
    return kOk;
}

Result JanusAudioDevice::selectSpeaker(const kovi::DeviceId& id)
{
    return id == kSyntheticSpeaker ? kOk : kErrNoDevice;
}

bool JanusAudioDevice::usable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_placeholder;
}

}  // namespace orvjanus
