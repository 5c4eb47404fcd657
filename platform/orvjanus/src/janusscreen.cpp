#include "janusscreen.h"

#include "janusroom.h"

namespace orvjanus {

Result JanusScreen::setListener(IListener* listener)
{
    return r.setModuleListener(&JanusRoom::screenListener, listener);
}

bool JanusScreen::isSelf(const UserId& userId)
{
    return r.isSelf(userId);
}

}  // namespace orvjanus
