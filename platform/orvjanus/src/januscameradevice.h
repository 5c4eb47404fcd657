// The cameras a room over Janus offers: the synthetic camera of this computer, and
// the cameras the others publish.
#pragma once

#include "orv/icameradevice.h"

namespace orvjanus {

class JanusRoom;

class JanusCameraDevice : public kovi::orv::ICameraDevice {
public:
    explicit JanusCameraDevice(JanusRoom& room) : r(room) {}

    kovi::orv::Result setListener(IListener*) override { return kovi::orv::kOk; }
    kovi::orv::Camera getCamera(const kovi::DeviceId& id) override;
    kovi::orv::Result getCapabilities(const kovi::DeviceId&, std::vector<kovi::orv::CameraCapability>& modes) override
    {
        modes.assign(1, kovi::orv::CameraCapability{640, 360, 15, 0});
        return kovi::orv::kOk;
    }
    kovi::orv::Camera getCurrentCamera() override;
    kovi::orv::Result selectCamera(const kovi::DeviceId& id) override;
    kovi::orv::Result getCameras(std::vector<kovi::orv::Camera>& cameras) override;
    kovi::orv::Result getUserCameras(const kovi::UserId& userId, std::vector<kovi::orv::Camera>& cameras) override;

private:
    JanusRoom& r;
};

}  // namespace orvjanus
