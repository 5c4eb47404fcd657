// The home window a signed-in user sees.
#pragma once

#include "shell/enginetypes.h"
#include "webclient/replyrecords.h"

#include <QMainWindow>

namespace Ui {
class tolvaclientClass;
}

class CWndManger;
class CWaitTipWidget;
class QMenu;

class tolvaclient;
extern tolvaclient* g_tolvaclient;

class tolvaclient : public QMainWindow {
    Q_OBJECT
public:
    enum PendingAction { NoAction = 0, OpenOwnRoom = 2, StartClass = 4, JoinClass = 5 };

    explicit tolvaclient(QWidget* parent = nullptr);
    ~tolvaclient() override;

    void setLoginInfo(LoginRespond info);
    const LoginRespond& loginInfo() const { return m_login; }
    void reset();
    void setRoomButtonsEnabled(bool value);
    void continuePendingAction();
    void showWaiting(bool busy);
    void requestRoom(const QString& roomId);
    CWndManger* meetingWindow() const { return m_frame; }
    int pendingAction() const { return m_pending; }
    QString displayName() const { return m_displayName; }
    Ui::tolvaclientClass* form() const { return ui; }

public slots:
    void slot_open_videometting();
    void slot_join_metting();
    void slot_join_meeting_result(Result r);
    void slot_close_meetingroom(int reson);
    void slot_destroyed_meeting();
    void slot_switch_mainpage(bool checked);
    void slot_switch_mettingpage(bool checked);

signals:
    void sig_update_status(int userstaus, int connstatus);
    void sig_change_usr();
    void sig_log_off();
    void sig_quit();
    void sig_session_expired();
    void sig_emit_join_bymainpage(QString username, QString roomid, QString userid);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void openRoom(bool start, int action);
    void showUserName(const QString& name);

    bool m_inMeeting = false;
    Ui::tolvaclientClass* ui;
    QString m_displayName;
    CWndManger* m_frame = nullptr;
    LoginRespond m_login;
    InviteMeetingInfo m_chosen;
    int m_pending = NoAction;
    QMenu* m_accountMenu = nullptr;
    CWaitTipWidget* m_wait = nullptr;
};
