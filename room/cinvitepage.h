// Invitation window: the join link, its QR code and outside devices.
#pragma once

#include <QString>
#include <QWidget>

class RoomWindow;

class CinvitePage : public QWidget {
    Q_OBJECT
public:
    CinvitePage(const QString& site, const QString& roomId, RoomWindow* room);

    void updateInviteInfo(const QString& id, bool joined, int code);

private:
    QString m_site;
    QString m_roomId;
    RoomWindow* m_room;
};
