/*
 * Keeps one participant's copy of a room's boards and strokes, and turns local calls and pen input
 * into requests to the room service. take() fills the copy and joined() opens it to readers; after
 * that onEvent() keeps it in step, resumed() replaces it after a lost connection and reset()
 * empties it. Local changes are made in the copy and sent with tell(), except that a new board is
 * added once ask() has succeeded. At most one board is shown at a time, and its window is looked
 * up when it must be drawn or hidden. boardsMutex() guards this state.
 */
#include "januswhiteboard.h"

#include "janusboardwindow.h"
#include "janusroom.h"

#include "boardmarks.h"
#include "roomrules.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>

namespace orvjanus {

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The window field is not filled in: which window a board is drawn in is a local matter, kept in
// m_windows and not in the record.
Whiteboard recordOf(const RoomBoard& b)
{
    Whiteboard w;
    w.id = b.id.toStdString();
    w.owner = b.owner.toStdString();
    w.name = b.name.toStdString();
    w.text = b.text.toStdString();
    w.width = b.width;
    w.height = b.height;
    w.value1 = b.value1;
    w.value2 = b.value2;
    w.color = b.color;
    return w;
}

JanusWhiteboard::Board boardOf(const RoomBoard& b)
{
    JanusWhiteboard::Board board;
    board.record = recordOf(b);
    board.shared = b.shared;
    for (const RoomMark& m : b.marks)
        board.marks.push_back({m.id.toStdString(), m.author.toStdString(), m.text.toStdString()});
    return board;
}

// Bytes of mark text a board holds.
std::size_t textBytes(const JanusWhiteboard::Board& b)
{
    std::size_t n = 0;
    for (const JanusWhiteboard::Mark& m : b.marks)
        n += m.text.size();
    return n;
}

// Extends a stroke as the room service does: the points it takes, kept on the board
// within the stroke's and the board's limits.
std::vector<QPoint> extend(JanusWhiteboard::Board& board, JanusWhiteboard::Mark& mark, const std::vector<QPoint>& points)
{
    // The total covers every mark of the board, the stroke being extended included, because the
    // board's limit applies to all of them together.
    std::size_t bytes = textBytes(board);
    return boardmarks::extend_stroke(mark.text, boardmarks::board_size(board.record.width, board.record.height), points,
                                     bytes);
}

}  // namespace

std::mutex& boardsMutex()
{
    static std::mutex* m = new std::mutex;  // outlives every static destructor
    return *m;
}

JanusWhiteboard::JanusWhiteboard(JanusRoom& room) : r(room), m_annotation(*this, room)
{
    registerWhiteboard(this);
}

Result JanusWhiteboard::setListener(IListener* listener)
{
    return r.setModuleListener(&JanusRoom::boardListener, listener);
}

// The pointer goes into m_boards, so it holds only while boardsMutex() is held and until a board
// is added or erased.
JanusWhiteboard::Board* JanusWhiteboard::find(const BoardId& boardId)
{
    for (Board& b : m_boards)
        if (b.record.id == boardId)
            return &b;
    return nullptr;
}

Result JanusWhiteboard::getBoards(std::vector<Whiteboard>& boards)
{
    std::lock_guard<std::mutex> lock(boardsMutex());
    // Cleared before the check, so a refused call leaves an empty list and not the caller's old
    // one.
    boards.clear();
    if (!m_joined)
        return kErrWrongState;
    for (const Board& b : m_boards)
        boards.push_back(b.record);
    return kOk;
}

Result JanusWhiteboard::queryBoards(std::vector<Whiteboard>& boards)
{
    // The copy here follows the service's every change; asking again would tell nothing new.
    boards.clear();
    if (Result s = r.requestState())
        return s;
    return getBoards(boards);
}

Result JanusWhiteboard::openBoard(Whiteboard* board)
{
    if (Result s = r.requestState())
        return s;
    if (!board || board->id.empty())
        return kErrInvalidArgument;
    const UserId self = r.selfId();
    {
        std::lock_guard<std::mutex> lock(boardsMutex());
        // A board already in the copy, one's own or another's, is just marked open: nothing is
        // sent, and the caller's record stays as it was.
        if (find(board->id)) {
            m_open.insert(board->id);
            return kOk;
        }
    }
    if (Result refused = orvrules::board_open_refusal(board->owner, self))
        return refused;  // nobody makes boards in another's name
    Whiteboard made = *board;
    made.owner = self;
    made.window = 0;
    // The color is an unsigned 32-bit number and goes as a double, because Qt's JSON integers are
    // signed: 4278190335 (0xFF0000FF) would not fit an int, while a double holds it exactly.
    const QJsonObject record{{"id", q(made.id)},         {"owner", q(made.owner)},  {"name", q(made.name)},
                             {"text", q(made.text)},     {"width", made.width},     {"height", made.height},
                             {"value1", made.value1},    {"value2", made.value2},   {"color", double(made.color)}};
    // Asked without boardsMutex() held, so events can still change the copy meanwhile. Nothing is
    // added here when the service refuses.
    const Result result = r.ask(QJsonObject{{"req", "board_open"}, {"whiteboard", record}});
    if (result != kOk)
        return result;
    board->owner = self;
    std::lock_guard<std::mutex> lock(boardsMutex());
    // Looked up again because the lock was free during the request: an event may have added the
    // board by now, and a second entry with the same id must not arise.
    if (!find(made.id)) {
        Board b;
        b.record = made;
        m_boards.push_back(b);
    }
    m_open.insert(made.id);
    return kOk;
}

Result JanusWhiteboard::showBoard(const BoardId& boardId)
{
    if (Result s = r.requestState())
        return s;
    const UserId self = r.selfId();
    std::lock_guard<std::mutex> lock(boardsMutex());
    Board* b = find(boardId);
    if (!b)
        return kErrInvalidArgument;
    const BoardId before = m_shown;
    m_shown = boardId;
    // The old board is hidden before the new one is drawn, which matters when both use the same
    // window. Showing the same board again skips the hiding and just draws it once more.
    if (!before.empty() && before != boardId)
        shownChanged(before, false);
    shownChanged(boardId, true);
    // Showing one's own board is also what shares it with the room. The flag is set with the
    // request, so showing it again sends nothing; another's board is only shown here.
    if (orvrules::owns_board(b->record.owner, self) && !b->shared) {
        b->shared = true;
        tell(QJsonObject{{"req", "board_share"}, {"board", q(boardId)}});
    }
    return kOk;
}

Result JanusWhiteboard::attachBoardWindow(Whiteboard* board, int window)
{
    if (r.released())
        return kErrWrongState;
    if (!board || board->id.empty())
        return kErrInvalidArgument;
    std::lock_guard<std::mutex> lock(boardsMutex());
    const auto old = m_windows.find(board->id);
    // When the shown board moves to another window, the old one is told while m_windows still
    // names it; after the assignment below shownChanged() would reach the new window instead.
    if (old != m_windows.end() && old->second != window && m_shown == board->id)
        shownChanged(board->id, false);
    m_windows[board->id] = window;
    if (m_shown == board->id)
        shownChanged(board->id, true);
    return kOk;
}

Result JanusWhiteboard::closeBoard(const BoardId& boardId)
{
    if (r.released())
        return kErrWrongState;
    const UserId self = r.selfId();
    std::lock_guard<std::mutex> lock(boardsMutex());
    // Done before the check for being joined, so a board can be put away outside a room as well.
    // Only the owner's close of a shared board goes on to the service, and the board itself stays
    // in the copy.
    putAway(boardId);
    if (!m_joined)
        return kOk;
    Board* b = find(boardId);
    if (b && orvrules::owns_board(b->record.owner, self) && b->shared) {
        b->shared = false;
        tell(QJsonObject{{"req", "board_close"}, {"board", q(boardId)}});
    }
    return kOk;
}

Result JanusWhiteboard::removeBoard(const BoardId& boardId)
{
    if (r.released())
        return kErrWrongState;
    const UserId self = r.selfId();
    std::lock_guard<std::mutex> lock(boardsMutex());
    // Must come before the erase below: putAway() finds the window to tell through m_windows.
    putAway(boardId);
    m_windows.erase(boardId);
    if (!m_joined)
        return kOk;
    for (auto it = m_boards.begin(); it != m_boards.end(); ++it) {
        if (it->record.id != boardId || !orvrules::owns_board(it->record.owner, self))
            continue;
        // Another's board is only put away here; one's own goes for everybody.
        m_boards.erase(it);
        tell(QJsonObject{{"req", "board_remove"}, {"board", q(boardId)}});
        // The erase has made the iterator invalid, so the loop must not go on.
        break;
    }
    return kOk;
}

Result JanusWhiteboard::annotations(const BoardId& boardId, std::vector<std::string>& texts)
{
    std::lock_guard<std::mutex> lock(boardsMutex());
    texts.clear();
    if (!m_joined)
        return kErrWrongState;
    const Board* b = find(boardId);
    if (!b)
        return kErrInvalidArgument;
    for (const Mark& m : b->marks)
        texts.push_back(m.text);
    return kOk;
}

Result JanusWhiteboard::refresh(const BoardId& boardId)
{
    if (r.released())
        return kErrWrongState;
    std::lock_guard<std::mutex> lock(boardsMutex());
    if (!m_joined)
        return kErrWrongState;
    // Nothing is fetched, since the copy is kept up to date by events; the call only says whether
    // the board is known.
    return find(boardId) ? kOk : kErrInvalidArgument;
}

void JanusWhiteboard::take(const QVector<RoomBoard>& boards)
{
    std::lock_guard<std::mutex> lock(boardsMutex());
    m_boards.clear();
    for (const RoomBoard& b : boards)
        m_boards.push_back(boardOf(b));
}

void JanusWhiteboard::joined()
{
    std::vector<Board> boards;
    {
        std::lock_guard<std::mutex> lock(boardsMutex());
        m_joined = true;
        // Copied so that the listener is told without the lock held. Readers are let in first, so
        // a listener that calls getBoards() on hearing of a board is not refused.
        boards = m_boards;
    }
    // The newcomer learns the boards as they stand; their marks are read with the board.
    for (const Board& b : boards) {
        const Whiteboard board = b.record;
        r.notify<IListener>(&JanusRoom::boardListener, [board](IListener* l) { l->onCreateBoardNotify(board); });
        if (b.shared)
            r.notify<IListener>(&JanusRoom::boardListener, [board](IListener* l) { l->onShareBoardNotify(board); });
    }
}

void JanusWhiteboard::resumed(const QVector<RoomBoard>& boards)
{
    std::vector<Board> before, after;
    {
        // The exchange and the redraw happen under one lock, so no reader sees the emptied list.
        // The two copies are compared afterwards, without the lock.
        std::lock_guard<std::mutex> lock(boardsMutex());
        before = m_boards;
        m_boards.clear();
        for (const RoomBoard& b : boards)
            m_boards.push_back(boardOf(b));
        after = m_boards;
        for (const Board& b : m_boards)
            redraw(b.record.id);
    }
    auto in = [](const std::vector<Board>& list, const BoardId& id) -> const Board* {
        for (const Board& b : list)
            if (b.record.id == id)
                return &b;
        return nullptr;
    };
    // What changed while the connection was away, as the events would have told it.
    for (const Board& b : before) {
        // Example: before, A was shared and B was not; now A is unshared, B is gone and C is new
        // and shared. The listener hears close A, remove B, create C, share C. A shared board that
        // has gone gives a remove only, without a close.
        const BoardId id = b.record.id;
        const Board* now = in(after, id);
        if (!now)
            r.notify<IListener>(&JanusRoom::boardListener, [id](IListener* l) { l->onRemoveBoardNotify(id); });
        else if (b.shared && !now->shared)
            r.notify<IListener>(&JanusRoom::boardListener, [id](IListener* l) { l->onCloseBoardNotify(id); });
    }
    for (const Board& b : after) {
        const Whiteboard board = b.record;
        const Board* old = in(before, board.id);
        if (!old)
            r.notify<IListener>(&JanusRoom::boardListener, [board](IListener* l) { l->onCreateBoardNotify(board); });
        if (b.shared && (!old || !old->shared))
            r.notify<IListener>(&JanusRoom::boardListener, [board](IListener* l) { l->onShareBoardNotify(board); });
    }
}

void JanusWhiteboard::reset()
{
    std::lock_guard<std::mutex> lock(boardsMutex());
    // The window is told first, while m_shown still names the board. m_windows is kept, so
    // attachments outlast leaving the room.
    if (!m_shown.empty())
        shownChanged(m_shown, false);
    m_joined = false;
    m_boards.clear();
    m_open.clear();
    m_shown.clear();
}

void JanusWhiteboard::memberLeft(const UserId& userId)
{
    // Only the copy changes: m_shown may still name an erased board, and shownIn() then returns
    // null because find() no longer knows it.
    std::lock_guard<std::mutex> lock(boardsMutex());
    m_boards.erase(std::remove_if(m_boards.begin(), m_boards.end(),
                                  [&](const Board& b) { return b.record.owner == userId; }),
                   m_boards.end());
}

// Returns true for every board event it knows, even when there is nothing to do, such as an
// unknown board or a repeated share; false means the event is of another kind. The copy is changed
// whether or not announce is set. The callbacks capture copies, so they do not depend on m_boards
// staying as it is.
bool JanusWhiteboard::onEvent(const ControlFrame& f, bool announce)
{
    typedef IMAnnotaionInternal::IListener Notes;
    const BoardId boardId = f.board.toStdString();
    std::lock_guard<std::mutex> lock(boardsMutex());
    if (f.event == "board_open") {
        const Whiteboard board = recordOf(f.whiteboard);
        // One's own board may be in the copy already through openBoard(), so a known id is not
        // added twice.
        if (board.id.empty() || find(board.id))
            return true;
        Board b;
        b.record = board;
        m_boards.push_back(b);
        if (announce)
            r.notify<IListener>(&JanusRoom::boardListener, [board](IListener* l) { l->onCreateBoardNotify(board); });
    } else if (f.event == "board_share") {
        Board* b = find(f.whiteboard.id.toStdString());
        if (!b || b->shared)
            return true;
        b->shared = true;
        const Whiteboard board = b->record;
        if (announce)
            r.notify<IListener>(&JanusRoom::boardListener, [board](IListener* l) { l->onShareBoardNotify(board); });
    } else if (f.event == "board_close") {
        Board* b = find(boardId);
        if (!b || !b->shared)
            return true;
        b->shared = false;
        if (announce)
            r.notify<IListener>(&JanusRoom::boardListener, [boardId](IListener* l) { l->onCloseBoardNotify(boardId); });
    } else if (f.event == "board_remove") {
        Board* b = find(boardId);
        if (!b)
            return true;
        // find() gives a pointer, and erase needs an iterator: the distance from the start of the
        // vector is the index.
        m_boards.erase(m_boards.begin() + (b - m_boards.data()));
        if (announce)
            r.notify<IListener>(&JanusRoom::boardListener, [boardId](IListener* l) { l->onRemoveBoardNotify(boardId); });
    } else if (f.event == "mark_add") {
        Board* b = find(boardId);
        if (!b || f.mark.id.isEmpty())
            return true;
        const Mark mark{f.mark.id.toStdString(), f.mark.author.toStdString(), f.mark.text.toStdString()};
        b->marks.push_back(mark);
        const std::string text = mark.text;
        if (announce)
            r.notify<Notes>(&JanusRoom::annotationListener,
                            [boardId, text](Notes* l) { l->onAnnotationAddNotifiyStr(boardId, text); });
        redraw(boardId);
    } else if (f.event == "mark_update") {
        Board* b = find(boardId);
        if (!b)
            return true;
        const AnnotationId id = f.markId.toStdString();
        for (Mark& m : b->marks) {
            if (m.id != id)
                continue;
            std::vector<QPoint> points;
            // The points come as one flat list of x and y. 10, 20, 30, 40 gives (10,20) and
            // (30,40); a last number without a partner is ignored.
            for (int i = 0; i + 1 < f.points.size(); i += 2)
                points.emplace_back(f.points[i], f.points[i + 1]);
            extend(*b, m, points);
            const std::string text = m.text;
            if (announce)
                r.notify<Notes>(&JanusRoom::annotationListener,
                                [boardId, id, text](Notes* l) { l->onAnnotationUpdateNotifiyStr(boardId, id, text); });
            redraw(boardId);
            break;
        }
    } else if (f.event == "mark_remove") {
        Board* b = find(boardId);
        if (!b)
            return true;
        const AnnotationId id = f.markId.toStdString();
        for (auto it = b->marks.begin(); it != b->marks.end(); ++it) {
            if (it->id != id)
                continue;
            b->marks.erase(it);
            if (announce)
                r.notify<Notes>(&JanusRoom::annotationListener,
                                [boardId, id](Notes* l) { l->onAnnotationDelNotifiy(boardId, id); });
            redraw(boardId);
            break;
        }
    } else if (f.event == "board_clear") {
        Board* b = find(boardId);
        if (!b)
            return true;
        const UserId from = f.from.toStdString();
        // The sender's wish to clear everything counts only when it owns the board. Otherwise just
        // the marks it may change go, and the others stay.
        const bool all = f.all && orvrules::owns_board(b->record.owner, from);
        b->marks.erase(std::remove_if(b->marks.begin(), b->marks.end(),
                                      [&](const Mark& m) { return all || orvrules::may_change_mark(m.author, from); }),
                       b->marks.end());
        if (announce)
            r.notify<Notes>(&JanusRoom::annotationListener,
                            [boardId, from](Notes* l) { l->onAnnotaionClearNotfiy(boardId, from); });
        redraw(boardId);
    } else {
        return false;
    }
    return true;
}

// Null unless the participant is in the room, a board is shown, it is attached to this very window
// and it is still in the copy. A window has to ask anew each time, as the pointer does not outlast
// the lock.
JanusWhiteboard::Board* JanusWhiteboard::shownIn(int window)
{
    if (!m_joined || m_shown.empty())
        return nullptr;
    auto it = m_windows.find(m_shown);
    if (it == m_windows.end() || it->second != window)
        return nullptr;
    return find(m_shown);
}

Result JanusWhiteboard::startStroke(Board& board, uint32 color, int width, int x, int y, AnnotationId* id)
{
    if (board.marks.size() >= boardmarks::kMaxBoardMarks)
        return kErrWrongState;
    const QPoint at = boardmarks::on_board(boardmarks::board_size(board.record.width, board.record.height), x, y);
    Mark mark;
    // The id is made here from 64 random bits in hexadecimal, so the stroke can be drawn and
    // extended at once without waiting for the service to name it.
    mark.id = "m" + QString::number(QRandomGenerator::global()->generate64(), 16).toStdString();
    mark.author = r.selfId();
    mark.text = boardmarks::stroke_text(color, width, at.x(), at.y());
    // Checked with the new text counted in and before anything is stored or sent, so a refusal
    // leaves the board as it was and the caller's id unset.
    if (textBytes(board) + mark.text.size() > boardmarks::kMaxBoardBytes)
        return kErrWrongState;
    board.marks.push_back(mark);
    *id = mark.id;
    tell(QJsonObject{{"req", "mark_add"},
                     {"board", q(board.record.id)},
                     {"mark", QJsonObject{{"id", q(mark.id)}, {"text", q(mark.text)}}}});
    redraw(board.record.id);
    return kOk;
}

void JanusWhiteboard::extendStroke(Board& board, const AnnotationId& id, int x, int y)
{
    for (Mark& m : board.marks) {
        if (m.id != id)
            continue;
        // The service keeps the points as they are kept here, and tells the others.
        QJsonArray taken;
        // Only the points that extend() took are sent, so what the service is told matches the
        // copy here even when a limit cut the input short.
        for (const QPoint& at : extend(board, m, {QPoint(x, y)})) {
            taken.append(at.x());
            taken.append(at.y());
        }
        tell(QJsonObject{{"req", "mark_extend"}, {"board", q(board.record.id)}, {"id", q(id)}, {"points", taken}});
        redraw(board.record.id);
        return;
    }
}

void JanusWhiteboard::undo(Board& board)
{
    const UserId self = r.selfId();
    for (auto it = board.marks.rbegin(); it != board.marks.rend(); ++it) {
        if (!orvrules::may_change_mark(it->author, self))
            continue;
        const AnnotationId id = it->id;
        // A reverse iterator's base() is one place past its element, hence the step. With marks A,
        // B, C and B the newest one's own, it stands on B, it.base() is C and next(it).base() is
        // B.
        board.marks.erase(std::next(it).base());
        tell(QJsonObject{{"req", "mark_remove"}, {"board", q(board.record.id)}, {"id", q(id)}});
        redraw(board.record.id);
        return;
    }
}

void JanusWhiteboard::clear(Board& board)
{
    const UserId self = r.selfId();
    const std::string owner = board.record.owner;
    board.marks.erase(std::remove_if(board.marks.begin(), board.marks.end(),
                                     [&](const Mark& m) { return orvrules::clear_takes(owner, self, m.author); }),
                      board.marks.end());
    // The flag is true just for the owner; onEvent() checks the ownership again before it follows
    // it.
    tell(QJsonObject{{"req", "board_clear"}, {"board", q(board.record.id)}, {"all", orvrules::owns_board(owner, self)}});
    redraw(board.record.id);
}

void JanusWhiteboard::saved(Result result, const std::string& path)
{
    r.notify<IListener>(&JanusRoom::boardListener, [result, path](IListener* l) { l->onSaveBmpNotify(result, path); });
}

void JanusWhiteboard::putAway(const BoardId& boardId)
{
    m_open.erase(boardId);
    if (m_shown == boardId) {
        // Before the clear, since boardId may be a reference to m_shown itself.
        shownChanged(boardId, false);
        m_shown.clear();
    }
}

// A board without a window is passed over silently; attachBoardWindow() draws it later if it is
// still shown.
void JanusWhiteboard::shownChanged(const BoardId& boardId, bool shown)
{
    auto it = m_windows.find(boardId);
    if (it == m_windows.end())
        return;
    if (shown)
        queueBoardDraw(it->second);
    else
        tellBoardHidden(it->second, boardId);
}

// Callers need not check what is on screen: a change to a board that is not shown draws nothing.
void JanusWhiteboard::redraw(const BoardId& boardId)
{
    if (m_shown == boardId)
        shownChanged(boardId, true);
}

void JanusWhiteboard::tell(const QJsonObject& request)
{
    r.tell(request);
}

}  // namespace orvjanus
