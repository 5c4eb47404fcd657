// Screen sharing in a room over Janus: not carried yet; nothing to share, no share
// of others to watch.
#pragma once

#include "orv/imscreen.h"

namespace orvjanus {

class JanusRoom;

class JanusScreen : public kovi::orv::IMScreen {
public:
    explicit JanusScreen(JanusRoom& room) : r(room) {}

    kovi::orv::Result setListener(IListener* listener) override;
    kovi::orv::Result getScreenWindows(std::vector<kovi::orv::ScreenWindow>& sources) override
    {
        sources.clear();
        return kovi::orv::kOk;
    }
    kovi::String getWindowHandle(const kovi::orv::ScreenWindow&) override { return kovi::String(); }
    kovi::orv::Result publishLocalScreen(const kovi::orv::ScreenWindow&) override { return kovi::orv::kErrNoDevice; }
    kovi::orv::Result unpublishLocalScreen() override { return kovi::orv::kErrNoDevice; }
    kovi::orv::Result subscribe(const kovi::DeviceId&) override { return kovi::orv::kErrNoStream; }
    kovi::orv::Result unsubscribe(const kovi::DeviceId&) override { return kovi::orv::kErrNoStream; }
    kovi::orv::Result attachRender(const kovi::DeviceId&, kovi::orv::VideoRenderTarget*) override
    {
        return kovi::orv::kErrNoStream;
    }
    kovi::orv::Result detachRender(kovi::orv::VideoRenderTarget*) override { return kovi::orv::kOk; }
    kovi::UserId getOwnerId(const kovi::DeviceId&) override { return kovi::UserId(); }
    bool isSelf(const kovi::UserId& userId) override;
    bool isLocalScreen(const kovi::DeviceId*) override { return false; }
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
