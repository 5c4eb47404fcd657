// Text messages of a room.
#pragma once

#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

class IRoom;

class IMChat {
public:
    class IListener {
    public:
        virtual void onPublicMessage(const Message& message) = 0;
        virtual void onPrivateMessage(const Message& message) = 0;
        virtual ~IListener() = default;
    };

    static IMChat* getChat(IRoom* room);

    virtual Result setListener(IListener* listener) = 0;
    // To every other participant; the sender does not get its own message back.
    virtual Result sendPublicMessage(const String& text) = 0;
    virtual Result sendPrivateMessage(const String& text, const UserId& toUserId) = 0;

protected:
    virtual ~IMChat() = default;
};

}  // namespace orv
}  // namespace kovi
