// The cameras a room over Janus offers: none yet, neither local nor of others.
#pragma once

#include "orv/icameradevice.h"

namespace orvjanus {

class JanusCameraDevice : public kovi::orv::ICameraDevice {
public:
    kovi::orv::Result setListener(IListener*) override { return kovi::orv::kOk; }
    kovi::orv::Camera getCamera(const kovi::DeviceId&) override { return kovi::orv::Camera(); }
    kovi::orv::Result getCapabilities(const kovi::DeviceId&, std::vector<kovi::orv::CameraCapability>& modes) override
    {
        modes.clear();
        return kovi::orv::kErrNoDevice;
    }
    kovi::orv::Camera getCurrentCamera() override { return kovi::orv::Camera(); }
    kovi::orv::Result selectCamera(const kovi::DeviceId&) override { return kovi::orv::kErrNoDevice; }
    kovi::orv::Result getCameras(std::vector<kovi::orv::Camera>& cameras) override
    {
        cameras.clear();
        return kovi::orv::kOk;
    }
    kovi::orv::Result getUserCameras(const kovi::UserId&, std::vector<kovi::orv::Camera>& cameras) override
    {
        cameras.clear();
        return kovi::orv::kOk;
    }
};

}  // namespace orvjanus
