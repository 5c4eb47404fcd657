#include "januswhiteboard.h"

#include "janusroom.h"

namespace orvjanus {

Result JanusWhiteboard::setListener(IListener* listener)
{
    return r.setModuleListener(&JanusRoom::boardListener, listener);
}

}  // namespace orvjanus
