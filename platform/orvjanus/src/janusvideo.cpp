#include "janusvideo.h"

#include "janusroom.h"

namespace orvjanus {

Result JanusVideo::setListener(IListener* listener)
{
    return r.setModuleListener(&JanusRoom::videoListener, listener);
}

bool JanusVideo::isSelf(const UserId& userId)
{
    return r.isSelf(userId);
}

}  // namespace orvjanus
