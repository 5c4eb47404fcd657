#include "janusvideo.h"

#include "janusroom.h"

namespace orvjanus {

Result JanusVideo::setListener(IListener* listener)
{
    return r.setModuleListener(&JanusRoom::videoListener, listener);
}

bool JanusVideo::isSelf(const UserId& userId)
{
    return r.isSelf(userId);
}

// The camera's owner is asked to open or close it; a camera of nobody in the room is
// no stream there.
Result JanusVideo::remoteOpenCamera(const Camera& camera)
{
    const UserId owner = getOwnerId(camera.id);
    return owner.empty() ? kErrNoStream : r.remoteDevice(true, true, owner);
}

Result JanusVideo::remoteCloseCamera(const Camera& camera)
{
    const UserId owner = getOwnerId(camera.id);
    return owner.empty() ? kErrNoStream : r.remoteDevice(true, false, owner);
}

}  // namespace orvjanus
