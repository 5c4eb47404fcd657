// Screen sharing in a room over Janus: this computer's monitors and windows of the X
// display shared as a stream of the own feed, the others' shares watched through the
// room's subscription (see JanusMedia). The annotation over the own share is drawn into
// its pictures (see JanusShareAnnotation).
#pragma once

#include "orv/imscreen.h"

#include <cstdint>

namespace orvjanus {

class JanusRoom;

class JanusScreen : public kovi::orv::IMScreen {
public:
    explicit JanusScreen(JanusRoom& room);
    ~JanusScreen() override;
    JanusScreen(const JanusScreen&) = delete;
    JanusScreen& operator=(const JanusScreen&) = delete;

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
    kovi::orv::Result openLocalAnnotation(const kovi::DeviceId* deviceId) override;
    kovi::orv::Result openRemoteAnnotation(const kovi::DeviceId* deviceId, kovi::orv::VideoRenderTarget* render) override;
    kovi::orv::Result closeAnnotation(const kovi::DeviceId* deviceId) override;
    kovi::orv::Result moveAnnotationToolbar(int x, int y) override;

private:
    JanusRoom& r;
    const std::uint64_t m_annotation;  // this room object's key in JanusShareAnnotation
};

}  // namespace orvjanus
