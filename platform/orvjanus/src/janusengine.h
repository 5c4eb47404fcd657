// The engine over Janus: init greets the room service with the token.
#pragma once

#include "orv/iorvengine.h"

#include <QString>

#include <mutex>

namespace orvjanus {

class ControlChannel;

class JanusEngine : public kovi::orv::IORVEngine {
public:
    static JanusEngine& instance();

    kovi::orv::Result setOption(int id, const void* value) override;
    kovi::orv::Result init(IListener* listener, const kovi::String& serverUrl, const kovi::String& token) override;
    kovi::orv::Result uninit() override;
    kovi::orv::Result release() override;

    // The room service and the token of the last init.
    QString serverUrl() const;
    QString token() const;

    static kovi::orv::Result setLogParams(const kovi::String& level, const kovi::String& file);

private:
    JanusEngine() = default;
    void finishInit(std::uint64_t attempt, kovi::orv::Result result);

    mutable std::mutex m_mutex;
    std::mutex m_callMutex;
    IListener* m_listener = nullptr;
    std::uint64_t m_attempt = 0;  // counts inits; uninit and release move it on
    bool m_active = false;
    QString m_url;
    QString m_token;
    ControlChannel* m_greeting = nullptr;  // engine thread
};

}  // namespace orvjanus
