/*
 * Forwards each participant call to the room and returns its answer unchanged, so limits and
 * errors are decided there.
 */
#include "janususermanager.h"

#include "janusroom.h"

namespace orvjanus {

Result JanusUserManager::setListener(IListener* listener)
{
    // The member pointer tells the shared setter which of the room's listener slots to fill, here
    // the one for participant notices.
    return r.setModuleListener(&JanusRoom::userListener, listener);
}

User JanusUserManager::getSelfUser()
{
    return r.selfUser();
}

UserId JanusUserManager::getSelfUserId()
{
    return r.selfId();
}

User JanusUserManager::getUser(const UserId& userId)
{
    return r.user(userId);
}

uint32 JanusUserManager::getUsersCount()
{
    return r.usersCount();
}

Result JanusUserManager::getUsers(uint32 start, uint32 count, std::vector<User>& users)
{
    return r.users(start, count, users);
}

Result JanusUserManager::updateSelfUserData(const String& data)
{
    return r.updateSelfData(data);
}

Result JanusUserManager::renameUser(const UserId& userId, const String& name)
{
    return r.rename(userId, name);
}

}  // namespace orvjanus
