// The start window and controller of everything outside a meeting: sign-in, engine
// start, session, tray menu, join requests, log off, change of user and quit.
#pragma once

#include "shell/crecvparamthread.h"
#include "shell/enginetypes.h"
#include "shell/joinparams.h"
#include "webclient/replyrecords.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QThread>

#include <functional>

namespace Ui {
class loginframeClass;
}

class CKeepData;
class QMenu;
class QAction;
class QMovie;
class initworker;
class loginjoin;
class tolvaclient;
class loginframe;
class RoomWindow;

extern loginframe* g_loginWindow;
// Set by a join request with a session id: open the own room once signed in. A failed
// sign-in or engine start clears it.
extern bool g_openMeetingAfterLogin;

// Whether an engine started elapsedMs ago is at least `minutes` whole minutes old.
bool engine_age_reached(qint64 elapsedMs, qint64 minutes);

class loginframe : public QMainWindow {
    Q_OBJECT
public:
    enum PageStatus { PageHome = 513, PageSignedOut = 514, PageJoinFromHome = 516, PageMeetingFromHome = 517,
                      PageMeetingJoinedFromHome = 519, PageMeetingSignedOut = 520 };
    enum LoginStatus { LoginSignedOut = 256, LoginSigningIn = 257, LoginOther = 258 };

    explicit loginframe(QWidget* parent = nullptr);
    ~loginframe() override;

    void showStart();

    // Engine start through the worker; joinTag marks a start for the join page.
    void initSdkWithToken(QString token, bool joinTag, QString roomServer = QString());
    void uninitEngine();
    bool isEngineReady() const { return m_engineReady; }
    initworker* initWorker() const { return m_worker; }
    bool* directJoinFlag() { return &m_directJoin; }
    void setJoinEnabled(bool enabled);
    bool isEngineInitOlderThan(qint64 minutes) const;
    // Makes the running engine count as started ms earlier (tests of the age rule).
    void ageEngine(qint64 ms) { m_initTimeOffset += ms; }
    void relogin();
    void requestParams(QString roomId);
    void updateStatus(int login, int page);
    void dispatchJoinParams();
    // Runs box, a box about a join request that tells the user something (a refusal, a
    // failed join). Requests that arrive while it is open wait, the newest replacing the
    // one before it; the one left waiting is handled once when it has closed.
    void runJoinRequestBox(const std::function<void()>& box);
    CKeepData* store() const { return m_store; }

    // State read by the other windows and by tests.
    int pageStatus() const { return m_pageStatus; }
    int previousPageStatus() const { return m_prevPageStatus; }
    int loginStatus() const { return m_loginStatus; }
    const JoinMeetingParams& pendingJoinParams() const { return m_joinParams; }
    const LoginRespond& loginReply() const { return m_login; }
    bool joinMark() const { return m_joinMark; }
    bool reloginMark() const { return m_reloginMark; }
    int refreshTimerId() const { return m_refreshTimer; }
    tolvaclient* homeWindow() const { return m_home; }
    loginjoin* joinPage() const { return m_joinPage; }
    QMenu* trayMenu() const { return m_trayMenu; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    Ui::loginframeClass* form() const { return ui; }

public slots:
    void directJoinMeeting(QMap<QString, QString> params);
    // A request from the local socket: a show request (is_show_request) brings the
    // current page's window to the front as the tray's "open" does; any other is
    // dropped with a log line unless it asks for something (is_actionable_join_request),
    // else directJoinMeeting.
    void slot_socket_join_request(QMap<QString, QString> params);

    void slot_enter_loginpage();
    void slot_enter_frontpage();
    void slot_enter_joinpage();
    void slot_close_loginpage(bool ismain);
    void slot_password_changed(QString text);
    void slot_return_lgoin();
    void login_timeou();

    void slot_login_tolva();
    void slot_login_by_session(QString sessionid);
    void slot_login_respond(bool ok, LoginRespond rep);
    void slot_reloin_token(bool ok, LoginRespond rep);
    void slot_onInitResult(Result result);
    void slot_refresh_respond(bool ok, RefreshSession rs);
    void slot_get_master_param_respond(bool ok, ParamInfo p);

    void slot_update_action_status(int userstatus, int constatus);
    void slot_action_join_meeting();
    void slot_action_open_page();
    void slot_action_log_off();
    void slot_action_quit();
    void slot_action_login();
    void slot_changeuser();
    void iconIsActived(QSystemTrayIcon::ActivationReason reason);

signals:
    void sig_initSdkWithToken(QString token, bool join_tag, QString room_server);
    void sig_uinitEngin();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setTrayIcon(int status);
    void buildTrayMenu();
    void onLoginSucceeded();
    void cleanup();
    void resetLoginReply();
    void killRefreshTimer();
    void clearEngineMarks();
    // The room window of the running meeting: the join page's, else the home window's.
    RoomWindow* runningRoomWindow() const;
    // Ends a request: `dropped` also clears the direct-join flag and the wish to open the
    // own room after sign-in (no join follows).
    void clearRequest(bool dropped);
    // show_question_box for a join request; later requests wait while it is open, and
    // the answer decides about the newest of them.
    int askAboutJoinRequest(const QString& question);

    Ui::loginframeClass* ui;
    QThread m_workerThread;
    CRecvParamThread m_pipeThread;
    bool m_busy = false;
    bool m_directJoin = false;
    loginjoin* m_joinPage = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMovie* m_loading = nullptr;
    tolvaclient* m_home = nullptr;
    QString m_serverUrl;
    QString m_account;
    QString m_password;
    int m_loginStatus = LoginSignedOut;
    int m_pageStatus = PageSignedOut;
    int m_prevPageStatus = PageSignedOut;
    QMenu* m_trayMenu = nullptr;
    QAction* m_actJoin = nullptr;
    QAction* m_actOpen = nullptr;
    QAction* m_actLogoff = nullptr;
    QAction* m_actQuit = nullptr;
    QAction* m_actLogin = nullptr;
    bool m_engineReady = false;
    bool m_joinMark = false;
    LoginRespond m_login;
    QElapsedTimer m_initTime;
    qint64 m_initTimeOffset = 0;
    bool m_reloginMark = false;
    initworker* m_worker = nullptr;
    int m_refreshTimer = 0;
    JoinMeetingParams m_joinParams;
    bool m_joinBoxOpen = false;  // a box about a join request is open
    CKeepData* m_store = nullptr;
    bool m_signedInBySession = false;  // the current sign-in came from a session id
    bool m_reloginBySession = false;   // a session sign-in under way stands for a relogin
    bool m_cleanedUp = false;
};
