// Board windows: the program's canvases, the pictures of the boards shown in them and
// the pen strokes their users draw, kept as annotations of the board.
#include "sim.h"

#include "boardmarks.h"
#include "boardpicture.h"
#include "roomrules.h"

#include <QImage>

#include <algorithm>

namespace orvsim {

namespace {

// Drawing and pointer input both go by the board's own width and height, so a point lands where
// the picture shows it.
QSize boardSize(const Whiteboard& b)
{
    return boardmarks::board_size(b.width, b.height);
}

// A point of the pointer kept on the board.
QPoint onBoard(const Whiteboard& b, int x, int y)
{
    return boardmarks::on_board(boardSize(b), x, y);
}

// Only the texts of the marks reach the drawing, in list order; ids and authors play no part. It
// works on what it is given and needs no lock, which lets the engine thread call it after
// releasing serverMutex().
QImage drawBoard(const Whiteboard& board, const std::vector<BoardMark>& marks)
{
    std::vector<std::string> texts;
    texts.reserve(marks.size());
    for (const BoardMark& mark : marks)
        texts.push_back(mark.text);
    return boardmarks::draw_board(board.width, board.height, board.color, texts);
}

// Null for an unknown window. The pointer is to be used only while serverMutex() is held, since
// windowDestroy() may erase the canvas as soon as it is free.
BoardCanvas* canvasOf(int window)
{
    auto it = server().canvases.find(window);
    return it == server().canvases.end() ? nullptr : &it->second;
}

// The room object whose shown board is drawn in the window.
RoomImpl* viewerOf(int window)
{
    for (const std::unique_ptr<RoomImpl>& r : server().rooms) {
        // A room object that was released, has not joined or shows no board cannot be the viewer,
        // even if it still has the window in its list.
        if (r->released || !r->joined() || r->shownBoard.empty())
            continue;
        auto it = r->boardWindows.find(r->shownBoard);
        if (it != r->boardWindows.end() && it->second == window)
            return r.get();
    }
    return nullptr;
}

// Draws the window's board on the engine thread, once however many changes came
// before the drawing runs.
void queueDraw(int window)
{
    // The caller holds serverMutex(); the posted drawing takes it again by itself, later.
    BoardCanvas* c = canvasOf(window);
    if (!c || c->drawQueued)
        return;
    c->drawQueued = true;
    // Posted under the canvas's owner number, so that windowDestroy() can cancel it. Only the
    // window number is captured, and everything else is looked up when the drawing runs.
    Dispatcher::instance().post(c->owner, 0, 0, [window] {
        IBoardCanvas* sink = nullptr;
        Whiteboard board;
        std::vector<BoardMark> marks;
        uint32 sequence = 0;
        {
            std::lock_guard<std::mutex> lock(serverMutex());
            BoardCanvas* c = canvasOf(window);
            if (!c)
                return;
            // Cleared before the board is read. A change that comes while the picture is being
            // drawn therefore queues another drawing and is not lost.
            c->drawQueued = false;
            RoomImpl* r = viewerOf(window);
            Whiteboard* b = r ? findBoard(r->hub(), r->shownBoard) : nullptr;
            if (!b)
                return;
            // Board and marks are copied, so that drawing and the call to the canvas happen
            // without the lock.
            board = *b;
            auto it = r->hub().annotations.find(board.id);
            if (it != r->hub().annotations.end())
                marks = it->second;
            sink = c->canvas;
            // Counts only the drawings that found a board, so a canvas gets rising numbers without
            // gaps from those that gave up above.
            sequence = ++c->sequence;
        }
        const QImage img = drawBoard(board, marks);
        BoardPicture pic;
        pic.boardId = board.id;
        pic.name = board.name;
        pic.width = img.width();
        pic.height = img.height();
        pic.stride = int(img.bytesPerLine());
        pic.sequence = sequence;
        // Points into img, which ends with this job, so the data is valid only during the call to
        // onBoardPicture().
        pic.data = img.constBits();
        sink->onBoardPicture(pic);
    });
}

void tellHidden(int window, const BoardId& boardId)
{
    BoardCanvas* c = canvasOf(window);
    if (!c)
        return;
    // The canvas is taken now and not when the job runs. The job has the canvas's owner number, so
    // cancelling that owner covers it too.
    IBoardCanvas* sink = c->canvas;
    Dispatcher::instance().post(c->owner, 0, 0, [sink, boardId] { sink->onBoardHidden(boardId); });
}

// The annotation listeners of the meeting but one.
template <class F>
void tellOthers(Hub& hub, RoomImpl* from, F call)
{
    for (RoomImpl* r : meeting::audience(hub))
        if (r != from)
            notify(r, &RoomImpl::annotationListener, call);
}

// The result points into the board's list of marks. Adding or erasing a mark may move the
// elements, so it must not be kept across such a change.
BoardMark* findMark(Hub& hub, const BoardId& boardId, const AnnotationId& id)
{
    auto it = hub.annotations.find(boardId);
    if (it == hub.annotations.end())
        return nullptr;
    for (BoardMark& m : it->second)
        if (m.id == id)
            return &m;
    return nullptr;
}

// Input of a window: the viewer and its shown board, or a refusal.
Result inputTarget(int window, BoardCanvas*& c, RoomImpl*& r)
{
    // An unknown window is an invalid argument, while a known one without a shown board is a wrong
    // state. After kOk both pointers are set and findBoard() finds the shown board, so callers use
    // its result unchecked as long as they keep the lock.
    c = canvasOf(window);
    r = c ? viewerOf(window) : nullptr;
    if (!c)
        return kErrInvalidArgument;
    if (!r || !findBoard(r->hub(), r->shownBoard))
        return kErrWrongState;
    return kOk;
}

// Shared by move and release: both add the point, and a release also ends the stroke. The
// listeners get the whole text of the stroke and not just the new point.
Result extendStroke(int window, int x, int y, bool end)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    BoardCanvas* c;
    RoomImpl* r;
    if (Result s = inputTarget(window, c, r))
        return s;
    // A release without an open stroke is harmless and succeeds; a move without one is refused.
    if (c->stroke.empty())
        return end ? kOk : kErrWrongState;
    Hub& h = r->hub();
    // If the window has changed to another board since the press, the stroke counts as gone and
    // gets no more points.
    BoardMark* m = c->strokeBoard == r->shownBoard ? findMark(h, c->strokeBoard, c->stroke) : nullptr;
    // Both are copied before the stroke is cleared, because the update below still needs the id on
    // a release.
    const BoardId boardId = c->strokeBoard;
    const AnnotationId id = c->stroke;
    if (end)
        c->stroke.clear();
    if (!m)
        return kOk;  // taken back meanwhile
    const QPoint at = onBoard(*findBoard(h, boardId), x, y);
    boardmarks::append_point(m->text, at.x(), at.y());
    const std::string text = m->text;
    tellOthers(h, r, [boardId, id, text](IMAnnotaionInternal::IListener* l) {
        l->onAnnotationUpdateNotifiyStr(boardId, id, text);
    });
    redrawBoard(h, boardId);
    return kOk;
}

}  // namespace

void redrawBoard(Hub& hub, const BoardId& boardId)
{
    // Takes in the room object that made the change too, unlike tellOthers(), so its own window
    // shows the stroke.
    for (RoomImpl* r : meeting::audience(hub)) {
        if (r->shownBoard != boardId)
            continue;
        auto it = r->boardWindows.find(boardId);
        if (it != r->boardWindows.end())
            queueDraw(it->second);
    }
}

// The caller holds serverMutex(). The mark comes by value, so a missing id can be filled in: with
// nextMark at 7 it becomes "m7" and the counter goes to 8. A mark that has an id keeps it.
void addMark(Hub& hub, const BoardId& boardId, BoardMark mark, RoomImpl* from)
{
    if (mark.id.empty())
        mark.id = "m" + std::to_string(hub.nextMark++);
    hub.annotations[boardId].push_back(mark);
    const std::string text = mark.text;
    tellOthers(hub, from, [boardId, text](IMAnnotaionInternal::IListener* l) {
        l->onAnnotationAddNotifiyStr(boardId, text);
    });
    redrawBoard(hub, boardId);
}

// Called when a room object shows, attaches, closes or removes a board.
void boardShownChanged(RoomImpl& r, const BoardId& boardId, bool shown)
{
    // A board that this room object has not attached to a window needs no drawing.
    auto it = r.boardWindows.find(boardId);
    if (it == r.boardWindows.end())
        return;
    if (shown)
        queueDraw(it->second);
    else
        tellHidden(it->second, boardId);
}

// The board windows' entry points (BoardWindow, iboardwindow.h).
namespace {

int windowCreate(IBoardCanvas* canvas)
{
    // Zero is the answer to a missing canvas and creates nothing.
    if (!canvas)
        return 0;
    std::lock_guard<std::mutex> lock(serverMutex());
    const int window = server().nextCanvas++;
    BoardCanvas& c = server().canvases[window];
    c.canvas = canvas;
    // The number ties the canvas's queued jobs together, apart from those of other windows.
    c.owner = Dispatcher::instance().newId();
    return window;
}

void windowDestroy(int window)
{
    // The owner is copied out and cancelled after the lock has ended. The queued drawing takes
    // serverMutex() itself, so a cancel that waited for it under the lock would never return.
    std::uint64_t owner = 0;
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        auto it = server().canvases.find(window);
        if (it == server().canvases.end())
            return;
        owner = it->second.owner;
        server().canvases.erase(it);
    }
    Dispatcher::instance().cancelOwner(owner);
}

// A width outside 1 to 64 is refused and leaves the pen as it was. The pen is read at the press,
// so a stroke already begun keeps its colour and width.
Result windowSetPen(int window, uint32 color, int width)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    BoardCanvas* c = canvasOf(window);
    if (!c || width < 1 || width > 64)
        return kErrInvalidArgument;
    c->penColor = color;
    c->penWidth = width;
    return kOk;
}

// Starts a mark of one point. The id is given here and not in addMark(), because the canvas has to
// remember it: extendStroke() finds the mark again by strokeBoard and stroke.
Result windowPress(int window, int x, int y)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    BoardCanvas* c;
    RoomImpl* r;
    if (Result s = inputTarget(window, c, r))
        return s;
    Hub& h = r->hub();
    const QPoint at = onBoard(*findBoard(h, r->shownBoard), x, y);
    BoardMark mark;
    mark.id = "m" + std::to_string(h.nextMark++);
    mark.author = r->self.userId;
    mark.text = boardmarks::stroke_text(c->penColor, c->penWidth, at.x(), at.y());
    c->stroke = mark.id;
    c->strokeBoard = r->shownBoard;
    addMark(h, r->shownBoard, mark, r);
    return kOk;
}

Result windowMove(int window, int x, int y)
{
    return extendStroke(window, x, y, false);
}

Result windowRelease(int window, int x, int y)
{
    return extendStroke(window, x, y, true);
}

Result windowUndo(int window)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    BoardCanvas* c;
    RoomImpl* r;
    if (Result s = inputTarget(window, c, r))
        return s;
    Hub& h = r->hub();
    const BoardId boardId = r->shownBoard;
    std::vector<BoardMark>& marks = h.annotations[boardId];
    // Goes from the newest mark to the oldest and removes the first one that this user may change.
    // If there is none, nothing is sent and the call still succeeds.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        if (!orvrules::may_change_mark(it->author, r->self.userId))
            continue;
        const AnnotationId id = it->id;
        // Taking back a stroke that is still being drawn ends it, so further moves are refused
        // until the next press.
        if (c->stroke == id)
            c->stroke.clear();
        // A reverse iterator's base lies one element behind it. With three marks and "it" on the
        // last, next(it).base() is begin + 2, that same mark. The id was copied before, as the
        // erase destroys it.
        marks.erase(std::next(it).base());
        tellOthers(h, r, [boardId, id](IMAnnotaionInternal::IListener* l) { l->onAnnotationDelNotifiy(boardId, id); });
        redrawBoard(h, boardId);
        return kOk;
    }
    return kOk;
}

Result windowClear(int window)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    BoardCanvas* c;
    RoomImpl* r;
    if (Result s = inputTarget(window, c, r))
        return s;
    Hub& h = r->hub();
    const BoardId boardId = r->shownBoard;
    // Copied because the listener calls are handed values and not references into the room object.
    const UserId me = r->self.userId;
    const std::string owner = findBoard(h, boardId)->owner;
    std::vector<BoardMark>& marks = h.annotations[boardId];
    // clear_takes() decides for each mark from the board's owner, the user and the mark's author,
    // so marks of others can remain. The listeners are told who cleared, even when nothing was
    // removed.
    marks.erase(std::remove_if(marks.begin(), marks.end(),
                               [&](const BoardMark& m) { return orvrules::clear_takes(owner, me, m.author); }),
                marks.end());
    c->stroke.clear();
    tellOthers(h, r, [boardId, me](IMAnnotaionInternal::IListener* l) { l->onAnnotaionClearNotfiy(boardId, me); });
    redrawBoard(h, boardId);
    return kOk;
}

Result windowSave(int window, const std::string& folder)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    BoardCanvas* c;
    RoomImpl* r;
    if (Result s = inputTarget(window, c, r))
        return s;
    if (folder.empty())
        return kErrInvalidArgument;
    Hub& h = r->hub();
    // Board and marks are copies, as they stood at the call, so later strokes do not get into the
    // saved picture. kOk means only that the saving was queued; the outcome and the path come
    // through onSaveBmpNotify().
    const Whiteboard board = *findBoard(h, r->shownBoard);
    const std::vector<BoardMark> marks = h.annotations[board.id];
    // Drawn and written on the engine thread; the name is the engine's own, never
    // the board's (a remote participant chooses that).
    later(r, 0, [r, board, marks, folder] {
        std::string path;
        const Result result = boardmarks::save_board_picture(drawBoard(board, marks), folder, &path);
        notify(r, &RoomImpl::boardListener,
               [result, path](IMWhiteboardModule::IListener* l) { l->onSaveBmpNotify(result, path); });
    });
    return kOk;
}

}  // namespace

const BoardWindowBackend& boardWindowBackend()
{
    // Filled by position, so the order here must be that of the fields in BoardWindowBackend.
    static const BoardWindowBackend table{windowCreate, windowDestroy, windowSetPen, windowPress, windowMove,
                                          windowRelease, windowUndo,   windowClear,   windowSave};
    return table;
}

}  // namespace orvsim
