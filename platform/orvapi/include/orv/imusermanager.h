// The participants of a room.
#pragma once

#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

class IRoom;

class IMUserManager {
public:
    class IListener {
    public:
        virtual void onUserJoinNotify(const User& user) = 0;
        virtual void onUserLeaveNotify(const User& user) = 0;
        virtual void onUserUpdateNotify(const User& user) = 0;
        virtual void onUserStatusNotify(UserStatus status, const UserId& userId) = 0;
        virtual void onUserDataNotify(const String& data, const UserId& fromId) = 0;
        virtual ~IListener() = default;
    };

    // The module of the room object; it lives as long as the room object.
    static IMUserManager* getUserManager(IRoom* room);

    virtual Result setListener(IListener* listener) = 0;

    virtual User getSelfUser() = 0;
    virtual UserId getSelfUserId() = 0;
    // The participant's record; an empty record for an id that is not in the room.
    virtual User getUser(const UserId& userId) = 0;
    // Participants in the room, this one included; 0 while not joined.
    virtual uint32 getUsersCount() = 0;
    // Up to count participants from index start, in the order they joined.
    virtual Result getUsers(uint32 start, uint32 count, std::vector<User>& users) = 0;

    // The own user data; every other participant gets it by onUserDataNotify.
    virtual Result updateSelfUserData(const String& data) = 0;

    // Renames a participant: oneself always, anybody else only as host. Every
    // participant, the caller too, gets onUserUpdateNotify.
    virtual Result renameUser(const UserId& userId, const String& name) = 0;
    Result rename(const UserId& userId, const String& name) { return renameUser(userId, name); }

protected:
    virtual ~IMUserManager() = default;
};

}  // namespace orv
}  // namespace kovi
