// Sound of a room: the own microphone, other participants' microphones, levels.
#pragma once

#include "orv/iaudiodevice.h"
#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

class IRoom;

class IMAudio {
public:
    class IListener {
    public:
        // A participant's microphone opened (2) or closed (1); also for oneself.
        virtual void onMicrophoneStatusNotify(MicrophoneStatus status, const UserId& fromId) = 0;
        // While the monitor runs, a few times a second: the own level, then every
        // other participant's, in the order they joined.
        virtual void onAudioLevelMonitorNotify(const AudioInfo& info) = 0;
        virtual void onOpenMicrophoneResult(Result result) = 0;
        virtual void onCloseMicrophoneResult(Result result) = 0;
        // Outcome of openRemoteMicrophone / closeRemoteMicrophone.
        virtual void onOpenRemoteMicrophoneResult(Result result, const UserId& userId) {}
        virtual void onCloseRemoteMicrophoneResult(Result result, const UserId& userId) {}
        virtual ~IListener() = default;
    };

    static IMAudio* getAudio(IRoom* room);

    virtual Result setListener(IListener* listener) = 0;
    virtual IAudioDevice* getAudioDevice() = 0;

    // 0: the outcome follows by onOpenMicrophoneResult / onCloseMicrophoneResult.
    // 1011 when only the placeholder microphone is there.
    virtual Result openMicrophone() = 0;
    virtual Result closeMicrophone() = 0;
    virtual MicrophoneStatus getMicrophoneStatus() = 0;
    virtual MicrophoneStatus getUserMicrophoneStatus(const UserId& userId) = 0;
    virtual bool isSelf(const UserId& userId) = 0;

    // Another participant's microphone; the host only.
    virtual Result openRemoteMicrophone(const UserId& userId) = 0;
    virtual Result closeRemoteMicrophone(const UserId& userId) = 0;

    virtual Result startAudioLevelMonitor() = 0;
    virtual Result stopAudioLevelMonitor() = 0;
    virtual bool isAudioLevelMonitoring() = 0;

protected:
    virtual ~IMAudio() = default;
};

}  // namespace orv
}  // namespace kovi
