// Text messages of a room over Janus's text room.
#pragma once

#include "orv/imchat.h"

namespace orvjanus {

class JanusRoom;

class JanusChat : public kovi::orv::IMChat {
public:
    explicit JanusChat(JanusRoom& room) : r(room) {}

    kovi::orv::Result setListener(IListener* listener) override;
    kovi::orv::Result sendPublicMessage(const kovi::String& text) override;
    kovi::orv::Result sendPrivateMessage(const kovi::String& text, const kovi::UserId& toUserId) override;

private:
    JanusRoom& r;
};

}  // namespace orvjanus
