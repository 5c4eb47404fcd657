// Sound of a room over Janus. Sound is not carried yet: the only microphone is the
// placeholder, so the microphone cannot be opened, and no levels are measured.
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
    kovi::orv::Result openMicrophone() override { return kovi::orv::kErrNoDevice; }
    kovi::orv::Result closeMicrophone() override { return kovi::orv::kOk; }
    kovi::orv::MicrophoneStatus getMicrophoneStatus() override { return kovi::orv::MicrophoneStatusClosed; }
    kovi::orv::MicrophoneStatus getUserMicrophoneStatus(const kovi::UserId&) override
    {
        return kovi::orv::MicrophoneStatusClosed;
    }
    bool isSelf(const kovi::UserId& userId) override;
    kovi::orv::Result openRemoteMicrophone(const kovi::UserId& userId) override;
    kovi::orv::Result closeRemoteMicrophone(const kovi::UserId& userId) override;
    kovi::orv::Result startAudioLevelMonitor() override { return kovi::orv::kErrNoDevice; }
    kovi::orv::Result stopAudioLevelMonitor() override { return kovi::orv::kOk; }
    bool isAudioLevelMonitoring() override { return false; }

private:
    JanusRoom& r;
    JanusAudioDevice m_device;
};

}  // namespace orvjanus
