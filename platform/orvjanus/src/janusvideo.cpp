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

Result JanusVideo::publishLocalCamera()
{
    return r.media.publishCamera();
}

Result JanusVideo::unpublishLocalCamera()
{
    return r.media.unpublishCamera();
}

Result JanusVideo::subscribe(const DeviceId& deviceId, int level)
{
    return r.media.subscribe(deviceId, level);
}

Result JanusVideo::unsubscribe(const DeviceId& deviceId)
{
    return r.media.unsubscribe(deviceId);
}

Result JanusVideo::attachRender(const DeviceId& deviceId, VideoRenderTarget* target)
{
    return r.media.attach(deviceId, target);
}

Result JanusVideo::detachRender(VideoRenderTarget* target)
{
    r.media.detach(target);
    return kOk;
}

Result JanusVideo::detachRenders(const DeviceId& deviceId)
{
    r.media.detachAll(deviceId);
    return kOk;
}

Result JanusVideo::setStreamLevel(const DeviceId& deviceId, int level)
{
    return r.media.setStreamLevel(deviceId, level);
}

Result JanusVideo::setVideoBitrate(const DeviceId& deviceId, int minBitrate, int maxBitrate)
{
    // Each picture size is sent at a rate of its own; the rates asked for are checked
    // and kept to nothing more.
    if (deviceId.empty() || minBitrate <= 0 || maxBitrate < minBitrate)
        return kErrInvalidArgument;
    return kOk;
}

UserId JanusVideo::getOwnerId(const DeviceId& deviceId)
{
    return r.media.ownerOf(deviceId);
}

bool JanusVideo::isCameraOpen(const DeviceId& deviceId)
{
    return r.media.isCameraOpen(deviceId);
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

Result JanusVideo::getPublishedCameraId(const DeviceId&, Camera& camera)
{
    camera = r.media.localCamera();
    return kOk;
}

Result JanusCameraDevice::getCameras(std::vector<Camera>& cameras)
{
    cameras.assign(1, r.media.localCamera());
    return kOk;
}

Result JanusCameraDevice::getUserCameras(const UserId& userId, std::vector<Camera>& cameras)
{
    cameras = r.media.camerasOf(userId);
    return kOk;
}

Camera JanusCameraDevice::getCurrentCamera()
{
    return r.media.localCamera();
}

Camera JanusCameraDevice::getCamera(const DeviceId& id)
{
    const Camera c = r.media.localCamera();
    return c.id == id ? c : Camera();
}

Result JanusCameraDevice::selectCamera(const DeviceId& id)
{
    return getCamera(id).id.empty() ? kErrNoDevice : kOk;
}

}  // namespace orvjanus
