// The participant list of a room over Janus, as the room service holds it.
#pragma once

#include "orv/imusermanager.h"

namespace orvjanus {

class JanusRoom;

// Keeps no participants itself, so two calls in a row, such as a count followed by a page of
// users, may see different lists if the room changes in between.
class JanusUserManager : public kovi::orv::IMUserManager {
public:
    explicit JanusUserManager(JanusRoom& room) : r(room) {}

    kovi::orv::Result setListener(IListener* listener) override;
    kovi::orv::User getSelfUser() override;
    kovi::UserId getSelfUserId() override;
    kovi::orv::User getUser(const kovi::UserId& userId) override;
    kovi::orv::uint32 getUsersCount() override;
    kovi::orv::Result getUsers(kovi::orv::uint32 start, kovi::orv::uint32 count,
                               std::vector<kovi::orv::User>& users) override;
    kovi::orv::Result updateSelfUserData(const kovi::String& data) override;
    kovi::orv::Result renameUser(const kovi::UserId& userId, const kovi::String& name) override;

private:
    // A reference, not owned: the room must outlive this object, as each call goes through it.
    JanusRoom& r;
};

}  // namespace orvjanus
