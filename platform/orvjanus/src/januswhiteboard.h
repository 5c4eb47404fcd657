// Whiteboards of a room over Janus. The room service keeps every board, whether its
// owner shares it and its marks (pen strokes), enforces who may do what, and tells
// the others; this module keeps its participant's copy, made from the join reply and
// the service's events, answers the interface from it and draws the shown board in
// the program's board window (janusboardwindow.h).
#pragma once

#include "orv/imwhiteboardmodule.h"

#include "janusannotation.h"
#include "replies.h"

#include <QJsonObject>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orvjanus {

class JanusRoom;

// Guards the board state of every room object and every board window of the engine.
// Taken before a room object's own mutex, never after it.
std::mutex& boardsMutex();

class JanusWhiteboard : public kovi::orv::IMWhiteboardModule {
public:
    struct Mark {
        kovi::orv::AnnotationId id;
        kovi::UserId author;
        std::string text;
    };
    struct Board {
        kovi::orv::Whiteboard record;  // window unused
        bool shared = false;
        std::vector<Mark> marks;
    };

    explicit JanusWhiteboard(JanusRoom& room);

    kovi::orv::Result setListener(IListener* listener) override;
    kovi::orv::Result getBoards(std::vector<kovi::orv::Whiteboard>& boards) override;
    kovi::orv::Result queryBoards(std::vector<kovi::orv::Whiteboard>& boards) override;
    kovi::orv::Result openBoard(kovi::orv::Whiteboard* board) override;
    kovi::orv::Result showBoard(const kovi::orv::BoardId& boardId) override;
    kovi::orv::Result attachBoardWindow(kovi::orv::Whiteboard* board, int window) override;
    kovi::orv::Result closeBoard(const kovi::orv::BoardId& boardId) override;
    kovi::orv::Result removeBoard(const kovi::orv::BoardId& boardId) override;
    kovi::orv::IMAnnotaionInternal* getAnnotation() override { return &m_annotation; }

    // For the annotation object.
    kovi::orv::Result annotations(const kovi::orv::BoardId& boardId, std::vector<std::string>& texts);
    kovi::orv::Result refresh(const kovi::orv::BoardId& boardId);

    // For the room object, engine thread, without its mutex held. The boards of the
    // join reply, kept quietly; joined() tells the listener of them.
    void take(const QVector<RoomBoard>& boards);
    void joined();
    // The boards of a resume reply: the listener hears what changed meanwhile.
    void resumed(const QVector<RoomBoard>& boards);
    // Out of the room: nothing is kept.
    void reset();
    // A participant left: its boards are gone (the program puts them away itself).
    void memberLeft(const kovi::UserId& userId);
    // A board event of the room service; announce: the listeners are told.
    bool onEvent(const ControlFrame& f, bool announce);

    // For the board windows; boardsMutex() held. The board shown in the window, when
    // this room object shows one there.
    Board* shownIn(int window);
    // The pen input of the window's user on the shown board.
    kovi::orv::Result startStroke(Board& board, kovi::orv::uint32 color, int width, int x, int y,
                                  kovi::orv::AnnotationId* id);
    void extendStroke(Board& board, const kovi::orv::AnnotationId& id, int x, int y);
    void undo(Board& board);
    void clear(Board& board);
    void saved(kovi::orv::Result result, const std::string& path);

private:
    Board* find(const kovi::orv::BoardId& boardId);  // boardsMutex() held
    // Not open nor shown here any more (boardsMutex() held).
    void putAway(const kovi::orv::BoardId& boardId);
    void shownChanged(const kovi::orv::BoardId& boardId, bool shown);
    void redraw(const kovi::orv::BoardId& boardId);
    void tell(const QJsonObject& request);

    JanusRoom& r;
    JanusAnnotation m_annotation;
    bool m_joined = false;
    std::vector<Board> m_boards;  // in the order they were made
    std::set<kovi::orv::BoardId> m_open;
    kovi::orv::BoardId m_shown;
    std::map<kovi::orv::BoardId, int> m_windows;
};

}  // namespace orvjanus
