/*
 * Frames one meeting as a splitter with the room window on the left and the docked participant
 * list on the right, and takes the meeting down in order. Close requests come from the window
 * system, from slot_close_room or from closeMeeting, and meet in closeWithReason, which picks a
 * silent exit, a message or a leave dialog. The reason is stored in the room window, so one that
 * arrives while a dialog waits is picked up when that dialog ends. A completed close sets m_closed
 * and then emits sig_close_hide, after which the frame may be gone.
 */
#include "room/cwndmanger.h"

#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "room/ccloseguest.h"
#include "room/cclosemaster.h"
#include "room/closereason.h"
#include "room/roomwindow.h"
#include "shell/apputils.h"
#include "shell/ctipsdlg.h"

#include <QCloseEvent>
#include <QDebug>
#include <QMoveEvent>
#include <QPointer>
#include <QSplitterHandle>

// The constructor enters each frame and the destructor takes it out; a later frame with the same
// id replaces the entry.
QMap<QString, CWndManger*> g_roomManagers;

CWndManger* room_manager_lookup(const QString& roomId)
{
    return g_roomManagers.value(roomId, nullptr);
}

QString grouped_room_id(const QString& roomId)
{
    QString grouped = roomId;
    // The later position goes first, so that its dash does not shift the earlier one: "8010012345"
    // becomes "8010012-345", then "801-0012-345". The size test uses the original id, so "800001"
    // gets only the dash at 3.
    for (int at : {7, 3}) {
        if (roomId.size() > at)
            grouped.insert(at, QLatin1Char('-'));
    }
    return grouped;
}

QString room_frame_title(const QString& roomId, const QString& extra)
{
    QString title = get_string_var("orv3.meeting.id") + grouped_room_id(roomId);
    if (!extra.isEmpty())
        title += QStringLiteral("   ") + extra;
    return title;
}

CWndManger::CWndManger(const QString& roomId, QWidget* parent) : QSplitter(parent), m_roomId(roomId)
{
    m_roomWindow = new RoomWindow(roomId, nullptr);
    m_userSplitter = new QSplitter(nullptr);
    setObjectName("wndManager");
    addWidget(m_roomWindow);

    setWindowTitle(room_frame_title(roomId, QString()));
    setGeometry(400, 200, 1024, 650);

    if (CUsersPage* users = m_roomWindow->getUsersPage())
        m_userSplitter->addWidget(users->dockedList());
    addWidget(m_userSplitter);
    if (CUsersPage* users = m_roomWindow->getUsersPage())
        users->hide();
    m_userSplitter->hide();
    // The handle between room and list is disabled, so the user cannot drag the width that
    // slot_combinUserPage sets.
    if (QSplitterHandle* h = handle(1))
        h->setDisabled(true);

    connect(m_roomWindow, SIGNAL(sig_combine_userpage(bool)), this, SLOT(slot_combinUserPage(bool)));
    connect(m_roomWindow, SIGNAL(sig_joinresult_notifypage(Result)), this, SIGNAL(sig_mgr_wnd_joinresult(Result)));
    // Queued, so the close runs from the event loop after the room window's emitting code has
    // returned; it can open a dialog and end with the room window deleted.
    connect(m_roomWindow, SIGNAL(sig_room_levae(int)), this, SLOT(slot_close_room(int)), Qt::QueuedConnection);

    g_roomManagers.insert(roomId, this);

    m_topTips = new CTipsDlg(m_roomWindow);
    m_masterDialog = new CCloseMaster(nullptr);
    m_guestDialog = new CCloseGuest(nullptr);
    m_firstShow = true;
}

CWndManger::~CWndManger()
{
    uinit();
    // The entry may belong to a newer frame of the same room, which has to stay registered.
    if (g_roomManagers.value(m_roomId) == this)
        g_roomManagers.remove(m_roomId);
}

// May run before the destructor: each pointer is cleared, so a second run does nothing. The two
// leave dialogs have no parent and would outlive the frame without the deletes here.
void CWndManger::uinit()
{
    if (m_roomWindow) {
        RoomWindow* room = m_roomWindow;
        // Cleared before the delete, so that handlers running during the destruction, such as
        // moveEvent, find null and not a half-destroyed window.
        m_roomWindow = nullptr;
        m_topTips = nullptr;  // a child of the room window
        delete room;
    }
    if (m_userSplitter) {
        QSplitter* s = m_userSplitter;
        m_userSplitter = nullptr;
        delete s;
    }
    delete m_masterDialog;
    m_masterDialog = nullptr;
    delete m_guestDialog;
    m_guestDialog = nullptr;
}

QString CWndManger::GetRoomId() const
{
    return m_roomWindow ? m_roomWindow->getRoomId() : m_roomId;
}

void CWndManger::updateWndTitle(QString extra)
{
    setWindowTitle(room_frame_title(GetRoomId(), extra));
}

void CWndManger::showEvent(QShowEvent* event)
{
    // Only the first show sets the size; later shows keep what the user chose.
    if (m_firstShow) {
        resize(1024, 550);
        m_firstShow = false;
    }
    QSplitter::showEvent(event);
}

void CWndManger::moveEvent(QMoveEvent* event)
{
    if (m_roomWindow)
        m_roomWindow->frameMoved(event->pos());
    QSplitter::moveEvent(event);
}

void CWndManger::slot_combinUserPage(bool docked)
{
    qDebug() << "combinUserPage b.." << docked;
    CUsersPage* users = m_roomWindow ? m_roomWindow->getUsersPage() : nullptr;
    if (!users || !m_userSplitter)
        return;
    CUserPageUi* dockedList = users->dockedList();
    CUserPageUi* windowList = users->windowList();
    if (dockedList->parentWidget() != m_userSplitter)
        m_userSplitter->addWidget(dockedList);
    // The search state moves from the list in use to the one about to be shown. isVisible is also
    // false while the surrounding splitter is hidden, so the window list is then the source.
    CUserPageUi* source = dockedList->isVisible() ? dockedList : windowList;
    CUserPageUi* target = source == dockedList ? windowList : dockedList;
    target->setSearchText(source->searchText());
    target->setSearchVisible(source->isSearchVisible());
    if (docked) {
        if (isFullScreen()) {
            dockedList->setCombined(true);
            windowList->setCombined(true);
        }
        const QList<int> s = sizes();
        // A quarter of the room window, but never less than the list can be: the
        // splitter would collapse a narrower pane to nothing.
        const int least = qMax(dockedList->minimumWidth(), dockedList->minimumSizeHint().width());
        // With a room window 1024 wide and a least width of 200 the list gets 256; at 600 the
        // quarter would be 150, so it gets 200.
        const int w = s.isEmpty() ? 0 : qMax(s.first() / 4, least);
        m_userSplitter->resize(w, m_roomWindow->height());
        m_userSplitter->show();
        dockedList->show();
        // A nested splitter without a visible pane takes no room; let it see the
        // list at once, before the sizes are set.
        m_userSplitter->refresh();
        windowList->hide();
        // The list takes its quarter from the room window, whatever the splitter's
        // own share-out would give it.
        if (!s.isEmpty())
            setSizes({s.first() - w - handleWidth(), w});
    } else {
        dockedList->hide();
        m_userSplitter->hide();
        windowList->show();
        windowList->raise();
    }
    qDebug() << "slot_combinUserPage e..";
    refresh();
}

void CWndManger::endOpenDialogs()
{
    for (QDialog* d : {static_cast<QDialog*>(m_masterDialog), static_cast<QDialog*>(m_guestDialog)}) {
        if (!d)
            continue;
        // done makes the waiting exec return kDialogInterrupted, which tells closeWithReason to
        // read the stored reason again. The code after exec runs later, once control is back in
        // that dialog's event loop.
        if (d->isVisible())
            d->done(kDialogInterrupted);
        else
            d->hide();
    }
}

void CWndManger::slot_close_room(int reason)
{
    qDebug() << "slot_close_room =" << reason;
    if (m_closed || !m_roomWindow)
        return;  // the meeting is already over for this frame
    // A waiting close handles the stored reason once its dialog ends; a user close
    // never replaces a reason already stored.
    if (reason != CloseByUser || !m_inClose)
        m_roomWindow->setCloseReason(reason);
    if (reason != CloseByUser)
        endOpenDialogs();
    // With a close already under way, the code waiting on the dialog finishes the job; a second
    // close would start the leave steps twice.
    if (!m_inClose)
        close();
}

void CWndManger::closeMeeting(int reason)
{
    if (m_closed || !m_roomWindow)
        return;
    // Set before the dialogs are ended, so that a close resumed by the interruption takes the
    // silent path too, whatever its reason.
    m_silent = true;
    m_roomWindow->setCloseReason(reason);
    endOpenDialogs();
    if (!m_inClose)
        close();
}

void CWndManger::handleCloseReason(QString text, int reason, bool showDialog)
{
    // exec runs an event loop in which this frame can be deleted or the meeting closed by another
    // path, hence both checks after it.
    QPointer<CWndManger> self(this);
    hide();
    if (showDialog && m_guestDialog) {
        int x = 0, y = 0;
        center_over(this, m_guestDialog, &x, &y);
        m_guestDialog->move(x, y);
        m_guestDialog->hide_cancle();
        m_guestDialog->setTips(text);
        m_guestDialog->exec();
        if (!self)
            return;
    }
    if (m_closed || !m_roomWindow)
        return;
    m_roomWindow->slot_stopRecord();
    m_roomWindow->leaveRoom();
    m_roomWindow->emitLeaveRoom();
    // Set before the signal, so that a close request made by a receiver finds the meeting already
    // over and does not leave twice.
    m_closed = true;
    emit sig_close_hide(reason);
    // The receiver may have deleted this frame: nothing of it is touched from here.
}

// Callers have checked m_roomWindow. Recording stops while the room is still joined, and the
// signal comes last because its receiver may delete this frame.
void CWndManger::leaveAndTell(bool end, QCloseEvent* event)
{
    m_roomWindow->slot_stopRecord();
    if (end)
        m_roomWindow->endRoom();
    else
        m_roomWindow->leaveRoom();
    m_roomWindow->emitLeaveRoom();
    m_closed = true;
    event->accept();
    emit sig_close_hide(CloseByUser);
}

void CWndManger::closeEvent(QCloseEvent* event)
{
    if (m_closed || !m_roomWindow) {
        event->accept();
        return;
    }
    // Only the outermost close event resets m_inClose. A nested one, arriving while a dialog
    // waits, must leave it set, or slot_close_room would start another close.
    const bool outer = !m_inClose;
    m_inClose = true;
    QPointer<CWndManger> self(this);
    closeWithReason(event, m_roomWindow ? m_roomWindow->getCloseReason() : int(CloseByUser));
    if (self && outer)
        m_inClose = false;
}

// Silent reasons go first, then those with a message, then the host's dialog, and last the
// guest's, which is skipped when no confirmation is wanted. For a reason other than the user's,
// isServerLeave also leads to the message.
void CWndManger::closeWithReason(QCloseEvent* event, int reason)
{
    qDebug() << "closeEvent reason=" << reason;
    QPointer<CWndManger> self(this);
    const CloseHandling handling = close_handling(reason);
    if (m_silent || handling == CloseHandling::Silent) {
        event->accept();
        handleCloseReason(QString(), reason, false);
        return;
    }
    if (handling == CloseHandling::Message || (reason != CloseByUser && m_roomWindow->isServerLeave())) {
        event->accept();
        handleCloseReason(close_message(reason), reason, true);
        return;
    }
    int x = 0, y = 0;
    if (m_roomWindow->isHost()) {
        center_over(this, m_masterDialog, &x, &y);
        m_masterDialog->move(x, y);
        const int result = m_masterDialog->exec();
        if (!self)
            return;
        if (m_closed || !m_roomWindow)
            return;
        // 1 leaves the meeting and 2 ends it through endRoom.
        if (result == 1 || result == 2) {
            leaveAndTell(result == 2, event);
            return;
        }
        // Example: a reason with a message arrives while the host is still choosing. The dialog
        // returns 3, and this call starts over with the stored reason, accepts the event and shows
        // the message.
        if (result == kDialogInterrupted) {
            closeWithReason(event, m_roomWindow->getCloseReason());
            return;
        }
        event->ignore();  // the meeting goes on
        return;
    }
    if (!m_roomWindow->isConfirmLeave()) {
        leaveAndTell(false, event);
        return;
    }
    center_over(this, m_guestDialog, &x, &y);
    m_guestDialog->move(x, y);
    const int result = m_guestDialog->exec();
    if (!self)
        return;
    if (m_closed || !m_roomWindow)
        return;
    if (result == 1) {
        leaveAndTell(false, event);
        return;
    }
    if (result == kDialogInterrupted) {
        closeWithReason(event, m_roomWindow->getCloseReason());
        return;
    }
    event->ignore();
}
