/*
 * Hands requests about marks to the whiteboard module, which keeps them, while the listener is set
 * on the room; this object holds no marks of its own.
 */
#include "janusannotation.h"

#include "janusroom.h"
#include "januswhiteboard.h"

namespace orvjanus {

Result JanusAnnotation::setListener(IListener* listener)
{
    return r.setModuleListener(&JanusRoom::annotationListener, listener);
}

Result JanusAnnotation::getAnnotationList(const BoardId& boardId, std::vector<std::string>& annotations)
{
    return m_boards.annotations(boardId, annotations);
}

Result JanusAnnotation::refreshAnnotations(const BoardId& boardId)
{
    return m_boards.refresh(boardId);
}

}  // namespace orvjanus
