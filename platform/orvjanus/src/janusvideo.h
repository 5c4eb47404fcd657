// Cameras of a room over Janus: the own camera published as two picture sizes of the
// own feed, the others' cameras subscribed in the size each view asks for.
#pragma once

#include "orv/imvideo.h"

#include "januscameradevice.h"

namespace orvjanus {

class JanusRoom;

// Keeps no record of subscriptions, renders or the listener: its fields are the room it works for
// and the device it hands out, so whatever these calls must remember lives outside this class.
class JanusVideo : public kovi::orv::IMVideo {
public:
    // The room is kept by reference and must outlive this object. The device is built from the
    // same room, so both act for one participant.
    explicit JanusVideo(JanusRoom& room) : r(room), m_device(room) {}

    kovi::orv::Result setListener(IListener* listener) override;
    // Points at a member, so the caller must not delete it, and the pointer ends with this object.
    kovi::orv::ICameraDevice* getCameraDevice() override { return &m_device; }
    kovi::orv::Result publishLocalCamera() override;
    kovi::orv::Result unpublishLocalCamera() override;
    kovi::orv::Result subscribe(const kovi::DeviceId& deviceId, int level) override;
    kovi::orv::Result unsubscribe(const kovi::DeviceId& deviceId) override;
    kovi::orv::Result attachRender(const kovi::DeviceId& deviceId, kovi::orv::VideoRenderTarget* target) override;
    kovi::orv::Result detachRender(kovi::orv::VideoRenderTarget* target) override;
    kovi::orv::Result detachRenders(const kovi::DeviceId& deviceId) override;
    kovi::orv::Result setStreamLevel(const kovi::DeviceId& deviceId, int level) override;
    kovi::orv::Result setVideoBitrate(const kovi::DeviceId& deviceId, int minBitrate, int maxBitrate) override;
    bool isSelf(const kovi::UserId& userId) override;
    kovi::UserId getOwnerId(const kovi::DeviceId& deviceId) override;
    bool isCameraOpen(const kovi::DeviceId& deviceId) override;
    // The answer is false for every id, so callers cannot use it to tell cameras apart.
    bool isCameraBusy(const kovi::DeviceId&) override { return false; }
    kovi::orv::Result remoteOpenCamera(const kovi::orv::Camera& camera) override;
    kovi::orv::Result remoteCloseCamera(const kovi::orv::Camera& camera) override;
    kovi::orv::Result getPublishedCameraId(const kovi::DeviceId& deviceId, kovi::orv::Camera& camera) override;

private:
    JanusRoom& r;
    JanusCameraDevice m_device;
};

}  // namespace orvjanus
