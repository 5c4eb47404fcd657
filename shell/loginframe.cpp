/*
 * Runs the program from sign-in to quit: it owns the home window, the join page, the tray icon,
 * the engine's worker thread and the thread that receives join requests. A sign-in reply brings a
 * token, the token starts the engine on the worker, and marks set beforehand tell
 * slot_onInitResult which flow to resume when the result returns. A join request waits in
 * m_joinParams and is handled by dispatchJoinParams according to m_pageStatus, which the other
 * windows report by signal. Log off and change of user reset these marks, and cleanup ends the
 * threads before it deletes the windows.
 */
#include "shell/loginframe.h"

#include "home/tolvaclient.h"
#include "room/closereason.h"
#include "room/cwndmanger.h"
#include "room/roomwindow.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ckeepdata.h"
#include "shell/initworker.h"
#include "shell/loginjoin.h"
#include "shell/msgbox.h"
#include "ui_loginframe.h"
#include "webclient/chttphandle.h"
#include "webclient/httpsender.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QMenu>
#include <QMessageBox>
#include <QMovie>
#include <QTimer>

loginframe* g_loginWindow = nullptr;
// Set when a join request starts a sign-in by session. onLoginSucceeded uses it up once, and
// clearRequest(true) drops it.
bool g_openMeetingAfterLogin = false;

namespace {

const char* const kVersion = "v3.5.1";
constexpr int kReplyDelayMs = 500;
constexpr int kRefreshIntervalMs = 3600000;

// Letter case does not matter here, so "TRUE" counts too, unlike the "uninstall" test, which wants
// exactly "true".
bool is_true(const QString& value)
{
    return value.toLower() == QLatin1String("true");
}

}  // namespace

// Only whole minutes count: with a limit of 2, 119999 ms divides to 1 and is not enough, while
// 120000 ms is. A limit of zero or less is never reached, which turns the check off.
bool engine_age_reached(qint64 elapsedMs, qint64 minutes)
{
    if (minutes <= 0)
        return false;
    return elapsedMs / 60000 >= minutes;
}

loginframe::loginframe(QWidget* parent) : QMainWindow(parent), ui(new Ui::loginframeClass)
{
    // A queued signal copies its arguments by registered type. sig_onInitResult crosses from the
    // worker's thread to this one, so without the registration of Result Qt could not deliver it.
    qRegisterMetaType<Result>("Result");
    qRegisterMetaType<kovi::RoomId>("kovi::RoomId");
    qRegisterMetaType<kovi::orv::RoomInfo>("kovi::orv::RoomInfo");
    qRegisterMetaType<kovi::orv::RoomInfosType>("kovi::orv::RoomInfosType");
    g_loginWindow = this;

    m_store = new CKeepData;
    m_store->load();

    m_engineReady = false;
    m_joinMark = false;
    m_directJoin = false;

    ui->setupUi(this);
    m_tray = new QSystemTrayIcon(this);
    m_tray->setObjectName("systemtray");
    setTrayIcon(LoginSignedOut);
    m_loading = new QMovie(app_dir_path() + "custom/images/loading.gif", QByteArray(), this);
    ui->label_load->setMovie(m_loading);
    m_loading->start();
    setWindowTitle(get_string_var("orv3.name"));
    m_serverUrl = CAppSettings::instance()->getInitSite();
    m_worker = new initworker;

    // Neither the home window nor the join page is given a parent here, so hiding this window does
    // not hide them, and cleanup has to delete them itself.
    m_home = new tolvaclient(nullptr);
    m_home->hide();
    connect(m_home, SIGNAL(sig_update_status(int, int)), this, SLOT(slot_update_action_status(int, int)));
    connect(m_home, SIGNAL(sig_change_usr()), this, SLOT(slot_changeuser()));
    // An expired session takes the same path as a change of user, so a join request still waiting
    // is dispatched afterwards in both cases.
    connect(m_home, SIGNAL(sig_session_expired()), this, SLOT(slot_changeuser()));
    connect(m_home, SIGNAL(sig_log_off()), this, SLOT(slot_action_log_off()));
    connect(m_home, SIGNAL(sig_quit()), this, SLOT(slot_action_quit()));

    m_joinPage = new loginjoin(nullptr);
    m_joinPage->hide();
    connect(m_joinPage, SIGNAL(sig_update_status(int, int)), this, SLOT(slot_update_action_status(int, int)));
    // A join asked for in the home window goes straight to the join page without passing through
    // this window.
    connect(m_home, SIGNAL(sig_emit_join_bymainpage(QString, QString, QString)), m_joinPage,
            SLOT(slot_join_room_bymainpage(QString, QString, QString)));
    connect(m_joinPage, SIGNAL(sig_close_wnd(bool)), this, SLOT(slot_close_loginpage(bool)));

    connect(ui->pushButton_loginPage, SIGNAL(clicked()), this, SLOT(slot_enter_loginpage()));
    connect(ui->pushButton_back, SIGNAL(clicked()), this, SLOT(slot_enter_frontpage()));
    connect(ui->pushButton_joinPage, SIGNAL(clicked()), this, SLOT(slot_enter_joinpage()));
    connect(ui->pushButton_login, SIGNAL(clicked()), this, SLOT(slot_login_tolva()));
    connect(ui->lineEdit_pwd, SIGNAL(returnPressed()), this, SLOT(slot_return_lgoin()));
    connect(ui->lineEdit_user, SIGNAL(returnPressed()), this, SLOT(slot_return_lgoin()));
    // No textChanged has fired yet for the empty password field, so the button has to start
    // disabled by hand.
    ui->pushButton_login->setEnabled(false);

    // moveToThread needs an object without a parent. From here on the worker belongs to its
    // thread, which deletes it on finishing; deleting it from this thread as well would be a
    // double delete.
    m_worker->moveToThread(&m_workerThread);
    connect(&m_workerThread, SIGNAL(finished()), m_worker, SLOT(deleteLater()));
    m_workerThread.start(QThread::InheritPriority);
    m_pipeThread.start(QThread::InheritPriority);

    connect(&m_pipeThread, SIGNAL(sig_joinMeetingParams(QMap<QString, QString>)), this,
            SLOT(slot_socket_join_request(QMap<QString, QString>)));
    // Sender and receiver live in different threads, so these signals are queued: emit returns at
    // once, the engine calls run on the worker in the order sent, and the GUI never waits for
    // them.
    connect(this, SIGNAL(sig_initSdkWithToken(QString, bool, QString)), m_worker,
            SLOT(slot_initSdkWithToken(QString, bool, QString)));
    connect(this, SIGNAL(sig_uinitEngin()), m_worker, SLOT(slot_uinitEngin()));
    connect(m_worker, SIGNAL(sig_onInitResult(Result)), this, SLOT(slot_onInitResult(Result)));
    CHttpHandle* http = CHttpHandle::instance();
    connect(http, SIGNAL(sig_http_login_respond(bool, LoginRespond)), this, SLOT(slot_login_respond(bool, LoginRespond)));
    connect(http, SIGNAL(sig_relogin_token(bool, LoginRespond)), this, SLOT(slot_reloin_token(bool, LoginRespond)));
    connect(http, SIGNAL(sig_get_param_respond_login(bool, ParamInfo)), this,
            SLOT(slot_get_master_param_respond(bool, ParamInfo)));
    connect(http, SIGNAL(sig_refresh_session(bool, RefreshSession)), this, SLOT(slot_refresh_respond(bool, RefreshSession)));
    connect(ui->lineEdit_pwd, SIGNAL(textChanged(QString)), this, SLOT(slot_password_changed(QString)));
    // An error stays until the user types: a focus change alone (the form coming back
    // after a failed sign-in) leaves it.
    connect(ui->lineEdit_user, SIGNAL(textEdited(QString)), ui->label_err_tips, SLOT(clear()));
    connect(ui->lineEdit_pwd, SIGNAL(textEdited(QString)), ui->label_err_tips, SLOT(clear()));

    ui->lineEdit_pwd->installEventFilter(this);
    ui->label_version1->setText(kVersion);
    ui->label_version2->setText(kVersion);
    ui->pushButton_loginPage->setText(get_string_var("orv3.login"));
    ui->pushButton_joinPage->setText(get_string_var("orv3.join"));

    buildTrayMenu();

    m_busy = false;
    m_reloginMark = false;
    m_pageStatus = PageSignedOut;
    m_refreshTimer = 0;
}

loginframe::~loginframe()
{
    cleanup();
    // A window created later may have taken over the global pointer, so it is cleared only while
    // it still points here.
    if (g_loginWindow == this)
        g_loginWindow = nullptr;
    delete ui;
}

void loginframe::showStart()
{
    // Automatic sign-in begins before show(), so with a stored account and password the window
    // first appears on the waiting page instead of the front page.
    if (CAppSettings::instance()->isAutoLogin())
        slot_enter_loginpage();
    show();
}

// ---- page navigation -------------------------------------------------------------

void loginframe::slot_enter_loginpage()
{
    // The stack's indexes are used as plain numbers throughout: 0 is the front page, 1 the sign-in
    // form and 2 the page shown while a sign-in is under way.
    ui->stackedWidget->setCurrentIndex(1);
    if (CAppSettings::instance()->isAutoLogin()) {
        ui->lineEdit_user->setText(m_store->account());
        ui->lineEdit_pwd->setText(m_store->password());
        ui->checkBox->setChecked(true);
        // Filling in a stored password of fewer than 6 characters makes slot_password_changed
        // disable the button. It is enabled regardless, and the sign-in starts by a direct call,
        // not by a click.
        ui->pushButton_login->setEnabled(true);
        slot_login_tolva();
    } else {
        ui->lineEdit_user->setText(m_store->account());
    }
    updateStatus(LoginOther, PageSignedOut);
}

void loginframe::slot_enter_frontpage()
{
    ui->stackedWidget->setCurrentIndex(0);
}

void loginframe::slot_enter_joinpage()
{
    // The tray and incoming join requests reach this slot without the button, so disabling the
    // button alone would not keep them out during a meeting. setJoinEnabled keeps m_busy and the
    // buttons in step.
    if (m_busy) {
        qDebug() << "bjoin is true ,not join";
        return;
    }
    qDebug() << "enter join page";
    hide();
    // Changing the window flags hides a visible window, so show() has to come after it.
    m_joinPage->setWindowFlags(m_joinPage->windowFlags() & ~Qt::WindowMinimizeButtonHint & ~Qt::WindowMaximizeButtonHint);
    m_joinPage->show();
    m_joinPage->activateWindow();
}

void loginframe::slot_close_loginpage(bool ismain)
{
    // The window to return to is home when the page says so or home is still visible, otherwise
    // this one. In both branches it is shown before the join page hides, so something of the
    // program stays on screen.
    if (ismain || m_home->isVisible()) {
        m_home->setRoomButtonsEnabled(true);
        m_home->showNormal();
        m_home->activateWindow();
        m_joinPage->hide();
        updateStatus(LoginOther, PageHome);
        hide();
    } else {
        showNormal();
        activateWindow();
        m_joinPage->hide();
    }
}

void loginframe::login_timeou()
{
    // Runs after a failed and after a successful sign-in alike, so that the window shows the form,
    // not the waiting page, when it next appears.
    if (m_loginStatus <= LoginOther)
        ui->stackedWidget->setCurrentIndex(1);
}

void loginframe::slot_password_changed(QString)
{
    // The length is a hint to anyone reading the log: it stays out of it.
    ui->pushButton_login->setEnabled(ui->lineEdit_pwd->text().length() >= 6);
}

void loginframe::slot_return_lgoin()
{
    // Enter does what the button does, and nothing while the button is disabled.
    ui->pushButton_login->click();
}

bool loginframe::eventFilter(QObject* watched, QEvent* event)
{
    // Repeats the length check that textChanged makes. The event goes on to the base class either
    // way, so the field's own key handling is not disturbed.
    if (watched == ui->lineEdit_pwd && event->type() == QEvent::KeyRelease)
        slot_password_changed(ui->lineEdit_pwd->text());
    return QMainWindow::eventFilter(watched, event);
}

void loginframe::closeEvent(QCloseEvent* event)
{
    // Elsewhere this window is put away with hide(), which sends no close event. A real close
    // therefore means the end of the program, even if other windows exist.
    QCoreApplication::exit(0);
    event->accept();
}

void loginframe::showEvent(QShowEvent* event)
{
    qDebug() << "login window shown";
    QMainWindow::showEvent(event);
}

// ---- sign-in ---------------------------------------------------------------------

void loginframe::slot_login_tolva()
{
    m_joinPage->hide();
    m_loginStatus = LoginSigningIn;
    // Kept as members because relogin sends them again later, when the fields may have been
    // cleared or changed.
    m_account = ui->lineEdit_user->text();
    m_password = ui->lineEdit_pwd->text();
    if (m_account.isEmpty()) {
        ui->label_err_tips->setText(get_string_var("orv3.login.fail.mail_account"));
        qDebug() << "user err null";
        return;
    }
    if (m_password.isEmpty()) {
        ui->label_err_tips->setText(get_string_var("orv3.login.fail.pwd_is_empty"));
        qDebug() << "pwd is null";
        return;
    }
    CAppSettings::instance()->setIsAutoLogin(ui->checkBox->isChecked());
    ui->stackedWidget->setCurrentIndex(2);
    // Both marks go down before the request is sent. A leftover m_reloginBySession would make
    // slot_login_respond treat the answer as a relogin, and a leftover m_signedInBySession would
    // keep onLoginSucceeded from storing the account.
    m_signedInBySession = false;
    m_reloginBySession = false;
    emit HttpSender::instance()->sig_http_login_request(m_account, m_password, m_serverUrl);
}

void loginframe::slot_login_by_session(QString sessionid)
{
    ui->stackedWidget->setCurrentIndex(2);
    // The first sign-in by session and its later repeat are both answered in slot_login_respond;
    // m_reloginBySession is what tells them apart. This mark makes relogin use the session instead
    // of the password.
    m_signedInBySession = true;
    m_reloginBySession = false;
    emit HttpSender::instance()->sig_loginbySessionid(m_serverUrl, sessionid);
}

void loginframe::slot_login_respond(bool ok, LoginRespond rep)
{
    if (m_reloginBySession) {  // the answer of a relogin made with the session
        m_reloginBySession = false;
        slot_reloin_token(ok, rep);
        return;
    }
    // The local loop holds the outcome back for 500 ms while the GUI goes on handling events.
    // Other slots of this window can run during the wait, so member state may differ afterwards;
    // rep is this call's own copy.
    QEventLoop wait;
    QTimer::singleShot(kReplyDelayMs, Qt::PreciseTimer, &wait, SLOT(quit()));  // never early
    wait.exec();

    qDebug() << "login respond=" << rep.ret << ",uid=" << rep.user_id << ",roomid=" << rep.room_id
             << "respond msg:" << rep.msg;
    if (!ok || rep.ret != 0) {
        // Three failures are told apart: -1 carries a text shown as it is, an empty text is
        // reported as a network failure, and anything else is put down to the account or password,
        // written in the form instead of a box.
        if (rep.ret == -1) {
            qDebug() << "resp.msg=" << rep.msg;
            show_error_box(rep.msg, this);
        } else if (rep.msg.isEmpty()) {
            show_error_box(get_string_var("orv3.login.fail.connect_net"), this);
        } else {
            ui->label_err_tips->setText(get_string_var("orv3.login.fail.pwd_account"));
        }
        // clear() fires textChanged but not textEdited, so the button becomes disabled while the
        // error text just set stays visible.
        ui->lineEdit_pwd->clear();
        m_loginStatus = LoginSignedOut;
        // A join request that led to this sign-in ends with it; otherwise its room would open
        // after the next successful one.
        clearRequest(true);
        login_timeou();
        return;
    }
    // Stored before the engine starts, because onLoginSucceeded hands it to the home window only
    // after the engine has reported success. Until then the sign-in is not complete.
    m_login = rep;
    // value(0) gives an empty text instead of failing when the reply names no room server.
    initSdkWithToken(rep.room_token, false, rep.room_servers.value(0));
    CAppSettings::instance()->setSiteId(rep.site_id);
    CAppSettings::instance()->setToken(rep.room_token);
    CAppSettings::instance()->setSessionId(rep.session_id);
}

// Gets a fresh token in the same way the user first signed in. A password relogin is answered
// through sig_relogin_token, one by session through slot_login_respond, and both end in
// slot_reloin_token.
void loginframe::relogin()
{
    if (m_signedInBySession) {
        // Signed in with a web session: sign in the same way again.
        m_reloginBySession = true;
        emit HttpSender::instance()->sig_loginbySessionid(m_serverUrl, CAppSettings::instance()->getSessionId());
        return;
    }
    emit HttpSender::instance()->sig_http_relogin_request(m_account, m_password, m_serverUrl);
}

void loginframe::slot_reloin_token(bool ok, LoginRespond rep)
{
    qDebug() << "relgoin ret = " << ok << ",roomid=" << rep.room_id;
    if (!ok || rep.ret != 0) {
        QString text;
        if (rep.ret == -1) {
            qDebug() << "relogin resp.msg" << rep.msg;
            text = rep.msg;
        } else if (rep.msg.isEmpty()) {
            text = get_string_var("orv3.login.fail.connect_net");
        } else {
            text = get_string_var("orv3.login.fail.get_token");
        }
        show_error_box(text, this);
        m_loginStatus = LoginSignedOut;
        return;
    }
    m_login = rep;
    initSdkWithToken(rep.room_token, false, rep.room_servers.value(0));
    // Setting the mark after the start was sent is early enough: the result is queued to this
    // thread and cannot be handled before this slot returns. It makes slot_onInitResult resume the
    // home window's action instead of treating this as a new sign-in.
    m_reloginMark = true;
}

void loginframe::initSdkWithToken(QString token, bool joinTag, QString roomServer)
{
    // The worker reports back nothing but a number, so what the start was for is remembered here.
    // The marks describe a single pending start.
    m_joinMark = joinTag;
    emit sig_initSdkWithToken(token, joinTag, roomServer);
}

void loginframe::uninitEngine()
{
    qDebug() << "uinitEngin b";
    // Dropped at once, without waiting for the worker: the request is only queued, and the engine
    // must not count as ready in the meantime.
    m_engineReady = false;
    emit sig_uinitEngin();
    qDebug() << "uinitEngin e,rt=";
}

// Clears what decides how the next engine result is understood. A leftover m_joinMark would send
// the result of a later sign-in to the join page, and a leftover m_reloginMark would skip
// onLoginSucceeded, so the home window would not open.
void loginframe::clearEngineMarks()
{
    m_engineReady = false;
    m_joinMark = false;
    m_reloginMark = false;
    m_reloginBySession = false;
}

void loginframe::slot_onInitResult(Result result)
{
    if (result != 0) {
        qDebug() << "init failed =" << result;
        // A failed start leaves nothing pending that a later sign-in or join could trip over.
        clearEngineMarks();
        clearRequest(true);
        if (result == 1014 || result == 1016) {
            show_error_box(get_string_var("orv3.join.fail.connect_net"), this);
        } else {
            QMessageBox box(QMessageBox::Information, get_string_var("orv3.note"),
                            CAppSettings::instance()->engineErrorText(get_string_var("orv3.login.fail.init_engine"), result),
                            QMessageBox::Yes, this);
            box.setDefaultButton(QMessageBox::Yes);
            box.exec();
        }
        ui->stackedWidget->setCurrentIndex(1);
        // The join page hears of a failed start whichever flow asked for it; the marks that could
        // tell have been cleared by now.
        if (m_joinPage)
            m_joinPage->continueJoin(false);
        return;
    }
    qDebug() << "init engine success!";
    // restart() returns the milliseconds since the previous successful start and begins counting
    // again. The first time there is no previous one, so the comma expression starts the timer and
    // yields 0. isEngineInitOlderThan measures from this moment.
    const qint64 last = m_initTime.isValid() ? m_initTime.restart() : (m_initTime.start(), 0);
    m_initTimeOffset = 0;
    qDebug() << "init sdk satrt rtime = " << last;
    m_engineReady = true;
    // The join mark is tested first, then a plain sign-in, then a relogin. A mark is cleared
    // before the call it leads to, so a start made inside that call is judged by its own marks.
    if (m_joinMark) {
        m_joinMark = false;
        m_joinPage->continueJoin(true);
    } else if (!m_reloginMark) {
        onLoginSucceeded();
    } else {
        m_reloginMark = false;
        m_home->continuePendingAction();
    }
}

void loginframe::onLoginSucceeded()
{
    // After a sign-in by session the form's fields do not describe the account that signed in, so
    // the store keeps what it had.
    if (!m_signedInBySession) {
        m_store->setAccount(ui->lineEdit_user->text());
        m_store->setPassword(ui->lineEdit_pwd->text());
        m_store->save();
    }
    hide();
    updateStatus(LoginOther, PageHome);
    m_home->setLoginInfo(m_login);
    m_home->show();
    ui->label_err_tips->clear();
    login_timeou();
    // m_refreshTimer holds a single id. An older timer has to be killed before the id is
    // overwritten, or it would keep running with no way to stop it.
    killRefreshTimer();
    m_refreshTimer = startTimer(kRefreshIntervalMs, Qt::CoarseTimer);
    if (g_openMeetingAfterLogin) {
        // Lowered before the call, so the room opens for this sign-in only.
        g_openMeetingAfterLogin = false;
        m_home->slot_open_videometting();
    }
    m_loginStatus = LoginOther;
}

void loginframe::timerEvent(QTimerEvent* event)
{
    // Once an hour (3600000 ms) the session is refreshed with the values held in the settings; the
    // answer arrives in slot_refresh_respond.
    if (event->timerId() == m_refreshTimer && m_refreshTimer != 0) {
        emit HttpSender::instance()->sig_http_refresh_session(m_serverUrl, CAppSettings::instance()->getSessionId(),
                                                              CAppSettings::instance()->getToken());
        return;
    }
    QMainWindow::timerEvent(event);
}

void loginframe::slot_refresh_respond(bool, RefreshSession rs)
{
    // 10004 is treated as a session that has ended, here and in slot_get_master_param_respond.
    // Results other than this and -1 pass without a word, and the timer simply tries again an hour
    // later.
    if (rs.ret == 10004) {
        // Leave a running meeting first, with its recording stopped, as quit does.
        if (RoomWindow* room = runningRoomWindow()) {
            room->slot_stopRecord();
            if (CWndManger* frame = room->GetSelfMgr())
                frame->closeMeeting(CloseForNewJoin);
        }
        show_error_box(QString::fromUtf8("请重新登录！"), nullptr);
        slot_action_log_off();
    } else if (rs.ret == -1) {
        qDebug() << "refresh respond err=" << rs.msg;
        show_error_box(rs.msg, this);
    }
}

void loginframe::requestParams(QString roomId)
{
    if (roomId.isEmpty())
        roomId = m_login.room_id;
    emit HttpSender::instance()->sig_requestParams(m_serverUrl, roomId, false, CAppSettings::instance()->getSessionId(),
                                                   true);
}

void loginframe::slot_get_master_param_respond(bool ok, ParamInfo p)
{
    if (!ok || p.ret != 0) {
        m_home->activateWindow();
        m_home->showNormal();
        // The request has to go before the switch: case 10004 calls slot_changeuser, which ends by
        // dispatching whatever still waits and would start the refused request again.
        clearRequest(true);
        switch (p.ret) {
        case 10501:
            show_error_box(get_string_var("orv3.join.fail.meeting_is_closed"), this);
            break;
        case 10502:
            show_error_box(get_string_var("orv3.join.fail.roomid_wrong"), this);
            break;
        case 10004:
            show_error_box(QString::fromUtf8("登录已失效，请重新登录！"), this);
            slot_changeuser();
            break;
        case -1:
            qDebug() << "param respond.msg=" << p.msg;
            show_error_box(p.msg, this);
            break;
        default:
            qDebug() << "isRoom.ret = " << p.ret;
            show_error_box(get_string_var("orv3.join.fail.net_error"), this);
            break;
        }
        m_home->showWaiting(false);
        return;
    }
    // The parameters are stored before the pending action resumes, so that they are in place when
    // it runs.
    CAppSettings::instance()->updateParams(p);
    m_home->continuePendingAction();
}

bool loginframe::isEngineInitOlderThan(qint64 minutes) const
{
    // Before the first successful start the timer is invalid and the age counts as 0, so the
    // answer is false whatever the limit.
    const qint64 elapsed = m_initTime.isValid() ? m_initTime.elapsed() + m_initTimeOffset : 0;
    if (!engine_age_reached(elapsed, minutes))
        return false;
    qDebug() << "time elapse = " << elapsed / 60000 << "(s) > " << minutes;
    return true;
}

// ---- status, tray and join requests ----------------------------------------------

void loginframe::setTrayIcon(int status)
{
    // Other states change nothing here: the picture stays the same, and updateStatus replaces the
    // signed-out tooltip.
    if (status != LoginSignedOut)
        return;
    m_tray->setIcon(QIcon(app_dir_path() + "custom/images/tray_icon.png"));
    m_tray->setToolTip(get_string_var("orv3.un_login"));
    m_tray->show();
}

void loginframe::buildTrayMenu()
{
    // The actions belong to this window and not to the menu. QMenu::clear() deletes actions the
    // menu owns, and updateStatus clears the menu and adds the same actions again at each change.
    m_trayMenu = new QMenu(this);
    m_actJoin = new QAction(get_string_var("orv3.join"), this);
    m_actOpen = new QAction(get_string_var("orv3.open"), this);
    m_actLogoff = new QAction(get_string_var("orv3.logoff"), this);
    m_actQuit = new QAction(get_string_var("orv3.logout"), this);
    m_actLogin = new QAction(get_string_var("orv3.login"), this);
    connect(m_actJoin, SIGNAL(triggered()), this, SLOT(slot_action_join_meeting()));
    connect(m_actOpen, SIGNAL(triggered()), this, SLOT(slot_action_open_page()));
    connect(m_actLogoff, SIGNAL(triggered()), this, SLOT(slot_action_log_off()));
    connect(m_actQuit, SIGNAL(triggered()), this, SLOT(slot_action_quit()));
    connect(m_actLogin, SIGNAL(triggered()), this, SLOT(slot_action_login()));
    m_trayMenu->addAction(m_actJoin);
    m_trayMenu->addAction(m_actLogin);
    m_trayMenu->addAction(m_actQuit);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
            SLOT(iconIsActived(QSystemTrayIcon::ActivationReason)));
}

void loginframe::updateStatus(int login, int page)
{
    // One step of history is kept so that dispatchJoinParams can see that a meeting has just
    // ended. Two updates in a row with the same page lose that trace.
    m_prevPageStatus = m_pageStatus;
    m_pageStatus = page;
    m_loginStatus = login;
    auto entries = [this](std::initializer_list<QAction*> actions) {
        m_trayMenu->clear();
        for (QAction* a : actions)
            m_trayMenu->addAction(a);
    };
    switch (page) {
    case PageHome:
        entries({m_actJoin, m_actOpen, m_actLogoff, m_actQuit});
        m_actJoin->setEnabled(true);
        m_actLogoff->setEnabled(true);
        break;
    case PageSignedOut:
        entries({m_actJoin, m_actLogin, m_actQuit});
        m_actJoin->setEnabled(true);
        m_actLogin->setEnabled(true);
        break;
    case PageJoinFromHome:
        entries({m_actJoin, m_actLogin, m_actQuit});
        m_actJoin->setEnabled(true);
        m_actLogin->setEnabled(false);
        break;
    // During a meeting the tray allows no second join, and logging off is disabled here or left
    // out of the menu below. Quitting stays possible.
    case PageMeetingFromHome:
        entries({m_actJoin, m_actOpen, m_actLogoff, m_actQuit});
        m_actJoin->setEnabled(false);
        m_actLogoff->setEnabled(false);
        break;
    case PageMeetingJoinedFromHome:
    case PageMeetingSignedOut:
        entries({m_actJoin, m_actOpen, m_actQuit});
        m_actJoin->setEnabled(false);
        break;
    default:
        break;
    }
    m_tray->setToolTip(get_string_var("orv3.name"));
}

void loginframe::slot_update_action_status(int userstatus, int constatus)
{
    // The signal carries the page first and the login state second, while updateStatus takes them
    // the other way round; swapping them would compile without a warning.
    updateStatus(constatus, userstatus);
}

void loginframe::iconIsActived(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        slot_action_open_page();
}

void loginframe::slot_action_join_meeting()
{
    if (m_pageStatus == PageHome)
        m_home->slot_join_metting();
    slot_enter_joinpage();
}

void loginframe::slot_action_open_page()
{
    // The page status picks the window, not what happens to be visible. In a meeting state the
    // window may already be gone, so the pointer is tested before use.
    QWidget* target = this;
    switch (m_pageStatus) {
    case PageHome:
        target = m_home;
        break;
    case PageJoinFromHome:
        target = m_joinPage;
        break;
    case PageMeetingFromHome:
        target = m_home->meetingWindow();
        break;
    case PageMeetingJoinedFromHome:
    case PageMeetingSignedOut:
        target = m_joinPage->meetingWindow();
        break;
    default:
        break;
    }
    if (target) {
        target->showNormal();
        target->raise();
        target->activateWindow();
    }
}

void loginframe::slot_action_login()
{
    m_joinPage->hide();
    slot_enter_loginpage();
    showNormal();
    activateWindow();
}

void loginframe::setJoinEnabled(bool enabled)
{
    m_busy = !enabled;
    m_joinPage->setInMeeting(!enabled);
    ui->pushButton_joinPage->setEnabled(enabled);
    ui->pushButton_loginPage->setEnabled(enabled);
}

void loginframe::directJoinMeeting(QMap<QString, QString> params)
{
    // Quitting comes before everything else and does not wait for an open box.
    if (params.value("uninstall") == QLatin1String("true")) {
        slot_action_quit();
        return;
    }
    // Has to be read before the new request overwrites the old one; it only chooses the log text.
    const bool replaces = m_joinBoxOpen && !m_joinParams.isEmpty();
    m_joinParams = params;
    // operator[] inserts a missing key with an empty value. An empty map means "no request" to the
    // code that checks later, so a request without pairs would otherwise be lost.
    m_joinParams["uninstall"];  // read once, so the request is never empty
    // A new request starts with no page change behind it. Without this, a meeting that ended
    // earlier would let dispatchJoinParams change the user without asking.
    m_prevPageStatus = m_pageStatus;
    m_directJoin = true;
    // One box at a time: while a box about a join request is open, the newest request
    // waits for it to close.
    if (m_joinBoxOpen) {
        qDebug() << (replaces ? "join request replaces the one waiting for the open box"
                              : "join request waits for the open box");
        return;
    }
    dispatchJoinParams();
}

void loginframe::slot_socket_join_request(QMap<QString, QString> params)
{
    // Tested first because "show=true" has no session or room id, and the filter below would drop
    // it.
    if (is_show_request(params)) {
        qDebug() << "show request: the window of the current page comes to the front";
        slot_action_open_page();
        return;
    }
    if (!is_actionable_join_request(params)) {
        qDebug() << "join request dropped: no quit, session or room id in it";
        return;
    }
    directJoinMeeting(params);
}

int loginframe::askAboutJoinRequest(const QString& question)
{
    // The earlier value is put back, not false, so a box opened above another leaves the mark set
    // for the outer one. While it is set, directJoinMeeting only stores new requests.
    const bool outer = m_joinBoxOpen;
    m_joinBoxOpen = true;
    const int answer = show_question_box(question, nullptr);
    m_joinBoxOpen = outer;
    return answer;
}

void loginframe::runJoinRequestBox(const std::function<void()>& box)
{
    const bool outer = m_joinBoxOpen;
    m_joinBoxOpen = true;
    box();
    m_joinBoxOpen = outer;
    // Only the outermost box passes on a request that came in meanwhile; an inner one leaves it
    // stored for the outer.
    if (outer || m_joinParams.isEmpty())
        return;
    // Handled from the event loop, not from inside the box's caller: a refused request
    // after a refused request shows its tip one box after the other, never nested.
    QTimer::singleShot(0, this, [this] {
        // Another box may have opened before the timer fired. The request then stays stored
        // instead of being handled beneath it.
        if (!m_joinBoxOpen)
            dispatchJoinParams();
    });
}

void loginframe::clearRequest(bool dropped)
{
    // With false the request is being carried out, so the map is emptied but m_directJoin and
    // g_openMeetingAfterLogin survive. With true it is given up and they go as well.
    m_joinParams.clear();
    if (dropped) {
        m_directJoin = false;
        // A session sign-in that failed opens no room at the next sign-in, whoever's.
        g_openMeetingAfterLogin = false;
    }
}

RoomWindow* loginframe::runningRoomWindow() const
{
    // A meeting of the join page is looked for before one of the home window. The result is null
    // when neither has one, so callers have to check it.
    if (m_joinPage && m_joinPage->meetingWindow())
        return m_joinPage->meetingWindow()->roomWindow();
    if (m_home && m_home->meetingWindow())
        return m_home->meetingWindow()->roomWindow();
    return nullptr;
}

void loginframe::dispatchJoinParams()
{
    if (m_joinParams.isEmpty())
        return;
    // Values are copied out before a branch runs, because clearRequest empties the map they come
    // from. The name and password are copied in their branches for the same reason.
    const QString sessionId = m_joinParams.value("sessionId");
    const QString id = m_joinParams.value("id");
    const bool openVideo = is_true(m_joinParams.value("isOpenVideo"));
    const bool openAudio = is_true(m_joinParams.value("isOpenAudio"));

    switch (m_pageStatus) {
    case PageHome:
    case PageJoinFromHome:
        if (sessionId.isEmpty()) {
            const QString name = m_joinParams.value("name"), pwd = m_joinParams.value("pwd");
            clearRequest(false);
            m_home->slot_join_metting();
            m_joinPage->fillAndJoin(id, name, pwd, openVideo, openAudio);
        } else if (id == m_login.room_id) {
            // The session request names the room of the account already signed in, so the room
            // opens without a new sign-in.
            clearRequest(false);
            m_home->slot_open_videometting();
        } else if (m_prevPageStatus == PageMeetingFromHome || m_prevPageStatus == PageMeetingJoinedFromHome) {
            // The page before this one was a meeting, so the user has already agreed to leave it
            // for this request and is not asked again. The request is kept: slot_changeuser sets
            // PageSignedOut and dispatches once more, which reaches the sign-in by session below.
            slot_changeuser();
        } else if (askAboutJoinRequest(QString::fromUtf8("是否切换用户，登录指定账户")) == 1) {
            m_joinPage->hide();
            slot_changeuser();
        } else {
            clearRequest(true);
        }
        break;
    case PageSignedOut:
        if (sessionId.isEmpty()) {
            const QString name = m_joinParams.value("name"), pwd = m_joinParams.value("pwd");
            clearRequest(false);
            slot_enter_joinpage();
            m_joinPage->fillAndJoin(id, name, pwd, openVideo, openAudio);
        } else {
            // Set first and kept by clearRequest(false), so that the room opens once this sign-in
            // succeeds. A failure at any stage clears it through clearRequest(true).
            g_openMeetingAfterLogin = true;
            clearRequest(false);
            slot_login_by_session(sessionId);
        }
        break;
    case PageMeetingFromHome:
    case PageMeetingJoinedFromHome: {
        RoomWindow* room = runningRoomWindow();
        // Without a room window the id is empty, so a request that names a room counts as one for
        // a different room.
        const QString roomId = room ? room->getRoomId() : QString();
        if (sessionId.isEmpty() && id != roomId) {
            if (askAboutJoinRequest(QString::fromUtf8("是否退出当前房间，加入指定房间")) == 1) {
                // Looked up again after the box: the meeting may have ended while the question
                // waited, and the earlier pointer would then be stale. The request is not cleared
                // here, so it is still stored for a later dispatch once the meeting has been left.
                if (RoomWindow* r = runningRoomWindow())
                    r->emitServiceLeave();
            } else {
                clearRequest(true);
            }
        } else if (sessionId.isEmpty()) {
            // The request asks for the room already open and brings no session, so nothing is left
            // to do.
            clearRequest(true);
        } else if (id == roomId) {
            if (room)
                room->activateWindow();
            clearRequest(true);
        } else if (askAboutJoinRequest(QString::fromUtf8("是否切换用户，登录指定账户")) == 1) {
            if (RoomWindow* r = runningRoomWindow())
                r->emitServiceLeave();
        } else {
            clearRequest(true);
        }
        break;
    }
    case PageMeetingSignedOut: {
        // This meeting was joined without signing in. A request with a session is therefore put to
        // the user even when it names the same room, since it also asks for a sign-in.
        CWndManger* frame = m_joinPage->meetingWindow();
        const QString roomId = frame ? frame->GetRoomId() : QString();
        if (sessionId.isEmpty() && id != roomId) {
            if (askAboutJoinRequest(QString::fromUtf8("是否退出当前房间，加入指定房间")) == 1) {
                if (CWndManger* f = m_joinPage->meetingWindow())
                    f->roomWindow()->emitServiceLeave();
            } else {
                clearRequest(true);
            }
        } else if (sessionId.isEmpty()) {
            clearRequest(true);
        } else if (askAboutJoinRequest(QString::fromUtf8("是否退出当前房间，登录指定账户")) == 1) {
            if (CWndManger* f = m_joinPage->meetingWindow())
                f->roomWindow()->emitServiceLeave();
        } else {
            clearRequest(true);
        }
        break;
    }
    default:
        break;
    }
}

// ---- log off, change of user, quit -----------------------------------------------

void loginframe::resetLoginReply()
{
    // Empties the old room id too, so that dispatchJoinParams and requestParams cannot take the
    // previous account's room for the current one.
    m_login = LoginRespond();
}

void loginframe::killRefreshTimer()
{
    if (m_refreshTimer != 0) {
        killTimer(m_refreshTimer);
        m_refreshTimer = 0;
    }
}

void loginframe::slot_action_log_off()
{
    // Engine and marks go first, so that a start still under way is not taken for a sign-in, join
    // or relogin that no longer exists.
    uninitEngine();
    clearEngineMarks();
    m_joinPage->setFromMainPage(false);
    m_home->reset();
    m_home->hide();
    ui->stackedWidget->setCurrentIndex(1);
    showNormal();
    m_store->setPassword(QString());
    m_store->save();  // the password leaves the disk now, not at the next save
    activateWindow();
    ui->lineEdit_user->setText(m_account);
    ui->lineEdit_pwd->clear();
    ui->pushButton_login->setEnabled(false);
    updateStatus(LoginSignedOut, PageSignedOut);
    resetLoginReply();
    m_signedInBySession = false;
    // With the stored password gone, automatic sign-in is switched off too; otherwise the next
    // start would try to sign in with an empty password.
    CAppSettings::instance()->setIsAutoLogin(false);
    ui->checkBox->setChecked(false);
    killRefreshTimer();
}

void loginframe::slot_changeuser()
{
    uninitEngine();
    clearEngineMarks();
    m_joinPage->setFromMainPage(false);
    m_home->hide();
    m_home->reset();
    ui->stackedWidget->setCurrentIndex(1);
    showNormal();
    activateWindow();
    // Another account signs in here: nothing of the previous one's password is left
    // to sign it in again with one click.
    ui->lineEdit_user->setText(m_account);
    ui->lineEdit_pwd->clear();
    m_password.clear();
    ui->pushButton_login->setEnabled(false);
    updateStatus(LoginSignedOut, PageSignedOut);
    resetLoginReply();
    m_signedInBySession = false;
    killRefreshTimer();
    // Has to come last: the page must already be PageSignedOut and the old reply emptied, or the
    // waiting request would be judged by the previous user's state. With nothing waiting it
    // returns at once.
    dispatchJoinParams();
}

void loginframe::slot_action_quit()
{
    // Recording is stopped before the engine is asked to shut down.
    if (RoomWindow* room = runningRoomWindow())
        room->slot_stopRecord();
    emit sig_uinitEngin();
    if (m_joinPage)
        m_joinPage->setFromMainPage(false);
    // Quit is chosen in menus of the windows cleanup deletes (the account menu, the
    // tray's) and may come while a box waits: the event loop ends once the entry's
    // signal has returned, and main's deletion of this window runs cleanup outside
    // every handler.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void loginframe::cleanup()
{
    // Repeated calls do nothing, so an explicit call followed by the destructor deletes nothing
    // twice.
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    emit sig_uinitEngin();
    m_workerThread.quit();
    // Blocks until the worker's thread has ended, including the worker's own deletion, which
    // releases the engine. The windows are deleted only after that, so no engine callback runs
    // while they go.
    m_workerThread.wait();
    m_worker = nullptr;  // deleted by its thread's finish
    m_pipeThread.stop();
    m_pipeThread.quit();
    m_pipeThread.wait();
    delete m_joinPage;
    // Set to null because runningRoomWindow and other methods test these pointers before using
    // them.
    m_joinPage = nullptr;
    // The tray icon is a child of this window, but deleting it early is allowed: a QObject removes
    // itself from its parent, which then does not delete it again.
    delete m_tray;
    m_tray = nullptr;
    delete m_home;
    m_home = nullptr;
    if (m_store) {
        m_store->save();
        delete m_store;
        m_store = nullptr;
    }
    killRefreshTimer();
}
