// Sound of a room over Janus: the own microphone as a stream of the own feed (closed,
// it stays in the feed inactive, so that the others see it closed), the others'
// microphones received and played, and the levels of all measured here.
#pragma once

#include "orv/imaudio.h"

#include "janusaudiodevice.h"

namespace orvjanus {

class JanusRoom;

class JanusAudio : public kovi::orv::IMAudio {
public:
    explicit JanusAudio(JanusRoom& room) : r(room) {}

    kovi::orv::Result setListener(IListener* listener) override;
    kovi::orv::IAudioDevice* getAudioDevice() override { return &m_device; }
    kovi::orv::Result openMicrophone() override;
    kovi::orv::Result closeMicrophone() override;
    kovi::orv::MicrophoneStatus getMicrophoneStatus() override;
    kovi::orv::MicrophoneStatus getUserMicrophoneStatus(const kovi::UserId& userId) override;
    bool isSelf(const kovi::UserId& userId) override;
    kovi::orv::Result openRemoteMicrophone(const kovi::UserId& userId) override;
    kovi::orv::Result closeRemoteMicrophone(const kovi::UserId& userId) override;
    kovi::orv::Result startAudioLevelMonitor() override;
    kovi::orv::Result stopAudioLevelMonitor() override;
    bool isAudioLevelMonitoring() override;

    JanusAudioDevice& device() { return m_device; }

private:
    JanusRoom& r;
    JanusAudioDevice m_device;
};

}  // namespace orvjanus
