// The sound devices a room over Janus offers: the placeholder, the synthetic
// microphone (a quiet tone) and the synthetic speaker.
#pragma once

#include "orv/iaudiodevice.h"

#include <mutex>

namespace orvjanus {

class JanusAudioDevice : public kovi::orv::IAudioDevice {
public:
    kovi::orv::Result setListener(IListener*) override { return kovi::orv::kOk; }
    kovi::orv::Result getMicrophones(std::vector<kovi::orv::Microphone>& list) override;
    kovi::orv::Result getSpeakers(std::vector<kovi::orv::Speaker>& list) override;
    kovi::orv::Microphone getCurrentMicrophone() override;
    kovi::orv::Speaker getCurrentSpeaker() override;
    kovi::orv::Result selectMicrophone(const kovi::DeviceId& id) override;
    kovi::orv::Result selectSpeaker(const kovi::DeviceId& id) override;

    // A microphone other than the placeholder is chosen.
    bool usable();

private:
    std::mutex m_mutex;
    bool m_placeholder = false;  // the placeholder is chosen
};

}  // namespace orvjanus
