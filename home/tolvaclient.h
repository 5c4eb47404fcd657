// The home window a signed-in user sees: the room buttons, the user's name with the
// account menu, the scheduled classes and the local recordings. It opens meeting
// rooms itself and reports what it shows to the login window as page and login status.
#pragma once

#include "shell/enginetypes.h"
#include "webclient/replyrecords.h"

#include <QMainWindow>
#include <QPoint>

namespace Ui {
class tolvaclientClass;
}

class CWndManger;
class CWaitTipWidget;
class CTipsMsg;
class QMenu;

class tolvaclient;
extern tolvaclient* g_tolvaclient;

class tolvaclient : public QMainWindow {
    Q_OBJECT
public:
    enum PendingAction { NoAction = 0, OpenOwnRoom = 2, StartClass = 4, JoinClass = 5 };
    // A class-list request not answered within this time counts as failed.
    static constexpr int kListTimeoutMs = 3000;
    // How long a tip of the window (the converter could not be started) stays.
    static constexpr int kTipMs = 6000;

    explicit tolvaclient(QWidget* parent = nullptr);
    ~tolvaclient() override;

    void setLoginInfo(LoginRespond info);
    const LoginRespond& loginInfo() const { return m_login; }
    void reset();
    void setRoomButtonsEnabled(bool value);
    void continuePendingAction();
    void showWaiting(bool busy);
    void requestRoom(const QString& roomId);
    void refreshRecordList();
    CWndManger* meetingWindow() const { return m_frame; }
    int pendingAction() const { return m_pending; }
    QString displayName() const { return m_displayName; }
    bool isInMeeting() const { return m_inMeeting; }
    int listTimerId() const { return m_refreshTimer; }
    bool isListRefreshPending() const { return m_refreshPending; }
    Ui::tolvaclientClass* form() const { return ui; }
    // The window's tip; null until one was shown.
    CTipsMsg* tip() const { return m_tip; }

public slots:
    void slot_open_videometting();
    void slot_join_metting();
    void slot_set_meeting();
    void slot_setting_page(bool checked = false);
    void slot_join_meeting_result(Result r);
    void slot_close_meetingroom(int reson);
    void slot_destroyed_meeting();
    void slot_switch_mainpage(bool checked);
    void slot_switch_mettingpage(bool checked);
    void slot_my_metting_info();
    void slot_my_record_info();
    void slot_refresh_listitems(bool showTip);
    void slot_refresh_listitems();
    void slot_handle_getInviteListRespond(bool ok, GetInviteListRespond reply);
    void slot_start_arranged_meeting(InviteMeetingInfo info);
    void slot_join_arranged_meeting(InviteMeetingInfo info);
    void slot_convert_recordFiles(QString folder);

signals:
    void sig_update_status(int userstaus, int connstatus);
    void sig_change_usr();
    void sig_log_off();
    void sig_quit();
    void sig_session_expired();
    void sig_emit_join_bymainpage(QString username, QString roomid, QString userid);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void openRoom(bool start, int action);
    void showUserName(const QString& name);
    void updateEmptyTip();
    bool isClassListShown() const;
    void stopListTimer();
    // start_qsf_converter on folder; a converter that cannot be started is named in the tip.
    void startConverter(const QString& folder);

    bool m_inMeeting = false;
    Ui::tolvaclientClass* ui;
    QString m_displayName;
    int m_refreshTimer = 0;
    bool m_refreshPending = false;
    bool m_silentRefresh = true;
    CWndManger* m_frame = nullptr;
    LoginRespond m_login;
    QVector<InviteMeetingInfo> m_classes;  // the class list as last received
    InviteMeetingInfo m_chosen;
    int m_pending = NoAction;
    QMenu* m_accountMenu = nullptr;
    CWaitTipWidget* m_wait = nullptr;
    CTipsMsg* m_tip = nullptr;
    // The room a relogin was made for: its parameters are fetched once the engine
    // runs again, before the pending action is carried out. Null when none.
    QString m_reloginRoom;
    // Where the window was when it was hidden (for a meeting or the join page): it
    // comes back there, not where the window manager would put a new window.
    QPoint m_hiddenAt;
    bool m_wasHidden = false;
    QPoint m_restoreTo;
    bool m_restorePending = false;
    bool m_settingsPlaced = false;  // the settings window was put over this window once
};
