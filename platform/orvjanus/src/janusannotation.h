// The marks (pen strokes) of the boards of a room over Janus, as the whiteboard
// module keeps them; its listener hears of the others' marks.
#pragma once

#include "orv/imwhiteboardmodule.h"

namespace orvjanus {

class JanusRoom;
class JanusWhiteboard;

class JanusAnnotation : public kovi::orv::IMAnnotaionInternal {
public:
    JanusAnnotation(JanusWhiteboard& boards, JanusRoom& room) : m_boards(boards), r(room) {}

    kovi::orv::Result setListener(IListener* listener) override;
    kovi::orv::Result getAnnotationList(const kovi::orv::BoardId& boardId, std::vector<std::string>& annotations) override;
    kovi::orv::Result refreshAnnotations(const kovi::orv::BoardId& boardId) override;

private:
    JanusWhiteboard& m_boards;
    JanusRoom& r;
};

}  // namespace orvjanus
