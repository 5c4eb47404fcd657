// Whiteboards of a room object: boards are the room's, shared by their owners.
#include "sim.h"

#include "roomrules.h"

namespace orvsim {

// The pointer leads into h.boards, so a push_back or erase there can leave it dangling; the
// callers below use it while they hold serverMutex().
Whiteboard* findBoard(Hub& h, const BoardId& id)
{
    for (Whiteboard& b : h.boards)
        if (b.id == id)
            return &b;
    return nullptr;
}

// The pointer is stored as given and null clears it. No joined meeting is needed; a released room
// refuses.
Result AnnotationImpl::setListener(IListener* l)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMAnnotaionInternal::setListener", {l ? "set" : "null"});
    r.annotationListener = l;
    return kOk;
}

// The list is emptied before the checks, so a refused call never leaves old texts in it. A known
// board without marks gives kOk and an empty list.
Result AnnotationImpl::getAnnotationList(const BoardId& boardId, std::vector<std::string>& annotations)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    annotations.clear();
    if (!r.joined())
        return kErrWrongState;
    Hub& h = r.hub();
    if (!findBoard(h, boardId))
        return kErrInvalidArgument;
    // find() rather than operator[], so that reading a board without marks adds no empty entry to
    // the hub.
    auto it = h.annotations.find(boardId);
    if (it != h.annotations.end())
        for (const BoardMark& mark : it->second)
            annotations.push_back(mark.text);
    return kOk;
}

Result AnnotationImpl::refreshAnnotations(const BoardId& boardId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    // Recorded before the joined() check, so a call made outside a meeting is in the record too.
    r.record("IMAnnotaionInternal::refreshAnnotations", {boardId});
    if (!r.joined())
        return kErrWrongState;
    return findBoard(r.hub(), boardId) ? kOk : kErrInvalidArgument;
}

// Sets the pointer that the notices to other rooms reach through &RoomImpl::boardListener.
Result WhiteboardImpl::setListener(IListener* l)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMWhiteboardModule::setListener", {l ? "set" : "null"});
    r.boardListener = l;
    return kOk;
}

Result WhiteboardImpl::getBoards(std::vector<Whiteboard>& boards)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    boards.clear();
    if (!r.joined())
        return kErrWrongState;
    boards = r.hub().boards;
    return kOk;
}

// Gives the same list as getBoards, but passes through openRequest first; a non-zero Result from
// it is returned unchanged and the list stays empty.
Result WhiteboardImpl::queryBoards(std::vector<Whiteboard>& boards)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    boards.clear();
    if (Result s = r.openRequest("IMWhiteboardModule::queryBoards"))
        return s;
    boards = r.hub().boards;
    return kOk;
}

// An id the hub already has is only marked open for this room: the other fields of the passed
// board are ignored and nobody is notified. An unknown id creates the board in the hub and tells
// the audience.
Result WhiteboardImpl::openBoard(Whiteboard* board)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openRequest("IMWhiteboardModule::openBoard", {board ? board->id : "null"}))
        return s;
    if (!board || board->id.empty())
        return kErrInvalidArgument;
    Hub& h = r.hub();
    if (findBoard(h, board->id)) {
        r.openBoards.insert(board->id);
        return kOk;
    }
    if (Result refused = orvrules::board_open_refusal(board->owner, r.self.userId))
        return refused;  // nobody makes boards in another's name
    // Filled in on the caller's own struct before it is copied, so the caller, the hub and the
    // notice all carry the same owner.
    if (board->owner.empty())
        board->owner = r.self.userId;
    h.boards.push_back(*board);
    r.openBoards.insert(board->id);
    // The lambdas capture this copy by value and so depend neither on the caller's struct nor on
    // an element of h.boards.
    const Whiteboard made = *board;
    for (RoomImpl* other : meeting::audience(h, r.self.userId))
        notify(other, &RoomImpl::boardListener,
               [made](IMWhiteboardModule::IListener* l) { l->onCreateBoardNotify(made); });
    return kOk;
}

Result WhiteboardImpl::showBoard(const BoardId& boardId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (Result s = r.openRequest("IMWhiteboardModule::showBoard", {boardId}))
        return s;
    Hub& h = r.hub();
    Whiteboard* b = findBoard(h, boardId);
    if (!b)
        return kErrInvalidArgument;
    // Copied before the overwrite, because the hide below needs the old id. With "a" shown,
    // showBoard("b") reports a hidden, then b shown; a second showBoard("b") reports only b shown
    // again.
    const BoardId before = r.shownBoard;
    r.shownBoard = boardId;
    if (!before.empty() && before != boardId)
        boardShownChanged(r, before, false);
    boardShownChanged(r, boardId, true);
    // The owner test comes first, so a show by someone else never marks the board as shared.
    // insert().second is true only when the id was absent, so repeated shows send one notice until
    // closeBoard or removeBoard takes the id out.
    if (orvrules::owns_board(b->owner, r.self.userId) && h.sharedBoards.insert(boardId).second) {
        const Whiteboard shared = *b;
        for (RoomImpl* other : meeting::audience(h, r.self.userId))
            notify(other, &RoomImpl::boardListener,
                   [shared](IMWhiteboardModule::IListener* l) { l->onShareBoardNotify(shared); });
    }
    return kOk;
}

// Works without a joined meeting and does not look the board up in the hub, so a window can be
// attached before the board is opened or shown.
Result WhiteboardImpl::attachBoardWindow(Whiteboard* board, int window)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMWhiteboardModule::attachBoardWindow", {board ? board->id : "null", std::to_string(window)});
    if (!board || board->id.empty())
        return kErrInvalidArgument;
    const auto old = r.boardWindows.find(board->id);
    // The hide is reported while boardWindows still holds the old window, and the show once it
    // holds the new one. Moving a shown board from window 3 to 5 gives hide, store 5, show;
    // attaching 5 again gives only the show.
    if (old != r.boardWindows.end() && old->second != window && r.shownBoard == board->id)
        boardShownChanged(r, board->id, false);
    r.boardWindows[board->id] = window;
    if (r.shownBoard == board->id)
        boardShownChanged(r, board->id, true);
    return kOk;
}

// Undoes this room's view and, for the owner, the sharing; the board stays in h.boards and can be
// opened again. An unknown id also returns kOk.
Result WhiteboardImpl::closeBoard(const BoardId& boardId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMWhiteboardModule::closeBoard", {boardId});
    r.openBoards.erase(boardId);
    if (r.shownBoard == boardId) {
        // Called before shownBoard is cleared, so the id is still set during the call.
        boardShownChanged(r, boardId, false);
        r.shownBoard.clear();
    }
    if (!r.joined())
        return kOk;
    Hub& h = r.hub();
    Whiteboard* b = findBoard(h, boardId);
    // erase() returns 0 for a board that was not shared, so closing it twice sends one notice.
    if (b && orvrules::owns_board(b->owner, r.self.userId) && h.sharedBoards.erase(boardId))
        for (RoomImpl* other : meeting::audience(h, r.self.userId))
            notify(other, &RoomImpl::boardListener,
                   [boardId](IMWhiteboardModule::IListener* l) { l->onCloseBoardNotify(boardId); });
    return kOk;
}

// The room's own state for the id is dropped whoever calls, but the hub's board goes only when the
// caller owns it. Anyone else gets kOk and the board remains for the others.
Result WhiteboardImpl::removeBoard(const BoardId& boardId)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    if (r.released)
        return kErrWrongState;
    r.record("IMWhiteboardModule::removeBoard", {boardId});
    r.openBoards.erase(boardId);
    if (r.shownBoard == boardId) {
        boardShownChanged(r, boardId, false);
        r.shownBoard.clear();
    }
    // Erased after the hide above, which still finds the window entry in place.
    r.boardWindows.erase(boardId);
    if (!r.joined())
        return kOk;
    Hub& h = r.hub();
    for (auto it = h.boards.begin(); it != h.boards.end(); ++it) {
        if (it->id != boardId || !orvrules::owns_board(it->owner, r.self.userId))
            continue;
        h.boards.erase(it);
        // The share mark and the marks go with the board. Were the id left in sharedBoards, a new
        // board with the same id would be shown without a share notice.
        h.sharedBoards.erase(boardId);
        h.annotations.erase(boardId);
        for (RoomImpl* other : meeting::audience(h, r.self.userId))
            notify(other, &RoomImpl::boardListener,
                   [boardId](IMWhiteboardModule::IListener* l) { l->onRemoveBoardNotify(boardId); });
        // The erase has invalidated it, so the loop must not advance.
        break;
    }
    return kOk;
}

// Points at the room's own member, so the caller must not delete it.
IMAnnotaionInternal* WhiteboardImpl::getAnnotation()
{
    return &r.annotation;
}

}  // namespace orvsim
