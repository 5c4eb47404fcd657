// The cameras a room over Janus offers: this computer's own (the process's device
// watch) and its synthetic camera, and the cameras the others publish. Plugs and
// unplugs of the own reach its listener.
#pragma once

#include "orv/icameradevice.h"
#include "orvdevices/devicewatch.h"

#include <mutex>

namespace orvjanus {

class JanusRoom;

class JanusCameraDevice : public kovi::orv::ICameraDevice, private orvdevices::DeviceWatch::IListener {
public:
    using IListener = kovi::orv::ICameraDevice::IListener;

    explicit JanusCameraDevice(JanusRoom& room);
    ~JanusCameraDevice() override;

    kovi::orv::Result setListener(IListener* listener) override;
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
    void onDeviceAdded(const orvdevices::DeviceRecord& device) override;
    void onDeviceRemoved(const orvdevices::DeviceRecord& device) override;
    void notify(bool plugged, const kovi::orv::Camera& camera);

    JanusRoom& r;
    std::mutex m_mutex;
    IListener* m_listener = nullptr;
};

}  // namespace orvjanus
