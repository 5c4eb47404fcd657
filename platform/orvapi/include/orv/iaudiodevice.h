// The microphones and speakers of this computer, as one room object uses them.
#pragma once

#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

class IAudioDevice {
public:
    class IListener {
    public:
        virtual void onMicrophonePlugin(const Microphone& item) = 0;
        virtual void onMicrophonePlugout(const Microphone& item) = 0;
        virtual void onSpeakerPlugin(const Speaker& item) = 0;
        virtual void onSpeakerPlugout(const Speaker& item) = 0;
        virtual void onMicrophoneVolumeChanged(uint32 volume) = 0;
        virtual void onSpeakerVolumeChanged(uint32 volume) = 0;
        virtual ~IListener() = default;
    };

    virtual Result setListener(IListener* listener) = 0;

    // The list always holds the placeholder "fake_audio_device" first; a list of
    // that one entry means there is no usable microphone.
    virtual Result getMicrophones(std::vector<Microphone>& list) = 0;
    virtual Result getSpeakers(std::vector<Speaker>& list) = 0;
    virtual Microphone getCurrentMicrophone() = 0;
    virtual Speaker getCurrentSpeaker() = 0;
    virtual Result selectMicrophone(const DeviceId& id) = 0;
    virtual Result selectSpeaker(const DeviceId& id) = 0;

protected:
    virtual ~IAudioDevice() = default;
};

}  // namespace orv
}  // namespace kovi
