#include "janusaudio.h"

#include "janusroom.h"

namespace orvjanus {

Result JanusAudio::setListener(IListener* listener)
{
    return r.setModuleListener(&JanusRoom::audioListener, listener);
}

bool JanusAudio::isSelf(const UserId& userId)
{
    return r.isSelf(userId);
}

}  // namespace orvjanus
