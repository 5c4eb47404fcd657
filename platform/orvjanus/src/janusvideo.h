// Cameras of a room over Janus. Pictures are not carried yet: there is no camera to
// publish and no stream to subscribe to.
#pragma once

#include "orv/imvideo.h"

#include "januscameradevice.h"

namespace orvjanus {

class JanusRoom;

class JanusVideo : public kovi::orv::IMVideo {
public:
    explicit JanusVideo(JanusRoom& room) : r(room) {}

    kovi::orv::Result setListener(IListener* listener) override;
    kovi::orv::ICameraDevice* getCameraDevice() override { return &m_device; }
    kovi::orv::Result publishLocalCamera() override { return kovi::orv::kErrNoDevice; }
    kovi::orv::Result unpublishLocalCamera() override { return kovi::orv::kErrNoDevice; }
    kovi::orv::Result subscribe(const kovi::DeviceId&, int) override { return kovi::orv::kErrNoStream; }
    kovi::orv::Result unsubscribe(const kovi::DeviceId&) override { return kovi::orv::kErrNoStream; }
    kovi::orv::Result attachRender(const kovi::DeviceId&, kovi::orv::VideoRenderTarget*) override
    {
        return kovi::orv::kErrNoStream;
    }
    kovi::orv::Result detachRender(kovi::orv::VideoRenderTarget*) override { return kovi::orv::kOk; }
    kovi::orv::Result detachRenders(const kovi::DeviceId&) override { return kovi::orv::kOk; }
    kovi::orv::Result setStreamLevel(const kovi::DeviceId&, int) override { return kovi::orv::kErrNoStream; }
    kovi::orv::Result setVideoBitrate(const kovi::DeviceId&, int, int) override { return kovi::orv::kErrNoStream; }
    bool isSelf(const kovi::UserId& userId) override;
    kovi::UserId getOwnerId(const kovi::DeviceId&) override { return kovi::UserId(); }
    bool isCameraOpen(const kovi::DeviceId&) override { return false; }
    bool isCameraBusy(const kovi::DeviceId&) override { return false; }
    kovi::orv::Result remoteOpenCamera(const kovi::orv::Camera& camera) override;
    kovi::orv::Result remoteCloseCamera(const kovi::orv::Camera& camera) override;
    kovi::orv::Result getPublishedCameraId(const kovi::DeviceId&, kovi::orv::Camera& camera) override
    {
        camera = kovi::orv::Camera();
        return kovi::orv::kErrNoDevice;
    }

private:
    JanusRoom& r;
    JanusCameraDevice m_device;
};

}  // namespace orvjanus
