/*
 * Sends text through the room's sendChat, with an empty recipient for public messages; a private
 * message without a recipient is therefore refused here.
 */
#include "januschat.h"

#include "janusroom.h"

namespace orvjanus {

Result JanusChat::setListener(IListener* listener)
{
    return r.setModuleListener(&JanusRoom::chatListener, listener);
}

Result JanusChat::sendPublicMessage(const String& text)
{
    return r.sendChat(text, UserId());
}

Result JanusChat::sendPrivateMessage(const String& text, const UserId& toUserId)
{
    if (toUserId.empty())
        return kErrInvalidArgument;
    return r.sendChat(text, toUserId);
}

}  // namespace orvjanus
