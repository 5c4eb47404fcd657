#include "modules/cmodbase.h"

#include "room/roomwindow.h"

#include <QDebug>

CModBase::CModBase(QWidget* roomWnd) : QWidget(roomWnd), _room_wnd(qobject_cast<RoomWindow*>(roomWnd))
{
}

bool CModBase::checkWorking(const char* slotName) const
{
    const bool working = _room_wnd && _room_wnd->is_working();
    if (!working)
        qDebug() << slotName << " return; _room_wnd.is_working() " << working;
    return working;
}
