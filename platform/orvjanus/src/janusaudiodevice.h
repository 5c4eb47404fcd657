// The sound devices a room over Janus offers: the placeholder, this computer's own
// microphones and speakers (the process's device watch), then the synthetic microphone
// (a quiet tone) and the synthetic speaker. Plugs and unplugs reach its listener.
#pragma once

#include "orv/iaudiodevice.h"
#include "orvdevices/devicewatch.h"

#include <functional>
#include <mutex>

namespace orvjanus {

class JanusAudioDevice : public kovi::orv::IAudioDevice, private orvdevices::DeviceWatch::IListener {
public:
    using IListener = kovi::orv::IAudioDevice::IListener;

    JanusAudioDevice();
    ~JanusAudioDevice() override;

    kovi::orv::Result setListener(IListener* listener) override;
    kovi::orv::Result getMicrophones(std::vector<kovi::orv::Microphone>& list) override;
    kovi::orv::Result getSpeakers(std::vector<kovi::orv::Speaker>& list) override;
    kovi::orv::Microphone getCurrentMicrophone() override;
    kovi::orv::Speaker getCurrentSpeaker() override;
    kovi::orv::Result selectMicrophone(const kovi::DeviceId& id) override;
    kovi::orv::Result selectSpeaker(const kovi::DeviceId& id) override;

    // A microphone other than the placeholder is chosen.
    bool usable();
    // The ids of the chosen devices, for the sources and sinks to make.
    kovi::DeviceId microphoneId();
    kovi::DeviceId speakerId();

private:
    void onDeviceAdded(const orvdevices::DeviceRecord& device) override;
    void onDeviceRemoved(const orvdevices::DeviceRecord& device) override;
    void notify(std::function<void(IListener*)> call);

    std::mutex m_mutex;
    IListener* m_listener = nullptr;
    kovi::DeviceId m_microphone;  // the synthetic one while empty
    kovi::DeviceId m_speaker;
};

}  // namespace orvjanus
