// Cameras of a room: publishing the own camera, subscribing to others', rendering.
#pragma once

#include "orv/icameradevice.h"
#include "orv/ivideorenderview.h"
#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

class IRoom;

class IMVideo {
public:
    class IListener {
    public:
        // A local camera started (2) or stopped (1).
        virtual void onCameraStatusNotify(CameraStatus status, const DeviceId& fromId) = 0;
        virtual void onCameraDataNotify(int level, const String& description, const DeviceId& fromId) = 0;
        // A camera of the room was published or unpublished; also one's own.
        virtual void onPublishCameraNotify(const Camera& camera) = 0;
        virtual void onUnpublishCameraNotify(const Camera& camera) = 0;
        virtual void onSubscribeResult(Result result, const DeviceId& fromId) = 0;
        virtual void onUnsubscribeResult(Result result, const DeviceId& fromId) = 0;
        virtual void onPublishLocalResult(Result result, const DeviceId& fromId) = 0;
        virtual void onUnpublishLocalResult(Result result, const DeviceId& fromId) = 0;
        virtual ~IListener() = default;
    };

    static IMVideo* getVideo(IRoom* room);

    virtual Result setListener(IListener* listener) = 0;
    virtual ICameraDevice* getCameraDevice() = 0;

    // The default local camera; 0: the outcome follows by onPublishLocalResult.
    virtual Result publishLocalCamera() = 0;
    virtual Result unpublishLocalCamera() = 0;

    // level: 1 low, 2 mid, 4 high. 0: the outcome follows by onSubscribeResult.
    virtual Result subscribe(const DeviceId& deviceId, int level) = 0;
    virtual Result unsubscribe(const DeviceId& deviceId) = 0;

    // 0: the stream renders into the target (own cameras while published, other
    // streams while subscribed). A target shows one stream at a time.
    virtual Result attachRender(const DeviceId& deviceId, VideoRenderTarget* target) = 0;
    virtual Result detachRender(VideoRenderTarget* target) = 0;
    virtual Result detachRenders(const DeviceId& deviceId) = 0;

    virtual Result setStreamLevel(const DeviceId& deviceId, int level) = 0;
    virtual Result setVideoBitrate(const DeviceId& deviceId, int minBitrate, int maxBitrate) = 0;  // bit/s

    virtual bool isSelf(const UserId& userId) = 0;
    // The participant a device belongs to; empty when unknown.
    virtual UserId getOwnerId(const DeviceId& deviceId) = 0;
    virtual bool isCameraOpen(const DeviceId& deviceId) = 0;  // published by this client
    virtual bool isCameraBusy(const DeviceId& deviceId) = 0;  // held by another program

    // Another participant's camera; the host only. The outcome shows as that
    // participant's publish or unpublish notice.
    virtual Result remoteOpenCamera(const Camera& camera) = 0;
    virtual Result remoteCloseCamera(const Camera& camera) = 0;

    // Fills camera with the record of the camera that is published (or, when none
    // is, that deviceId names, else the default camera).
    virtual Result getPublishedCameraId(const DeviceId& deviceId, Camera& camera) = 0;

protected:
    virtual ~IMVideo() = default;
};

}  // namespace orv
}  // namespace kovi
