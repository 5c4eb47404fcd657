// Whiteboards of a room over Janus: not carried yet; the room has no boards and
// none can be opened.
#pragma once

#include "orv/imwhiteboardmodule.h"

#include "janusannotation.h"

namespace orvjanus {

class JanusRoom;

class JanusWhiteboard : public kovi::orv::IMWhiteboardModule {
public:
    explicit JanusWhiteboard(JanusRoom& room) : r(room) {}

    kovi::orv::Result setListener(IListener* listener) override;
    kovi::orv::Result getBoards(std::vector<kovi::orv::Whiteboard>& boards) override
    {
        boards.clear();
        return kovi::orv::kOk;
    }
    kovi::orv::Result queryBoards(std::vector<kovi::orv::Whiteboard>& boards) override { return getBoards(boards); }
    kovi::orv::Result openBoard(kovi::orv::Whiteboard*) override { return kovi::orv::kErrNotPermitted; }
    kovi::orv::Result showBoard(const kovi::orv::BoardId&) override { return kovi::orv::kErrNotPermitted; }
    kovi::orv::Result attachBoardWindow(kovi::orv::Whiteboard*, int) override { return kovi::orv::kErrNotPermitted; }
    kovi::orv::Result closeBoard(const kovi::orv::BoardId&) override { return kovi::orv::kErrNotPermitted; }
    kovi::orv::Result removeBoard(const kovi::orv::BoardId&) override { return kovi::orv::kErrNotPermitted; }
    kovi::orv::IMAnnotaionInternal* getAnnotation() override { return &m_annotation; }

private:
    JanusRoom& r;
    JanusAnnotation m_annotation;
};

}  // namespace orvjanus
