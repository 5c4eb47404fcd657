// The cameras of this computer, as one room object sees them, and other
// participants' cameras.
#pragma once

#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

class ICameraDevice {
public:
    class IListener {
    public:
        virtual void onCameraPlugin(const Camera& item) = 0;
        virtual void onCameraPlugout(const Camera& item) = 0;
        virtual ~IListener() = default;
    };

    virtual Result setListener(IListener* listener) = 0;

    // A local camera's record; an empty record for an unknown id.
    virtual Camera getCamera(const DeviceId& id) = 0;
    virtual Result getCapabilities(const DeviceId& id, std::vector<CameraCapability>& modes) = 0;
    // The default camera, the one publishLocalCamera publishes.
    virtual Camera getCurrentCamera() = 0;
    virtual Result selectCamera(const DeviceId& id) = 0;
    virtual Result getCameras(std::vector<Camera>& cameras) = 0;
    // The cameras of a participant of the room (one's own: the local cameras).
    virtual Result getUserCameras(const UserId& userId, std::vector<Camera>& cameras) = 0;

protected:
    virtual ~ICameraDevice() = default;
};

}  // namespace orv
}  // namespace kovi
