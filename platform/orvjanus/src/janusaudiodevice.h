// The sound devices a room over Janus offers: the placeholder microphone alone,
// which means there is no usable microphone, and no speakers.
#pragma once

#include "orv/iaudiodevice.h"

namespace orvjanus {

class JanusAudioDevice : public kovi::orv::IAudioDevice {
public:
    kovi::orv::Result setListener(IListener*) override { return kovi::orv::kOk; }
    kovi::orv::Result getMicrophones(std::vector<kovi::orv::Microphone>& list) override;
    kovi::orv::Result getSpeakers(std::vector<kovi::orv::Speaker>& list) override;
    kovi::orv::Microphone getCurrentMicrophone() override;
    kovi::orv::Speaker getCurrentSpeaker() override { return kovi::orv::Speaker(); }
    kovi::orv::Result selectMicrophone(const kovi::DeviceId& id) override;
    kovi::orv::Result selectSpeaker(const kovi::DeviceId&) override { return kovi::orv::kErrNoDevice; }
};

}  // namespace orvjanus
