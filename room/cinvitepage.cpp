#include "room/cinvitepage.h"

#include "room/roomwindow.h"

CinvitePage::CinvitePage(const QString& site, const QString& roomId, RoomWindow* room)
    : QWidget(room, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      m_site(site), m_roomId(roomId), m_room(room)
{
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowTitle(QString::fromUtf8("邀请他人加入教室"));
    hide();
}

void CinvitePage::updateInviteInfo(const QString&, bool, int) {}
