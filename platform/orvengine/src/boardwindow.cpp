// Board windows: the program's canvases, the pictures of the boards shown in them and
// the pen strokes their users draw, kept as annotations of the board.
#include "sim.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace orvsim {

namespace {

const int kMaxBoardSide = 4096;
const int kDefaultWidth = 800;
const int kDefaultHeight = 600;
const std::size_t kMaxStrokePoints = 20000;

struct Stroke {
    uint32 color = 0;
    int width = 0;
    std::vector<QPoint> points;
};

QColor colorOf(uint32 c)
{
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff), int((c >> 24) & 0xff));
}

// "stroke <colour hex> <width> x,y x,y ..."; false for any other text.
bool parseStroke(const std::string& text, Stroke& out)
{
    std::istringstream in(text);
    std::string word, color;
    if (!(in >> word) || word != "stroke" || !(in >> color >> out.width))
        return false;
    char* end = nullptr;
    out.color = uint32(std::strtoul(color.c_str(), &end, 16));
    if (!end || *end || out.width < 1 || out.width > 64)
        return false;
    std::string pt;
    while (in >> pt && out.points.size() < kMaxStrokePoints) {
        int x = 0, y = 0;
        char comma = 0;
        std::istringstream p(pt);
        if (!(p >> x >> comma >> y) || comma != ',')
            return false;
        out.points.emplace_back(x, y);
    }
    return !out.points.empty();
}

std::string strokeText(uint32 color, int width, int x, int y)
{
    char head[64];
    std::snprintf(head, sizeof head, "stroke %08x %d %d,%d", unsigned(color), width, x, y);
    return head;
}

QSize boardSize(const Whiteboard& b)
{
    const int w = b.width > 0 ? std::min(b.width, kMaxBoardSide) : kDefaultWidth;
    const int h = b.height > 0 ? std::min(b.height, kMaxBoardSide) : kDefaultHeight;
    return QSize(w, h);
}

// A point of the pointer kept on the board.
QPoint onBoard(const Whiteboard& b, int x, int y)
{
    const QSize size = boardSize(b);
    return QPoint(std::max(0, std::min(x, size.width() - 1)), std::max(0, std::min(y, size.height() - 1)));
}

QImage drawBoard(const Whiteboard& board, const std::vector<BoardMark>& marks)
{
    QImage img(boardSize(board), QImage::Format_ARGB32);
    QColor background = colorOf(board.color);
    if (board.color == 0)
        background = Qt::white;
    img.fill(background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const BoardMark& mark : marks) {
        Stroke s;
        if (!parseStroke(mark.text, s))
            continue;
        QPen pen(colorOf(s.color), s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        if (s.points.size() == 1) {
            p.drawPoint(s.points.front());
            continue;
        }
        QPainterPath path(s.points.front());
        for (std::size_t i = 1; i < s.points.size(); ++i)
            path.lineTo(s.points[i]);
        p.drawPath(path);
    }
    p.end();
    return img;
}

BoardCanvas* canvasOf(int window)
{
    auto it = server().canvases.find(window);
    return it == server().canvases.end() ? nullptr : &it->second;
}

// The room object whose shown board is drawn in the window.
RoomImpl* viewerOf(int window)
{
    for (const std::unique_ptr<RoomImpl>& r : server().rooms) {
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
    BoardCanvas* c = canvasOf(window);
    if (!c || c->drawQueued)
        return;
    c->drawQueued = true;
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
            c->drawQueued = false;
            RoomImpl* r = viewerOf(window);
            Whiteboard* b = r ? findBoard(r->hub(), r->shownBoard) : nullptr;
            if (!b)
                return;
            board = *b;
            auto it = r->hub().annotations.find(board.id);
            if (it != r->hub().annotations.end())
                marks = it->second;
            sink = c->canvas;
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
        pic.data = img.constBits();
        sink->onBoardPicture(pic);
    });
}

void tellHidden(int window, const BoardId& boardId)
{
    BoardCanvas* c = canvasOf(window);
    if (!c)
        return;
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
    c = canvasOf(window);
    r = c ? viewerOf(window) : nullptr;
    if (!c)
        return kErrInvalidArgument;
    if (!r || !findBoard(r->hub(), r->shownBoard))
        return kErrWrongState;
    return kOk;
}

Result extendStroke(int window, int x, int y, bool end)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    BoardCanvas* c;
    RoomImpl* r;
    if (Result s = inputTarget(window, c, r))
        return s;
    if (c->stroke.empty())
        return end ? kOk : kErrWrongState;
    Hub& h = r->hub();
    BoardMark* m = c->strokeBoard == r->shownBoard ? findMark(h, c->strokeBoard, c->stroke) : nullptr;
    const BoardId boardId = c->strokeBoard;
    const AnnotationId id = c->stroke;
    if (end)
        c->stroke.clear();
    if (!m)
        return kOk;  // taken back meanwhile
    const QPoint at = onBoard(*findBoard(h, boardId), x, y);
    if (std::count(m->text.begin(), m->text.end(), ',') < long(kMaxStrokePoints))
        m->text += " " + std::to_string(at.x()) + "," + std::to_string(at.y());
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
    for (RoomImpl* r : meeting::audience(hub)) {
        if (r->shownBoard != boardId)
            continue;
        auto it = r->boardWindows.find(boardId);
        if (it != r->boardWindows.end())
            queueDraw(it->second);
    }
}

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
    auto it = r.boardWindows.find(boardId);
    if (it == r.boardWindows.end())
        return;
    if (shown)
        queueDraw(it->second);
    else
        tellHidden(it->second, boardId);
}

}  // namespace orvsim

namespace kovi {
namespace orv {

using namespace orvsim;

int BoardWindow::create(IBoardCanvas* canvas)
{
    if (!canvas)
        return 0;
    std::lock_guard<std::mutex> lock(serverMutex());
    const int window = server().nextCanvas++;
    BoardCanvas& c = server().canvases[window];
    c.canvas = canvas;
    c.owner = Dispatcher::instance().newId();
    return window;
}

void BoardWindow::destroy(int window)
{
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

Result BoardWindow::setPen(int window, uint32 color, int width)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    BoardCanvas* c = canvasOf(window);
    if (!c || width < 1 || width > 64)
        return kErrInvalidArgument;
    c->penColor = color;
    c->penWidth = width;
    return kOk;
}

Result BoardWindow::press(int window, int x, int y)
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
    mark.text = strokeText(c->penColor, c->penWidth, at.x(), at.y());
    c->stroke = mark.id;
    c->strokeBoard = r->shownBoard;
    addMark(h, r->shownBoard, mark, r);
    return kOk;
}

Result BoardWindow::move(int window, int x, int y)
{
    return extendStroke(window, x, y, false);
}

Result BoardWindow::release(int window, int x, int y)
{
    return extendStroke(window, x, y, true);
}

Result BoardWindow::undo(int window)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    BoardCanvas* c;
    RoomImpl* r;
    if (Result s = inputTarget(window, c, r))
        return s;
    Hub& h = r->hub();
    const BoardId boardId = r->shownBoard;
    std::vector<BoardMark>& marks = h.annotations[boardId];
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        if (it->author != r->self.userId)
            continue;
        const AnnotationId id = it->id;
        if (c->stroke == id)
            c->stroke.clear();
        marks.erase(std::next(it).base());
        tellOthers(h, r, [boardId, id](IMAnnotaionInternal::IListener* l) { l->onAnnotationDelNotifiy(boardId, id); });
        redrawBoard(h, boardId);
        return kOk;
    }
    return kOk;
}

Result BoardWindow::clear(int window)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    BoardCanvas* c;
    RoomImpl* r;
    if (Result s = inputTarget(window, c, r))
        return s;
    Hub& h = r->hub();
    const BoardId boardId = r->shownBoard;
    const UserId me = r->self.userId;
    const bool owner = findBoard(h, boardId)->owner == me;
    std::vector<BoardMark>& marks = h.annotations[boardId];
    marks.erase(std::remove_if(marks.begin(), marks.end(),
                               [&](const BoardMark& m) { return owner || m.author == me; }),
                marks.end());
    c->stroke.clear();
    tellOthers(h, r, [boardId, me](IMAnnotaionInternal::IListener* l) { l->onAnnotaionClearNotfiy(boardId, me); });
    redrawBoard(h, boardId);
    return kOk;
}

Result BoardWindow::save(int window, const std::string& folder)
{
    std::lock_guard<std::mutex> lock(serverMutex());
    BoardCanvas* c;
    RoomImpl* r;
    if (Result s = inputTarget(window, c, r))
        return s;
    if (folder.empty())
        return kErrInvalidArgument;
    Hub& h = r->hub();
    const Whiteboard board = *findBoard(h, r->shownBoard);
    const std::vector<BoardMark> marks = h.annotations[board.id];
    // Drawn and written on the engine thread; the name is the engine's own, never
    // the board's (a remote participant chooses that).
    later(r, 0, [r, board, marks, folder] {
        Result result = kOk;
        std::string path;
        {
            const QString dir = QString::fromStdString(folder);
            QDir d(dir);
            if (!d.exists() && ::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && !d.exists())
                result = kErrInvalidArgument;
            QFileInfo info(dir);
            if (!result && (!info.isDir() || info.isSymLink() || info.ownerId() != ::geteuid()))
                result = kErrNotPermitted;
            if (!result) {
                const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss");
                QString name = d.filePath("whiteboard_" + stamp + ".bmp");
                for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
                    name = d.filePath("whiteboard_" + stamp + "_" + QString::number(n) + ".bmp");
                QSaveFile file(name);
                const QImage img = drawBoard(board, marks);
                if (!file.open(QIODevice::WriteOnly) ||
                    !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
                    !img.save(&file, "BMP") || !file.commit())
                    result = kErrWrongState;
                else
                    path = QFile::encodeName(name).toStdString();
            }
        }
        notify(r, &RoomImpl::boardListener,
               [result, path](IMWhiteboardModule::IListener* l) { l->onSaveBmpNotify(result, path); });
    });
    return kOk;
}

}  // namespace orv
}  // namespace kovi
