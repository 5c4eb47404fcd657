// The top-level frame of one meeting: holds the room window and the docked
// participant list, and owns the way out of the meeting.
#pragma once

#include "orv/orvtypes.h"
#include "shell/enginetypes.h"

#include <QMap>
#include <QSplitter>
#include <QString>

class CCloseGuest;
class CCloseMaster;
class CTipsDlg;
class RoomWindow;
class CWndManger;

// Room id to the frame of that meeting.
extern QMap<QString, CWndManger*> g_roomManagers;
CWndManger* room_manager_lookup(const QString& roomId);

// The room id as the frame's title shows it: the digits grouped 3-4-3 by dashes
// ("801-0012-345"); a shorter id gets only the dashes that have digits after them
// ("800-001"), never blanks or a dash at the end.
QString grouped_room_id(const QString& roomId);
// The frame's title: the room id's label (which ends in its colon), the grouped id
// and, when there is one, the extra text after three blanks.
QString room_frame_title(const QString& roomId, const QString& extra);

class CWndManger : public QSplitter {
    Q_OBJECT
public:
    // The result a leave dialog ends with when a close reason interrupts it.
    static constexpr int kDialogInterrupted = 3;

    CWndManger(const QString& roomId, QWidget* parent = nullptr);
    ~CWndManger() override;

    RoomWindow* roomWindow() const { return m_roomWindow; }
    QSplitter* userSplitter() const { return m_userSplitter; }
    CCloseGuest* guestDialog() const { return m_guestDialog; }
    CCloseMaster* masterDialog() const { return m_masterDialog; }
    CTipsDlg* topTipsDialog() const { return m_topTips; }
    // sig_close_hide has been emitted: the meeting is over for this frame.
    bool isClosed() const { return m_closed; }

    // Leaves without any dialog or message and closes with the reason (a forced
    // log off); sig_close_hide(reason) is emitted before it returns unless a
    // close is already under way.
    void closeMeeting(int reason);

public slots:
    void slot_combinUserPage(bool docked);
    void uinit();
    void handleCloseReason(QString text, int reason, bool showDialog = true);
    QString GetRoomId() const;
    void updateWndTitle(QString extra);
    void slot_close_room(int reason);

signals:
    void sig_close_hide(int rt);
    void sig_mgr_wnd_joinresult(Result re);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void closeWithReason(QCloseEvent* event, int reason);
    void leaveAndTell(bool end, QCloseEvent* event);
    void endOpenDialogs();

    RoomWindow* m_roomWindow = nullptr;
    QSplitter* m_userSplitter = nullptr;
    QString m_roomId;
    bool m_firstShow = true;
    CCloseGuest* m_guestDialog = nullptr;
    CCloseMaster* m_masterDialog = nullptr;
    CTipsDlg* m_topTips = nullptr;
    bool m_inClose = false;
    bool m_closed = false;
    bool m_silent = false;
};
