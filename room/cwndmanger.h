// The top-level frame of one meeting, holding its room window.
#pragma once

#include "orv/orvtypes.h"
#include "shell/enginetypes.h"

#include <QMap>
#include <QSplitter>
#include <QString>

class RoomWindow;
class CWndManger;

// Room id to the frame of that meeting.
extern QMap<QString, CWndManger*> g_roomManagers;
CWndManger* room_manager_lookup(const QString& roomId);

class CWndManger : public QSplitter {
    Q_OBJECT
public:
    CWndManger(const QString& roomId, QWidget* parent = nullptr);
    ~CWndManger() override;

    RoomWindow* roomWindow() const { return m_room; }
    QString GetRoomId() const;
    int closeReason() const { return m_closeReason; }

    // Leaves the meeting and closes the frame with the given reason.
    void closeMeeting(int reason);

public slots:
    void slot_close_room(int reason);
    void slot_combinUserPage(bool docked);

signals:
    void sig_mgr_wnd_joinresult(Result re);
    void sig_close_hide(int reason);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    RoomWindow* m_room = nullptr;
    QString m_roomId;
    int m_closeReason = 0;
    bool m_closed = false;
};
