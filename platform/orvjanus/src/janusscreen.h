// Screen sharing in a room over Janus: this computer's monitors and windows of the X
// display shared as a stream of the own feed, the others' shares watched through the
// room's subscription (see JanusMedia). Annotation over a share is not carried yet.
#pragma once

#include "orv/imscreen.h"

namespace orvjanus {

class JanusRoom;

class JanusScreen : public kovi::orv::IMScreen {
public:
    explicit JanusScreen(JanusRoom& room) : r(room) {}

    kovi::orv::Result setListener(IListener* listener) override;
    kovi::orv::Result getScreenWindows(std::vector<kovi::orv::ScreenWindow>& sources) override;
    kovi::String getWindowHandle(const kovi::orv::ScreenWindow& source) override;
    kovi::orv::Result publishLocalScreen(const kovi::orv::ScreenWindow& source) override;
    kovi::orv::Result unpublishLocalScreen() override;
    kovi::orv::Result subscribe(const kovi::DeviceId& deviceId) override;
    kovi::orv::Result unsubscribe(const kovi::DeviceId& deviceId) override;
    kovi::orv::Result attachRender(const kovi::DeviceId& deviceId, kovi::orv::VideoRenderTarget* target) override;
    kovi::orv::Result detachRender(kovi::orv::VideoRenderTarget* target) override;
    kovi::UserId getOwnerId(const kovi::DeviceId& deviceId) override;
    bool isSelf(const kovi::UserId& userId) override;
    bool isLocalScreen(const kovi::DeviceId* deviceId) override;
    kovi::orv::Result openLocalAnnotation(const kovi::DeviceId*) override { return kovi::orv::kErrNoStream; }
    kovi::orv::Result openRemoteAnnotation(const kovi::DeviceId*, kovi::orv::VideoRenderTarget*) override
    {
        return kovi::orv::kErrNoStream;
    }
    kovi::orv::Result closeAnnotation(const kovi::DeviceId*) override { return kovi::orv::kErrNoStream; }
    kovi::orv::Result moveAnnotationToolbar(int, int) override { return kovi::orv::kOk; }

private:
    JanusRoom& r;
};

}  // namespace orvjanus
