/*
 * Keeps the board windows and turns input on them into strokes of the whiteboard module that shows
 * a board there. Input runs under boardsMutex(). A queued draw copies the board under that lock,
 * draws without it and hands the picture to the canvas on the engine thread. Where both locks are
 * held, canvasCallMutex() is taken before boardsMutex(); the other order could deadlock.
 */
#include "janusboardwindow.h"

#include "enginethread.h"
#include "januswhiteboard.h"

#include "boardpicture.h"

#include <map>
#include <mutex>
#include <vector>

namespace orvjanus {

using namespace kovi::orv;

namespace {

// One window's state, guarded by boardsMutex() like the table it is in. The canvas is the caller's
// and is not deleted here.
struct Canvas {
    IBoardCanvas* canvas = nullptr;
    uint32 penColor = 0xff2020e0;
    int penWidth = 3;
    AnnotationId stroke;  // the stroke being drawn, empty when none
    BoardId strokeBoard;
    bool drawQueued = false;
    uint32 sequence = 0;
};

// Guarded by boardsMutex().
struct Windows {
    std::map<int, Canvas> canvases;
    int next = kFirstBoardWindow;
    std::vector<JanusWhiteboard*> boards;
};

Windows& windows()
{
    static Windows* w = new Windows;
    return *w;
}

// Held while a canvas is called, so that destroy can wait for a call in progress.
std::mutex& canvasCallMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

// Needs boardsMutex() held; the pointer is good until the window is erased, whatever other windows
// come and go.
Canvas* canvasOf(int window)
{
    auto it = windows().canvases.find(window);
    return it == windows().canvases.end() ? nullptr : &it->second;
}

// The board shown in the window and the module that shows it.
JanusWhiteboard::Board* shownIn(int window, JanusWhiteboard** viewer)
{
    // The first registered module with a board in this window wins; *viewer is left as it was when
    // there is none.
    for (JanusWhiteboard* w : windows().boards)
        if (JanusWhiteboard::Board* b = w->shownIn(window)) {
            *viewer = w;
            return b;
        }
    return nullptr;
}

// Runs work(canvas, viewer, board) for input on a window under boardsMutex(): its
// canvas, the module that shows a board there and that board; else the refusal.
template <typename F>
Result onInput(int window, F work)
{
    // Held until work returns, which keeps the canvas and board pointers usable; work must not
    // take this mutex again.
    std::lock_guard<std::mutex> lock(boardsMutex());
    Canvas* c = canvasOf(window);
    if (!c)
        return kErrInvalidArgument;
    JanusWhiteboard* viewer = nullptr;
    JanusWhiteboard::Board* board = shownIn(window, &viewer);
    if (!board)
        return kErrWrongState;
    return work(*c, *viewer, *board);
}

int windowCreate(IBoardCanvas* canvas)
{
    if (!canvas)
        return 0;
    std::lock_guard<std::mutex> lock(boardsMutex());
    // Handles are not used twice: the first is 1048576, the next 1048577 even if the first is
    // destroyed by then. 0 is left to mean failure.
    const int window = windows().next++;
    windows().canvases[window].canvas = canvas;
    return window;
}

void windowDestroy(int window)
{
    {
        // Erased first, so that tasks running later find no canvas. This lock ends before
        // canvasCallMutex() is taken, because the draw task takes them the other way round. On the
        // engine thread there is no wait, as the caller may be inside a canvas call itself.
        std::lock_guard<std::mutex> lock(boardsMutex());
        windows().canvases.erase(window);
    }
    // A picture being handed to the canvas is handed over first.
    if (!EngineThread::instance().onThread())
        std::lock_guard<std::mutex> calling(canvasCallMutex());
}

Result windowSetPen(int window, uint32 color, int width)
{
    std::lock_guard<std::mutex> lock(boardsMutex());
    Canvas* c = canvasOf(window);
    // Widths 1 and 64 pass, 0 and 65 are refused and the pen stays as it was. A new pen counts
    // from the next press, where startStroke gets it.
    if (!c || width < 1 || width > 64)
        return kErrInvalidArgument;
    c->penColor = color;
    c->penWidth = width;
    return kOk;
}

Result windowPress(int window, int x, int y)
{
    return onInput(window, [&](Canvas& c, JanusWhiteboard& viewer, JanusWhiteboard::Board& board) {
        AnnotationId id;
        // Any result other than zero is a refusal; the window's stroke is then left unchanged.
        if (Result s = viewer.startStroke(board, c.penColor, c.penWidth, x, y, &id))
            return s;
        c.stroke = id;
        c.strokeBoard = board.record.id;
        return Result(kOk);
    });
}

Result extendStroke(int window, int x, int y, bool end)
{
    return onInput(window, [&](Canvas& c, JanusWhiteboard& viewer, JanusWhiteboard::Board& board) {
        // Undo or clear may have ended the stroke before the button comes up, so a release without
        // one is fine while a move is refused.
        if (c.stroke.empty())
            return end ? Result(kOk) : Result(kErrWrongState);
        const AnnotationId id = c.stroke;
        // If the window shows another board than at the press, the point is dropped instead of
        // landing on the wrong board; a release still ends the stroke.
        const bool same = c.strokeBoard == board.record.id;
        if (end)
            c.stroke.clear();
        if (same)
            viewer.extendStroke(board, id, x, y);  // nothing when taken back meanwhile
        return Result(kOk);
    });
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
    return onInput(window, [&](Canvas& c, JanusWhiteboard& viewer, JanusWhiteboard::Board& board) {
        viewer.undo(board);
        // The stroke being drawn may be the one taken back.
        bool drawing = false;
        for (const JanusWhiteboard::Mark& m : board.marks)
            drawing = drawing || m.id == c.stroke;
        // A stroke still among the marks goes on; one taken back is forgotten, so further moves
        // get kErrWrongState.
        if (!drawing)
            c.stroke.clear();
        return Result(kOk);
    });
}

Result windowClear(int window)
{
    return onInput(window, [&](Canvas& c, JanusWhiteboard& viewer, JanusWhiteboard::Board& board) {
        viewer.clear(board);
        c.stroke.clear();
        return Result(kOk);
    });
}

std::vector<std::string> textsOf(const JanusWhiteboard::Board& b)
{
    std::vector<std::string> texts;
    texts.reserve(b.marks.size());
    for (const JanusWhiteboard::Mark& m : b.marks)
        texts.push_back(m.text);
    return texts;
}

Result windowSave(int window, const std::string& folder)
{
    return onInput(window, [&](Canvas&, JanusWhiteboard& viewer, JanusWhiteboard::Board& board) {
        if (folder.empty())
            return Result(kErrInvalidArgument);
        // Copied under the lock, so changes made after the call do not enter the saved picture.
        // The kOk below means only that the work is queued; its outcome goes to saved().
        const Whiteboard record = board.record;
        const std::vector<std::string> marks = textsOf(board);
        JanusWhiteboard* saver = &viewer;
        // Drawn and written on the engine thread; the name is the engine's own.
        EngineThread::instance().post([saver, record, marks, folder] {
            std::string path;
            const Result result = boardmarks::save_board_picture(
                boardmarks::draw_board(record.width, record.height, record.color, marks), folder, &path);
            saver->saved(result, path);
        });
        return Result(kOk);
    });
}

}  // namespace

const BoardWindowBackend& boardWindowBackend()
{
    static const BoardWindowBackend table{windowCreate, windowDestroy, windowSetPen, windowPress, windowMove,
                                          windowRelease, windowUndo,   windowClear,   windowSave};
    return table;
}

void registerWhiteboard(JanusWhiteboard* boards)
{
    std::lock_guard<std::mutex> lock(boardsMutex());
    windows().boards.push_back(boards);
}

void queueBoardDraw(int window)
{
    Canvas* c = canvasOf(window);
    // Three changes before the task runs give one picture, showing the board as it is after the
    // third.
    if (!c || c->drawQueued)
        return;
    c->drawQueued = true;
    EngineThread::instance().post([window] {
        // Kept until the canvas call returns; this is what windowDestroy waits for on other
        // threads.
        std::lock_guard<std::mutex> calling(canvasCallMutex());
        IBoardCanvas* sink = nullptr;
        Whiteboard record;
        std::vector<std::string> marks;
        uint32 sequence = 0;
        {
            std::lock_guard<std::mutex> lock(boardsMutex());
            Canvas* c = canvasOf(window);
            if (!c)
                return;
            // Cleared under the same lock as the copy, so a later change queues a new draw. It
            // comes before the check for a board, or a window without one would never be drawn
            // again.
            c->drawQueued = false;
            JanusWhiteboard* viewer = nullptr;
            const JanusWhiteboard::Board* b = shownIn(window, &viewer);
            if (!b)
                return;
            record = b->record;
            marks = textsOf(*b);
            sink = c->canvas;
            // A window's first picture gets 1; a task that finds no board uses up no number.
            sequence = ++c->sequence;
        }
        const QImage img = boardmarks::draw_board(record.width, record.height, record.color, marks);
        BoardPicture pic;
        pic.boardId = record.id;
        pic.name = record.name;
        pic.width = img.width();
        pic.height = img.height();
        pic.stride = int(img.bytesPerLine());
        pic.sequence = sequence;
        // Points into img, which ends with this task, so a canvas that keeps the picture beyond
        // the call must copy it.
        pic.data = img.constBits();
        sink->onBoardPicture(pic);
    });
}

void tellBoardHidden(int window, const std::string& boardId)
{
    if (!canvasOf(window))
        return;
    EngineThread::instance().post([window, boardId] {
        std::lock_guard<std::mutex> calling(canvasCallMutex());
        IBoardCanvas* sink = nullptr;
        {
            std::lock_guard<std::mutex> lock(boardsMutex());
            // Looked up again, as the window may have been destroyed since the task was posted.
            Canvas* c = canvasOf(window);
            if (!c)
                return;
            sink = c->canvas;
        }
        sink->onBoardHidden(boardId);
    });
}

}  // namespace orvjanus
