/*
 * Passes the sound calls of a room on: the own microphone and the level monitor go to the room's
 * media, and requests about another member's microphone go to the room itself.
 */
#include "janusaudio.h"

#include "janusroom.h"

namespace orvjanus {

Result JanusAudio::setListener(IListener* listener)
{
    return r.setModuleListener(&JanusRoom::audioListener, listener);
}

bool JanusAudio::isSelf(const UserId& userId)
{
    return r.isSelf(userId);
}

Result JanusAudio::openMicrophone()
{
    // With the placeholder chosen the call ends here and the media is not touched.
    if (!m_device.usable())
        return kErrNoDevice;
    return r.media.openMicrophone();
}

Result JanusAudio::closeMicrophone()
{
    return r.media.closeMicrophone();
}

MicrophoneStatus JanusAudio::getMicrophoneStatus()
{
    return r.media.microphoneOpen() ? MicrophoneStatusOpened : MicrophoneStatusClosed;
}

MicrophoneStatus JanusAudio::getUserMicrophoneStatus(const UserId& userId)
{
    return r.media.microphoneOf(userId);
}

Result JanusAudio::openRemoteMicrophone(const UserId& userId)
{
    // The second argument tells opening (true) from closing (false); the first is the same in both
    // calls.
    return r.remoteDevice(false, true, userId);
}

Result JanusAudio::closeRemoteMicrophone(const UserId& userId)
{
    return r.remoteDevice(false, false, userId);
}

Result JanusAudio::startAudioLevelMonitor()
{
    return r.media.startLevels();
}

Result JanusAudio::stopAudioLevelMonitor()
{
    return r.media.stopLevels();
}

bool JanusAudio::isAudioLevelMonitoring()
{
    return r.media.levelsRunning();
}

}  // namespace orvjanus
