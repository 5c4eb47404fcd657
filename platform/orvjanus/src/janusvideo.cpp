/*
 * Two modules over one room: JanusVideo passes publishing, watching and rendering on to the room's
 * media, and JanusCameraDevice lists and selects cameras and reports when one is plugged in or
 * out. Plug notices start in the machine watch, are filtered to cameras and then posted to the
 * engine thread, where the listener is called. A mutex guards the listener pointer, which is set
 * and read on different paths.
 */
#include "janusvideo.h"

#include "enginethread.h"
#include "janusroom.h"

#include "orvdevices/machinewatch.h"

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
    // detach() reports no result, so this succeeds even for a target that was not attached.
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

// Equal rates pass, so 300 and 300 is accepted, while 300 and 200 or a minimum of 0 is refused.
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
    // The second flag is the wanted state, true here and false in remoteCloseCamera(); the other
    // arguments are the same in both.
    return owner.empty() ? kErrNoStream : r.remoteDevice(true, true, owner);
}

Result JanusVideo::remoteCloseCamera(const Camera& camera)
{
    const UserId owner = getOwnerId(camera.id);
    return owner.empty() ? kErrNoStream : r.remoteDevice(true, false, owner);
}

// The device id passed in is ignored: the answer is the room's local camera, whichever id was
// asked for.
Result JanusVideo::getPublishedCameraId(const DeviceId&, Camera& camera)
{
    camera = r.media.localCamera();
    return kOk;
}

JanusCameraDevice::JanusCameraDevice(JanusRoom& room) : r(room)
{
    // Registered before the watch starts, so that no change it reports from the start is missed.
    orvdevices::addMachineListener(this);
    orvdevices::startMachineWatch();
}

JanusCameraDevice::~JanusCameraDevice()
{
    orvdevices::removeMachineListener(this);
}

Result JanusCameraDevice::setListener(IListener* listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = listener;
    return kOk;
}

Result JanusCameraDevice::getCameras(std::vector<Camera>& cameras)
{
    cameras = r.media.ownCameras();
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
    // Only this computer's cameras are searched; an unknown id, or one of another participant's
    // camera, gives a default Camera.
    for (const Camera& c : r.media.ownCameras())
        if (c.id == id)
            return c;
    return Camera();
}

Result JanusCameraDevice::selectCamera(const DeviceId& id)
{
    return r.media.selectCamera(id);
}

// The notices go out on the engine thread, as the room's own do.
void JanusCameraDevice::notify(bool plugged, const Camera& camera)
{
    // The camera is captured by value because the device record it came from may be gone when the
    // posted call runs.
    EngineThread::instance().post([this, plugged, camera] {
        IListener* listener;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Read when the notice is delivered, so a listener replaced or cleared after posting
            // is respected. The lock ends before the call, which lets the listener call
            // setListener() without blocking on itself.
            listener = m_listener;
        }
        if (listener && plugged)
            listener->onCameraPlugin(camera);
        else if (listener)
            listener->onCameraPlugout(camera);
    });
}

void JanusCameraDevice::onDeviceAdded(const orvdevices::DeviceRecord& d)
{
    if (d.kind == orvdevices::DeviceKind::Camera)
        notify(true, d.camera());
}

void JanusCameraDevice::onDeviceRemoved(const orvdevices::DeviceRecord& d)
{
    if (d.kind != orvdevices::DeviceKind::Camera)
        return;
    // The media hears of the loss first, so cameraGone() has returned before the listener is told
    // and can ask about the remaining cameras.
    r.media.cameraGone(d.id);
    notify(false, d.camera());
}

}  // namespace orvjanus
