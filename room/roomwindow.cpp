#include "room/roomwindow.h"

#include "room/cwndmanger.h"
#include "shell/cappsettings.h"
#include "shell/enginetypes.h"

#include <QDebug>
#include <QTimer>

RoomWindow::RoomWindow(const QString& roomId, QWidget* parent) : QWidget(parent), m_roomId(roomId)
{
    m_recordPath = CAppSettings::instance()->recordedFilesPath();
}

RoomWindow::~RoomWindow() = default;

kovi::orv::Result RoomWindow::join(const QString& name, const QString& userId, const QString& third, bool isHost)
{
    m_name = name;
    m_userId = userId.isEmpty() ? CAppSettings::instance()->getUserId() : userId;
    m_third = third;
    m_joinedAsOwner = isHost;
    m_isHost = isHost;
    // The meeting itself is joined through the engine room; until then the join succeeds at once.
    QTimer::singleShot(0, this, [this] { emit sig_joinresult_notifypage(0); });
    return 0;
}

void RoomWindow::emitServiceLeave()
{
    emit sig_room_levae(457);
}

void RoomWindow::slot_stopRecord()
{
    qDebug() << "stop record";
}

CWndManger* RoomWindow::GetSelfMgr() const
{
    return room_manager_lookup(m_roomId);
}
