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

Result JanusAudio::openRemoteMicrophone(const UserId& userId)
{
    return r.remoteDevice(false, true, userId);
}

Result JanusAudio::closeRemoteMicrophone(const UserId& userId)
{
    return r.remoteDevice(false, false, userId);
}

}  // namespace orvjanus
