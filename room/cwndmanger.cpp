#include "room/cwndmanger.h"

#include "room/roomwindow.h"
#include "shell/apputils.h"

#include <QCloseEvent>

QMap<QString, CWndManger*> g_roomManagers;

CWndManger* room_manager_lookup(const QString& roomId)
{
    return g_roomManagers.value(roomId, nullptr);
}

CWndManger::CWndManger(const QString& roomId, QWidget* parent) : QSplitter(parent), m_roomId(roomId)
{
    setObjectName("wndManager");
    m_room = new RoomWindow(roomId, this);
    setWindowTitle(get_string_var("orv3.meeting.id") + roomId);
    g_roomManagers.insert(roomId, this);
    connect(m_room, SIGNAL(sig_joinresult_notifypage(Result)), this, SIGNAL(sig_mgr_wnd_joinresult(Result)));
    connect(m_room, SIGNAL(sig_room_levae(int)), this, SLOT(slot_close_room(int)), Qt::QueuedConnection);
    connect(m_room, SIGNAL(sig_combine_userpage(bool)), this, SLOT(slot_combinUserPage(bool)));
    hide();
}

CWndManger::~CWndManger()
{
    if (g_roomManagers.value(m_roomId) == this)
        g_roomManagers.remove(m_roomId);
}

QString CWndManger::GetRoomId() const
{
    return m_room->getRoomId();
}

void CWndManger::slot_close_room(int reason)
{
    m_room->slot_stopRecord();
    closeMeeting(reason);
}

void CWndManger::closeMeeting(int reason)
{
    if (m_closed)
        return;
    m_closeReason = reason;
    close();
}

void CWndManger::slot_combinUserPage(bool)
{
}

void CWndManger::closeEvent(QCloseEvent* event)
{
    if (!m_closed) {
        m_closed = true;
        m_room->stopWorking();
        emit sig_close_hide(m_closeReason);
    }
    event->accept();
}
