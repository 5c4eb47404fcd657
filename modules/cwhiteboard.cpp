/*
 * Carries the engine's board events and pictures to the GUI thread, and the local user's pen and
 * mouse back to the engine. Listener callbacks run on engine threads and only emit signals or post
 * queued calls; the slots behind them do the work on the page's own thread. Pictures end in
 * showPicture, which lays out and paints them, while mouse positions go the other way through
 * toBoard. The engine window handle is made on first use, and until then pen changes and strokes
 * go nowhere. m_open and m_shownBoard are separate state: the first blocks opening another board,
 * the second names the board whose picture is held.
 */
#include "modules/cwhiteboard.h"

#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/msgbox.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

using namespace kovi::orv;

namespace {

// Wait between a share notice and the annotation refresh it triggers.
const int kAnnotationRefreshMs = 3000;
const int kSaveTipMs = 3000;

struct PenColor {
    const char* objectName;
    const char* text;
    QRgb rgb;
};

// The order matters: penChanged uses the position of the checked button as an index into this
// table. The first entry is the colour checked at start.
const PenColor kPenColors[] = {
    {"boardPenRed", "红", qRgb(230, 30, 30)},
    {"boardPenBlue", "蓝", qRgb(18, 150, 219)},
    {"boardPenGreen", "绿", qRgb(40, 160, 60)},
    {"boardPenBlack", "黑", qRgb(20, 20, 20)},
};

const int kPenWidths[] = {2, 4, 8};

// The engine's colour word: red in the lowest byte, alpha in the highest.
uint32 boardColor(QRgb c)
{
    // QRgb keeps red in the third byte and blue in the lowest, so the two change places here. Red
    // 230, 30, 30 (E6, 1E, 1E) becomes 0xFF1E1EE6; alpha is set to opaque.
    return uint32(qRed(c)) | uint32(qGreen(c)) << 8 | uint32(qBlue(c)) << 16 | 0xffu << 24;
}

QString recordingsFolder()
{
    // A folder set by the user wins; an empty setting falls back to one under the program's
    // directory.
    const QString folder = CAppSettings::instance()->recordedFilesPath();
    return folder.isEmpty() ? app_dir_path() + "custom/RecordFiles" : folder;
}

}  // namespace

CWhiteBoard::CWhiteBoard(QWidget* roomWindow, IMWhiteboardModule* module) : CDetailMod(roomWindow, module)
{
    // Queued connections copy their arguments through the meta-type system, so each type must be
    // registered under the name used in the signals. Without this Qt drops the queued call with a
    // warning at run time.
    qRegisterMetaType<Whiteboard>("Whiteboard");
    qRegisterMetaType<BoardId>("BoardId");
    qRegisterMetaType<AnnotationId>("AnnotationId");
    qRegisterMetaType<Result>("Result");
    qRegisterMetaType<std::string>("std::string");

    // The engine draws the boards in this page's own window.
    setWindowFlags(Qt::Window);
    setObjectName("whiteBoardWindow");
    // The page stays hidden until showPicture receives the first picture.
    hide();

    // These are automatic connections: emitted on an engine thread, they are queued to the thread
    // this page lives in. The signatures are matched as text at run time, so a changed parameter
    // must be changed in the signal, the slot and here.
    connect(this, SIGNAL(sig_onCreateBoardNotify(const Whiteboard)), this,
            SLOT(slot_onCreateBoardNotify(const Whiteboard)));
    connect(this, SIGNAL(sig_onUpdateBoardNotify(const Whiteboard)), this,
            SLOT(slot_onUpdateBoardNotify(const Whiteboard)));
    connect(this, SIGNAL(sig_onRemoveBoardNotify(const BoardId)), this, SLOT(slot_onRemoveBoardNotify(const BoardId)));
    connect(this, SIGNAL(sig_onAnnotationAddNotifiy(const BoardId, void*)), this,
            SLOT(slot_onAnnotationAddNotifiy(const BoardId ,void*)));
    connect(this, SIGNAL(sig_onAnnotationDelNotifiy(const BoardId, const AnnotationId&)), this,
            SLOT(slot_onAnnotationDelNotifiy(const BoardId, const AnnotationId&)));
    connect(this, SIGNAL(sig_onAnnotationUpdateNotifiy(const BoardId, const AnnotationId&, void*)), this,
            SLOT(slot_onAnnotationUpdateNotifiy(const BoardId, const AnnotationId&, void*)));
    connect(this, SIGNAL(sig_onAnnotationAddNotifiyStr(const BoardId, const std::string&)), this,
            SLOT(slot_onAnnotationAddNotifiyStr(const BoardId, const std::string&)));
    connect(this, SIGNAL(sig_onAnnotationUpdateNotifiyStr(const BoardId, const AnnotationId&, const std::string&)),
            this, SLOT(slot_onAnnotationUpdateNotifiyStr(const BoardId, const AnnotationId&, const std::string&)));
    connect(this, SIGNAL(sig_onAnnotaionClearNotfiy(const BoardId, const std::string)), this,
            SLOT(slot_onAnnotaionClearNotfiy(const BoardId, const std::string)));
    connect(this, SIGNAL(sig_onShareBoardNotify(const Whiteboard)), this,
            SLOT(slot_onShareBoardNotify(const Whiteboard)));
    connect(this, SIGNAL(sig_onCloseBoardNotify(const BoardId )), this, SLOT(slot_onCloseBoardNotify(const BoardId )));
    connect(this, SIGNAL(sig_onSaveBmpNotify(Result, std::string)), this,
            SLOT(slot_onSaveBmpNotify(Result, std::string)));

    m_open = false;
    if (_module) {
        // The page registers as annotation listener only after the connections above exist, so a
        // notice that comes at once already has its slot.
        m_annotation = _module->getAnnotation();
        if (m_annotation)
            m_annotation->setListener(this);
    }

    // The page is the timer's context object, so work still waiting when the page is destroyed is
    // never run.
    m_later = [this](int ms, std::function<void()> work) { QTimer::singleShot(ms, this, std::move(work)); };

    // The tool row: pen colour and width, take back, clear, save.
    m_tools = new QWidget(this);
    m_tools->setObjectName("boardTools");
    auto* row = new QHBoxLayout(m_tools);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    m_colors = new QButtonGroup(this);
    for (const PenColor& c : kPenColors) {
        QToolButton* b = toolButton(c.objectName, QString::fromUtf8(c.text));
        b->setCheckable(true);
        b->setStyleSheet(QString("QToolButton{color:%1;font-weight:bold;}").arg(QColor(c.rgb).name()));
        m_colors->addButton(b);
        row->addWidget(b);
    }
    // The group is exclusive, so from here on exactly one colour is checked.
    m_colors->buttons().first()->setChecked(true);
    m_widths = new QComboBox(m_tools);
    m_widths->setObjectName("boardPenWidth");
    for (int w : kPenWidths)
        m_widths->addItem(QString::number(w) + " px", w);
    // Starts with the second width, 4 px.
    m_widths->setCurrentIndex(1);
    row->addWidget(m_widths);
    row->addStretch(1);
    QToolButton* undo = toolButton("boardUndo", QString::fromUtf8("撤销"));
    QToolButton* clear = toolButton("boardClear", QString::fromUtf8("清空"));
    QToolButton* save = toolButton("boardSave", QString::fromUtf8("保存"));
    row->addWidget(undo);
    row->addWidget(clear);
    row->addWidget(save);
    // The id passed by the signal is ignored; penChanged reads colour and width from the controls
    // themselves.
    connect(m_colors, SIGNAL(buttonClicked(int)), this, SLOT(penChanged()));
    connect(m_widths, SIGNAL(currentIndexChanged(int)), this, SLOT(penChanged()));
    connect(undo, SIGNAL(clicked()), this, SLOT(undoStroke()));
    connect(clear, SIGNAL(clicked()), this, SLOT(clearStrokes()));
    connect(save, SIGNAL(clicked()), this, SLOT(saveBoard()));
    // Move events then arrive only while a button is held, which is all that drawing needs.
    setMouseTracking(false);
}

CWhiteBoard::~CWhiteBoard()
{
    // No picture reaches the page once the window is gone.
    if (m_window)
        BoardWindow::destroy(m_window);
    m_window = 0;
}

QToolButton* CWhiteBoard::toolButton(const char* objectName, const QString& text)
{
    // m_tools must exist by now, as it owns the button. The caller adds the button to a layout.
    auto* b = new QToolButton(m_tools);
    b->setObjectName(objectName);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The new window gets the current pen at once, because choices made earlier were dropped by
// penChanged while m_window was 0.
int CWhiteBoard::boardWindowId()
{
    if (!m_window) {
        m_window = BoardWindow::create(this);
        penChanged();
    }
    return m_window;
}

void CWhiteBoard::refreshBoards()
{
    // Cleared first, so that without a module the list is empty rather than stale.
    m_boards.clear();
    if (_module)
        _module->getBoards(m_boards);
}

// Does nothing while a board is open. If the local user already owns a board, that one is shown
// and the given one is left untouched; otherwise the given board is opened, shown and attached to
// this page's window.
void CWhiteBoard::OpenWhiteBoard(Whiteboard* board)
{
    if (m_open) {
        qDebug() << "OpenWhiteBoard exist board";
        return;
    }
    if (!_module || !board)
        return;
    std::vector<Whiteboard> queried;
    _module->queryBoards(queried);
    refreshBoards();
    const std::string self = _room_wnd ? _room_wnd->getSelfUserId().toUtf8().toStdString() : std::string();
    for (const Whiteboard& b : m_boards) {
        if (b.owner == self) {
            _module->showBoard(b.id);
            m_open = true;
            return;
        }
    }
    // The handle is stored in the board before openBoard sees it; the id is read only after that
    // call.
    board->window = boardWindowId();
    _module->openBoard(board);
    _module->showBoard(board->id);
    _module->attachBoardWindow(board, board->window);
    m_open = true;
}

// Leaves m_open and the picture alone; callers reset those themselves.
void CWhiteBoard::closeBoard(const BoardId& boardId)
{
    if (_module)
        _module->closeBoard(boardId);
}

void CWhiteBoard::removeAllBoards()
{
    refreshBoards();
    const std::string self = _room_wnd ? _room_wnd->getSelfUserId().toUtf8().toStdString() : std::string();
    for (const Whiteboard& b : m_boards) {
        // Removing another's board would take it from everybody in the meeting.
        if (b.owner == self)
            _module->removeBoard(b.id);
        else
            _module->closeBoard(b.id);
    }
    m_open = false;
    hidePicture(m_shownBoard);
}

// m_open and the picture are reset only if the shown board is gone; when somebody else's board is
// on show, it stays.
void CWhiteBoard::removeBoardsOf(std::string userId)
{
    refreshBoards();
    bool openOneGone = false;
    for (const Whiteboard& b : m_boards) {
        if (b.owner != userId)
            continue;
        if (b.id == m_shownBoard)
            openOneGone = true;
        // m_boards is the snapshot taken above, so a board removed here still counts as listed in
        // the test below and is not closed a second time.
        _module->removeBoard(b.id);
    }
    // The meeting forgets a leaver's boards itself; the one shown here goes with them.
    if (!m_shownBoard.empty() && std::none_of(m_boards.begin(), m_boards.end(),
                                             [this](const Whiteboard& b) { return b.id == m_shownBoard; })) {
        // Example: B is shown and m_boards holds only A. No entry matches B, so B is closed here
        // and its picture is hidden below.
        openOneGone = true;
        closeBoard(m_shownBoard);
    }
    if (openOneGone) {
        m_open = false;
        hidePicture(m_shownBoard);
    }
}

// ---- engine threads: only copy and emit ----

void CWhiteBoard::onCreateBoardNotify(const Whiteboard& board)
{
    emit sig_onCreateBoardNotify(board);
}

void CWhiteBoard::onRemoveBoardNotify(const BoardId& boardId)
{
    emit sig_onRemoveBoardNotify(boardId);
}

void CWhiteBoard::onUpdateBoardNotify(const Whiteboard& board)
{
    emit sig_onUpdateBoardNotify(board);
}

void CWhiteBoard::onShareBoardNotify(const Whiteboard& board)
{
    emit sig_onShareBoardNotify(board);
}

void CWhiteBoard::onCloseBoardNotify(const BoardId& boardId)
{
    emit sig_onCloseBoardNotify(boardId);
}

void CWhiteBoard::onSaveBmpNotify(Result result, const std::string& fileName)
{
    emit sig_onSaveBmpNotify(result, fileName);
}

void CWhiteBoard::onAnnotationAddNotifiy(const BoardId& boardId, void* annotation)
{
    // Only the pointer is queued, not the annotation behind it. The receiving slot is empty; code
    // added there could not assume the object still exists.
    emit sig_onAnnotationAddNotifiy(boardId, annotation);
}

void CWhiteBoard::onAnnotationDelNotifiy(const BoardId& boardId, const AnnotationId& annotationId)
{
    emit sig_onAnnotationDelNotifiy(boardId, annotationId);
}

void CWhiteBoard::onAnnotationUpdateNotifiy(const BoardId& boardId, const AnnotationId& annotationId,
                                            void* annotation)
{
    emit sig_onAnnotationUpdateNotifiy(boardId, annotationId, annotation);
}

void CWhiteBoard::onAnnotationAddNotifiyStr(const BoardId& boardId, const std::string& annotation)
{
    emit sig_onAnnotationAddNotifiyStr(boardId, annotation);
}

void CWhiteBoard::onAnnotationUpdateNotifiyStr(const BoardId& boardId, const AnnotationId& annotationId,
                                               const std::string& annotation)
{
    emit sig_onAnnotationUpdateNotifiyStr(boardId, annotationId, annotation);
}

void CWhiteBoard::onAnnotaionClearNotfiy(const BoardId& boardId, const std::string& userId)
{
    emit sig_onAnnotaionClearNotfiy(boardId, userId);
}

void CWhiteBoard::onBoardPicture(const BoardPicture& picture)
{
    // The inner QImage merely wraps the engine's buffer. copy() makes a deep copy before the
    // callback returns, so the GUI thread never reads that buffer later.
    const QImage img = QImage(picture.data, picture.width, picture.height, picture.stride, QImage::Format_ARGB32)
                           .copy();
    const BoardId id = picture.boardId;
    const QString name = QString::fromStdString(picture.name);
    // Posted with the page as context, so the call is discarded if the page is destroyed first.
    // Pictures and hides posted from one thread run in the order they were posted.
    QMetaObject::invokeMethod(
        this, [this, img, id, name] { showPicture(img, id, name); }, Qt::QueuedConnection);
}

void CWhiteBoard::onBoardHidden(const BoardId& boardId)
{
    QMetaObject::invokeMethod(
        this, [this, boardId] { hidePicture(boardId); }, Qt::QueuedConnection);
}

// ---- GUI thread ----

void CWhiteBoard::slot_onCreateBoardNotify(const Whiteboard board)
{
    // While a board is open, a board created by someone else is neither opened nor attached.
    if (m_open) {
        qDebug() << "slot_onCreateBoardNotify exist board";
        return;
    }
    if (!_module)
        return;
    // openBoard takes a pointer to a modifiable board, so the const parameter is copied. m_open is
    // not set here; the share notice does that.
    Whiteboard copy = board;
    _module->openBoard(&copy);
    _module->attachBoardWindow(&copy, boardWindowId());
    // Brings the new board into m_boards, over which the later annotation refresh runs.
    refreshBoards();
}

void CWhiteBoard::slot_onShareBoardNotify(const Whiteboard board)
{
    if (_room_wnd) {
        QWidget* frame = _room_wnd->frameWindow();
        // showNormal also ends a maximized or full-screen state, so it is used only when the frame
        // is not the active window.
        if (frame && !frame->isActiveWindow()) {
            frame->showNormal();
            frame->activateWindow();
        }
    }
    if (_module)
        _module->showBoard(board.id);
    m_open = true;
    m_later(kAnnotationRefreshMs, [this] { slot_getannotaionList(); });
}

void CWhiteBoard::slot_getannotaionList()
{
    if (!_module)
        return;
    IMAnnotaionInternal* annotation = _module->getAnnotation();
    if (!annotation)
        return;
    // Works on m_boards as last refreshed, without asking the module again.
    for (const Whiteboard& b : m_boards) {
        std::vector<std::string> list;
        annotation->getAnnotationList(b.id, list);
        annotation->refreshAnnotations(b.id);
    }
}

void CWhiteBoard::slot_onCloseBoardNotify(const BoardId boardId)
{
    // The picture is not touched here; it goes when hidePicture runs for this board.
    closeBoard(boardId);
    m_open = false;
}

void CWhiteBoard::slot_onRemoveBoardNotify(const BoardId boardId)
{
    if (_module)
        _module->removeBoard(boardId);
    m_open = false;
}

// Reached from the engine's notice and also directly from saveBoard, which passes an error and an
// empty name when saving could not start.
void CWhiteBoard::slot_onSaveBmpNotify(Result result, std::string fileName)
{
    if (!_room_wnd)
        return;
    if (result != 0) {
        _room_wnd->showTips(QString::fromUtf8("截图失败!"), kSaveTipMs);
        return;
    }
    _room_wnd->showTips(QString::fromUtf8("截图成功,已保存到当前目录下的文件名：") + QString::fromLocal8Bit(fileName.c_str()), kSaveTipMs);
}

// These notices need no action, but the constructor connects to the slots by name: removing one
// without its connect would still compile and fail only at run time.
void CWhiteBoard::slot_onUpdateBoardNotify(const Whiteboard) {}
void CWhiteBoard::slot_onAnnotationAddNotifiy(const BoardId, void*) {}
void CWhiteBoard::slot_onAnnotationDelNotifiy(const BoardId, const AnnotationId&) {}
void CWhiteBoard::slot_onAnnotationUpdateNotifiy(const BoardId, const AnnotationId&, void*) {}
void CWhiteBoard::slot_onAnnotationAddNotifiyStr(const BoardId, const std::string&) {}
void CWhiteBoard::slot_onAnnotationUpdateNotifiyStr(const BoardId, const AnnotationId&, const std::string&) {}
void CWhiteBoard::slot_onAnnotaionClearNotfiy(const BoardId, const std::string) {}

// ---- the board window ----

void CWhiteBoard::showPicture(const QImage& picture, const BoardId& boardId, const QString& name)
{
    // Size, title and position are set only when the window appears or the board changes, so later
    // pictures leave the user's own placement alone.
    const bool first = !isVisible() || m_shownBoard != boardId;
    m_picture = picture;
    m_shownBoard = boardId;
    if (first) {
        setWindowTitle(name);
        // Leaves room for the tool row: a 1280x720 picture under a row 32 high asks for 1280x752.
        const QSize want(picture.width(), picture.height() + m_tools->sizeHint().height());
        resize(want);
        if (_room_wnd && _room_wnd->frameWindow()) {
            int x = pos().x(), y = pos().y();
            center_over(_room_wnd->frameWindow(), this, &x, &y);
            move(x, y);
        }
        show();
        raise();
    }
    // Needed for each picture, since its size may change while the window's does not and no resize
    // event comes.
    layoutBoard();
    update();
}

void CWhiteBoard::hidePicture(const BoardId& boardId)
{
    // A late hide for a board that has since been replaced must not take the new one away.
    if (boardId.empty() || boardId != m_shownBoard)
        return;
    // Callers pass m_shownBoard itself by reference, so boardId is empty after this line and must
    // not be read again.
    m_shownBoard.clear();
    m_picture = QImage();
    // Ends a stroke in progress, so the moves and the release that follow are not forwarded.
    m_drawing = false;
    hide();
}

void CWhiteBoard::layoutBoard()
{
    const int top = m_tools->sizeHint().height();
    m_tools->setGeometry(0, 0, width(), top);
    const QRect area(0, top, width(), std::max(0, height() - top));
    if (m_picture.isNull() || area.isEmpty()) {
        // An empty rectangle switches off painting and new strokes until there is something to
        // show.
        m_boardRect = QRect();
        return;
    }
    // Scaled to fit, the whole board visible; one to one when it fits.
    QSize size = m_picture.size();
    // Only shrinks: a 1600x900 picture in an 800x600 area becomes 800x450.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    // Centred in the area below the tools: with a row 32 high, that 800x450 picture starts at y =
    // 32 + (600 - 450) / 2 = 107.
    m_boardRect = QRect(QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2),
                        size);
}

QPoint CWhiteBoard::toBoard(const QPoint& pos) const
{
    if (m_boardRect.isEmpty() || m_picture.isNull())
        return QPoint();
    const QPoint d = pos - m_boardRect.topLeft();
    // Multiplies before dividing to keep precision in whole numbers. With a 1600x900 picture drawn
    // 800x450 at (0, 107), window point (400, 332) gives (800, 450). Points outside the rectangle
    // are not clamped, so a drag past the edge yields coordinates outside the picture.
    return QPoint(d.x() * m_picture.width() / m_boardRect.width(), d.y() * m_picture.height() / m_boardRect.height());
}

void CWhiteBoard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x3a, 0x3a, 0x3a));
    if (!m_picture.isNull() && !m_boardRect.isEmpty())
        p.drawImage(m_boardRect, m_picture);
}

void CWhiteBoard::resizeEvent(QResizeEvent*)
{
    layoutBoard();
}

void CWhiteBoard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_boardRect.contains(event->pos()) || !m_window)
        return;
    const QPoint b = toBoard(event->pos());
    // A stroke counts as begun only if the engine accepts the press; otherwise the moves and the
    // release are ignored.
    m_drawing = BoardWindow::press(m_window, b.x(), b.y()) == kOk;
}

void CWhiteBoard::mouseMoveEvent(QMouseEvent* event)
{
    // m_drawing also implies a valid m_window, as the press required one and only the destructor
    // resets it.
    if (!m_drawing)
        return;
    const QPoint b = toBoard(event->pos());
    BoardWindow::move(m_window, b.x(), b.y());
}

void CWhiteBoard::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button does not end the stroke.
    if (!m_drawing || event->button() != Qt::LeftButton)
        return;
    m_drawing = false;
    // Sent even when the pointer has left the board, so each accepted press gets its release.
    const QPoint b = toBoard(event->pos());
    BoardWindow::release(m_window, b.x(), b.y());
}

void CWhiteBoard::closeEvent(QCloseEvent* event)
{
    // Closing the window closes the board here; the owner's close ends its share.
    event->accept();
    if (!m_shownBoard.empty())
        closeBoard(m_shownBoard);
    // The window is no longer visible after this, so another picture of the same board would count
    // as a first one and show it again.
    m_open = false;
}

void CWhiteBoard::penChanged()
{
    if (!m_window)
        return;
    // Buttons are listed in the order they were added, which is the table's order. With green
    // checked, index is 2 and the engine gets 0xFF3CA028.
    int index = 0;
    const QList<QAbstractButton*> buttons = m_colors->buttons();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            index = i;
    BoardWindow::setPen(m_window, boardColor(kPenColors[index].rgb), m_widths->currentData().toInt());
}

void CWhiteBoard::undoStroke()
{
    if (m_window)
        BoardWindow::undo(m_window);
}

void CWhiteBoard::clearStrokes()
{
    // Every own stroke goes at once and 撤销 cannot bring them back: ask first.
    if (!m_window || show_question_box(QString::fromUtf8("清空后无法撤销，确定清空您画的内容吗？"), this) != 1)
        return;
    if (m_window)
        BoardWindow::clear(m_window);
}

void CWhiteBoard::saveBoard()
{
    // Only a failure to start is reported here. The tip for a finished save comes through
    // onSaveBmpNotify.
    if (!m_window || BoardWindow::save(m_window, recordingsFolder().toStdString()) != kOk)
        slot_onSaveBmpNotify(kErrWrongState, std::string());
}
