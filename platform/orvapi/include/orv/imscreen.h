// Sharing a screen or a window with the room, and annotation over a share.
#pragma once

#include "orv/ivideorenderview.h"
#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

class IRoom;

class IMScreen {
public:
    class IListener {
    public:
        // The own share started (2) or stopped (1).
        virtual void onScreenStatusNotify(ScreenStatus status, const DeviceId& fromId) = 0;
        virtual void onScreenDataNotify(int level, const String& description, const DeviceId& fromId) = 0;
        // A share of the room started or ended; also one's own.
        virtual void onPublishScreenNotify(const ScreenWindow& screen) = 0;
        virtual void onUnpublishScreenNotify(const ScreenWindow& screen) = 0;
        virtual void onSubscribeScreenResult(Result result, const DeviceId& fromId) = 0;
        virtual void onUnsubscribeScreenResult(Result result, const DeviceId& fromId) = 0;
        virtual void onPublishScreenResult(Result result, const DeviceId& fromId) = 0;
        virtual void onUnpublishScreenResult(Result result, const DeviceId& fromId) = 0;
        virtual ~IListener() = default;
    };

    static IMScreen* getScreen(IRoom* room);

    virtual Result setListener(IListener* listener) = 0;

    // The monitors (kind 1), then the application windows (kind 2) of this computer.
    virtual Result getScreenWindows(std::vector<ScreenWindow>& sources) = 0;
    // The source's native handle as decimal text; empty when it has none.
    virtual String getWindowHandle(const ScreenWindow& source) = 0;

    // One share at a time; a second publish replaces the first. 0: the outcome
    // follows by onPublishScreenResult. Room options 12 and 13 apply.
    virtual Result publishLocalScreen(const ScreenWindow& source) = 0;
    virtual Result unpublishLocalScreen() = 0;
    virtual Result subscribe(const DeviceId& deviceId) = 0;
    virtual Result unsubscribe(const DeviceId& deviceId) = 0;
    virtual Result attachRender(const DeviceId& deviceId, VideoRenderTarget* target) = 0;
    virtual Result detachRender(VideoRenderTarget* target) = 0;

    virtual UserId getOwnerId(const DeviceId& deviceId) = 0;
    virtual bool isSelf(const UserId& userId) = 0;
    // True when the id names the own share.
    virtual bool isLocalScreen(const DeviceId* deviceId) = 0;

    virtual Result openLocalAnnotation(const DeviceId* deviceId) = 0;
    virtual Result openRemoteAnnotation(const DeviceId* deviceId, VideoRenderTarget* render) = 0;
    virtual Result closeAnnotation(const DeviceId* deviceId) = 0;
    virtual Result moveAnnotationToolbar(int x, int y) = 0;

protected:
    virtual ~IMScreen() = default;
};

}  // namespace orv
}  // namespace kovi
