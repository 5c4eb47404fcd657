/*
 * Drives the home window: it switches pages, fills the class and recording lists, and carries a
 * room request from a button to an open meeting window. A request notes its action in m_pending,
 * passes through requestRoom and rests until continuePendingAction is called; openRoom then builds
 * the meeting frame, whose join result and close signals come back here. The class list has a path
 * of its own, a request watched by a timer, and its reply also decides which recordings are
 * listed. Both paths share the login data and the waiting overlay, and reset ends them together.
 */
#include "home/tolvaclient.h"

#include "home/cmitem.h"
#include "home/crecordfileitem.h"
#include "home/csetpagesimple.h"
#include "home/cwaittipwidget.h"
#include "home/homerules.h"
#include "room/closereason.h"
#include "room/cwndmanger.h"
#include "room/roomwindow.h"
#include "shell/applog.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsmsg.h"
#include "shell/loginframe.h"
#include "shell/msgbox.h"
#include "shell/qsfconverter.h"
#include "ui_tolvaclient.h"
#include "webclient/chttphandle.h"
#include "webclient/httpsender.h"
#include "webclient/jsonfile.h"

#include "sys/privatefiles.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMoveEvent>
#include <QShowEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QSystemTrayIcon>

#include <fcntl.h>
#include <unistd.h>

// Points to the window built last; the destructor clears it only if it still points to the window
// being destroyed.
tolvaclient* g_tolvaclient = nullptr;

namespace {

// The web service's answer for a sign-in that is no longer valid.
const int kSessionExpired = 10004;

// Makes the owner-only "data" folder and an empty JSON object in file when missing,
// so that the first name written has a file to land in.
void prepare_cache_file(const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!orvsys::make_private_folder(QFile::encodeName(folder).toStdString()) || QFileInfo::exists(file))
        return;
    const int fd = orvsys::open_private_file(QFile::encodeName(file).toStdString(), O_WRONLY | O_EXCL);
    if (fd < 0)
        return;
    const char empty[] = "{}\n";
    // The closing zero byte of the array must stay out of the file: sizeof gives 4, so 3 bytes are
    // written.
    if (write(fd, empty, sizeof empty - 1) < 0)
        qDebug() << "cache file not written";
    close(fd);
}

}  // namespace

tolvaclient::tolvaclient(QWidget* parent) : QMainWindow(parent), ui(new Ui::tolvaclientClass)
{
    ui->setupUi(this);
    setWindowTitle(get_string_var("orv3.name"));
    ui->toolButton_main->setChecked(true);
    ui->stackedWidget->setCurrentIndex(0);
    ui->toolButton_video->setToolTip(QString::fromUtf8("进入您自己的教室"));
    ui->toolButton_join_meeting->setToolTip(QString::fromUtf8("输入教室号，加入一个教室"));
    ui->toolButton_set_meeting->setToolTip(QString::fromUtf8("在浏览器中打开教室设置页"));
    ui->toolButton_audio->setToolTip(QString::fromUtf8("音频教室（暂未开放）"));
    ui->toolButton_share->setToolTip(QString::fromUtf8("共享屏幕（暂未开放）"));
    ui->toolButton_refresh->setToolTip(QString::fromUtf8("刷新列表"));

    // The menu gets no parent, and setMenu does not take ownership of it, so the destructor has to
    // delete it.
    m_accountMenu = new QMenu();
    QAction* change = m_accountMenu->addAction(get_string_var("orv3.switch_account"));
    QAction* logoff = m_accountMenu->addAction(get_string_var("orv3.logoff"));
    QAction* quit = m_accountMenu->addAction(get_string_var("orv3.logout"));
    logoff->setVisible(false);
    ui->toolButton_user->setMenu(m_accountMenu);
    // The entries are joined signal to signal: this window takes no action itself and leaves the
    // work to whoever is connected.
    connect(change, SIGNAL(triggered()), this, SIGNAL(sig_change_usr()));
    connect(logoff, SIGNAL(triggered()), this, SIGNAL(sig_log_off()));
    connect(quit, SIGNAL(triggered()), this, SIGNAL(sig_quit()));

    ui->toolButton_mymetting->setChecked(true);
    ui->stackedWidget_info->setCurrentIndex(0);
    set_page_simple_instance()->hide();

    // Connected after the first setChecked calls above, so building the window does not run the
    // page slots.
    connect(ui->toolButton_main, SIGNAL(toggled(bool)), this, SLOT(slot_switch_mainpage(bool)));
    connect(ui->toolButton_metting, SIGNAL(toggled(bool)), this, SLOT(slot_switch_mettingpage(bool)));
    connect(ui->toolButton_video, SIGNAL(clicked()), this, SLOT(slot_open_videometting()));
    connect(ui->toolButton_join_meeting, SIGNAL(clicked()), this, SLOT(slot_join_metting()));
    connect(ui->toolButton_set_meeting, SIGNAL(clicked()), this, SLOT(slot_set_meeting()));
    connect(ui->toolButton_setting, SIGNAL(clicked(bool)), this, SLOT(slot_setting_page(bool)));
    connect(ui->toolButton_mymetting, SIGNAL(clicked()), this, SLOT(slot_my_metting_info()));
    connect(ui->toolButton_recordfile, SIGNAL(clicked()), this, SLOT(slot_my_record_info()));
    // This is the overload without an argument, so a click shows the waiting overlay and reports a
    // failure, unlike the refresh made on a page switch.
    connect(ui->toolButton_refresh, SIGNAL(clicked()), this, SLOT(slot_refresh_listitems()));
    connect(CHttpHandle::instance(), SIGNAL(sig_get_invite_list(bool, GetInviteListRespond)), this,
            SLOT(slot_handle_getInviteListRespond(bool, GetInviteListRespond)));
    ui->toolButton_audio->setEnabled(false);
    ui->toolButton_share->setEnabled(false);
    m_silentRefresh = true;
    g_tolvaclient = this;
}

// Deletes by hand what has no Qt parent: the frame, the menu and the tip. The waiting overlay is a
// child of this window and goes with it.
tolvaclient::~tolvaclient()
{
    delete m_frame;
    delete m_accountMenu;
    delete m_tip;
    delete ui;
    if (g_tolvaclient == this)
        g_tolvaclient = nullptr;
}

void tolvaclient::setLoginInfo(LoginRespond info)
{
    if (info.user_id != m_login.user_id)
        m_classes.clear();  // another account's classes say nothing about this one's rooms
    // m_login holds the former user up to here, so the comparison above has to come before this
    // assignment.
    m_login = info;
    CAppSettings::instance()->setRoomId(info.room_id);
}

void tolvaclient::hideEvent(QHideEvent* event)
{
    // Spontaneous events come from the window system, not from a hide() in the program. They and a
    // minimised window are left out, so m_hiddenAt keeps a place the window really had on the
    // screen.
    if (!event->spontaneous() && !isMinimized()) {
        m_hiddenAt = pos();
        m_wasHidden = true;
    }
    QMainWindow::hideEvent(event);
}

void tolvaclient::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // Only a move from the window system counts, and the flag falls before move(), so one move at
    // most is taken back. Hidden at (200, 100) and mapped again at (0, 0), the window returns to
    // (200, 100).
    if (m_restorePending && event->spontaneous() && pos() != m_restoreTo) {
        m_restorePending = false;
        move(m_restoreTo);
    }
}

void tolvaclient::showEvent(QShowEvent* event)
{
    if (m_wasHidden && !event->spontaneous()) {
        m_wasHidden = false;
        move(m_hiddenAt);
        // A window manager may place a window that is mapped again as a new one: the
        // first move it makes within a moment is taken back.
        m_restoreTo = m_hiddenAt;
        m_restorePending = true;
        // Ends the guard even when no such move came, so that a later drag by the user is not
        // undone.
        QTimer::singleShot(1000, this, [this] { m_restorePending = false; });
    }
    // Read again on each show, so a recording made during a meeting is listed when the window
    // comes back.
    refreshRecordList();
    showUserName(m_login.name);
    QMainWindow::showEvent(event);
}

void tolvaclient::showUserName(const QString& name)
{
    // The full name is kept and cached, since openRoom and slot_join_metting pass it on; only the
    // label gets the shortened form.
    m_displayName = name;
    const QString cache = app_dir_path() + QStringLiteral("data/cache.json");
    prepare_cache_file(cache);
    write_json_value(cache, QStringLiteral("regsitername"), name);
    const QString shown = shown_user_name(name);
    ui->label_useName->setText(shown);
    QFont font(ui_font_family(), 13);
    font.setBold(true);
    // The width is measured in the bold font built above, so it fits only while the label is drawn
    // in that same font.
    ui->label_useName->setFixedWidth(QFontMetrics(font).horizontalAdvance(shown));
    ui->label_flag->setText(shown.left(1));
}

void tolvaclient::closeEvent(QCloseEvent* event)
{
    // An accepted close event would let Qt close the window; ignored, it leaves the choice between
    // hiding and minimising to the lines below.
    event->ignore();
    // The tray icon brings a hidden window back; without a tray only the task bar
    // (or a second start of the program) does, so the window is minimised instead.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

void tolvaclient::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        showMinimized();
        event->ignore();
        return;
    }
    QMainWindow::changeEvent(event);
}

// ---- pages -----------------------------------------------------------------------

void tolvaclient::slot_switch_mainpage(bool)
{
    ui->stackedWidget->setCurrentIndex(0);
}

void tolvaclient::slot_switch_mettingpage(bool checked)
{
    ui->stackedWidget->setCurrentIndex(1);
    // The toggled signal also comes when the button is released; the list is fetched only when it
    // becomes checked, and then silently.
    if (checked)
        slot_refresh_listitems(false);
}

void tolvaclient::slot_my_metting_info()
{
    // updateEmptyTip learns from the current page which list is meant, so the page has to be set
    // before the call. The call may then put the empty notice in its place.
    ui->stackedWidget_info->setCurrentIndex(0);
    updateEmptyTip();
}

void tolvaclient::slot_my_record_info()
{
    ui->stackedWidget_info->setCurrentIndex(1);
    updateEmptyTip();
}

// Page 2 is the empty notice of both lists, so its inner page tells which one it stands for: outer
// 2 with inner 0 means classes, outer 2 with inner 1 means recordings.
bool tolvaclient::isClassListShown() const
{
    const int page = ui->stackedWidget_info->currentIndex();
    return page == 0 || (page == 2 && ui->stackedWidget_empty_tip->currentIndex() == 0);
}

void tolvaclient::updateEmptyTip()
{
    // Read before the pages change, because the answer depends on them. With no recordings, outer
    // page 1 becomes 2 with inner page 1; once a row exists, the next call goes back to outer page
    // 1.
    const bool classes = isClassListShown();
    const QListWidget* list = classes ? ui->listWidget_meeting : ui->listWidget_record;
    if (list->count() == 0) {
        ui->stackedWidget_info->setCurrentIndex(2);
        ui->stackedWidget_empty_tip->setCurrentIndex(classes ? 0 : 1);
    } else {
        ui->stackedWidget_info->setCurrentIndex(classes ? 0 : 1);
    }
}

void tolvaclient::setRoomButtonsEnabled(bool value)
{
    ui->toolButton_video->setEnabled(value);
    ui->toolButton_join_meeting->setEnabled(value);
    ui->toolButton_set_meeting->setEnabled(value);
    ui->toolButton_audio->setEnabled(!value);
    ui->toolButton_share->setEnabled(!value);
    ui->toolButton_mymetting->setChecked(true);
}

void tolvaclient::showWaiting(bool busy)
{
    // Created on first use, and again after reset has deleted it.
    if (!m_wait)
        m_wait = new CWaitTipWidget(this);
    for (QWidget* w : {static_cast<QWidget*>(ui->toolButton_video), static_cast<QWidget*>(ui->toolButton_join_meeting),
                       static_cast<QWidget*>(ui->toolButton_set_meeting), static_cast<QWidget*>(ui->toolButton_setting),
                       static_cast<QWidget*>(ui->toolButton_metting), static_cast<QWidget*>(ui->toolButton_main)})
        w->setEnabled(!busy);
    m_wait->showWait(busy);
    // The class rows carry buttons of their own, which could start a second request while the
    // first one is under way.
    for (int i = 0; i < ui->listWidget_meeting->count(); ++i) {
        if (auto* row = qobject_cast<Cmitem*>(ui->listWidget_meeting->itemWidget(ui->listWidget_meeting->item(i))))
            row->showButtons(!busy);
    }
}

// ---- the class list ----------------------------------------------------------------

void tolvaclient::slot_refresh_listitems()
{
    slot_refresh_listitems(true);
}

// Refreshes the list in view. Recordings are read from the disk at once; classes are asked of the
// service, and the rows are filled in slot_handle_getInviteListRespond.
void tolvaclient::slot_refresh_listitems(bool showTip)
{
    if (!isClassListShown()) {
        ui->toolButton_recordfile->setChecked(true);
        refreshRecordList();
        return;
    }
    ui->toolButton_mymetting->setChecked(true);
    emit HttpSender::instance()->sig_getInvitedList(CAppSettings::instance()->getInitSite(), m_login.user_id,
                                                    CAppSettings::instance()->getSessionId());
    stopListTimer();  // an earlier request still pending no longer counts
    // A coarse timer may be off by about 5 percent, so 3000 ms end somewhere between 2850 and 3150
    // ms.
    m_refreshTimer = startTimer(kListTimeoutMs, Qt::CoarseTimer);
    m_refreshPending = true;
    if (showTip)
        showWaiting(true);
    // Kept for the reply handler: a failed background refresh opens no message box.
    m_silentRefresh = !showTip;
}

// May be called with no timer running: 0 stands for none, as startTimer returns 0 only when it
// fails.
void tolvaclient::stopListTimer()
{
    if (m_refreshTimer != 0)
        killTimer(m_refreshTimer);
    m_refreshTimer = 0;
}

// Turns a timeout into a failed reply, so both kinds of failure share one path. A good reply that
// comes later still fills the list; a late ordinary failure stays quiet, because m_refreshPending
// is down by then.
void tolvaclient::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_refreshTimer || m_refreshTimer == 0)
        return;
    stopListTimer();
    slot_handle_getInviteListRespond(false, GetInviteListRespond());
}

void tolvaclient::slot_handle_getInviteListRespond(bool ok, GetInviteListRespond reply)
{
    stopListTimer();
    // Has to come before the general failure test, which this code would also meet, being other
    // than 0.
    if (ok && reply.ret == kSessionExpired) {
        // The session is gone: down the same road as an expired room request.
        m_refreshPending = false;
        showWaiting(false);
        show_error_box(QString::fromUtf8("登录已失效，请重新登录！"), this);
        emit sig_session_expired();
        return;
    }
    if (!ok || reply.ret != 0) {
        if (m_refreshPending && !m_silentRefresh) {
            // The service's own message is preferred. After a timeout ok is false, so the network
            // text is shown.
            const QString text = ok && !reply.msg.isEmpty() ? reply.msg
                                                            : QString::fromUtf8("刷新失败，请检查您的网络并重试");
            show_error_box(text, this);
        }
        if (ok)
            qDebug() << "invite list ret =" << reply.ret;
        m_refreshPending = false;
        showWaiting(false);
        return;
    }
    showWaiting(false);
    m_refreshPending = false;
    // Clearing also deletes the old rows, since the list owns its items and the widgets set on
    // them.
    ui->listWidget_meeting->clear();
    for (const InviteMeetingInfo& info : sorted_classes(reply.room_list)) {
        auto* row = new Cmitem(info);
        row->setOwnedMeeting(m_login.user_id == info.owner_id);
        auto* item = new QListWidgetItem(ui->listWidget_meeting);
        item->setSizeHint(QSize(0, 94));
        ui->listWidget_meeting->addItem(item);
        ui->listWidget_meeting->setItemWidget(item, row);
        ui->listWidget_meeting->setCurrentItem(item);
        connect(row, SIGNAL(sig_start_meeting(InviteMeetingInfo)), this,
                SLOT(slot_start_arranged_meeting(InviteMeetingInfo)));
        connect(row, SIGNAL(sig_join_meeting(InviteMeetingInfo)), this,
                SLOT(slot_join_arranged_meeting(InviteMeetingInfo)));
    }
    // Each row was made current as it was added, which can scroll the view down to the last one.
    ui->listWidget_meeting->scrollToTop();
    // Must be set before refreshRecordList, which takes the held rooms from it. The order received
    // is enough there, as only membership counts.
    m_classes = reply.room_list;
    refreshRecordList();  // the own classes may have recordings too
    updateEmptyTip();
}

// ---- the recordings list -----------------------------------------------------------

void tolvaclient::refreshRecordList()
{
    ui->listWidget_record->clear();
    const QDir folder(CAppSettings::instance()->recordingsFolder());
    if (folder.exists()) {
        // Until a class list has arrived m_classes is empty, and only recordings of the own room
        // are found.
        const QStringList rooms = held_room_ids(m_login.room_id, m_classes, m_login.user_id);
        // QDir::Time puts the folder changed last first.
        const QFileInfoList entries = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
        for (const QFileInfo& entry : entries) {
            if (!is_held_room_recording_folder(entry.fileName(), rooms))
                continue;
            auto* item = new QListWidgetItem(ui->listWidget_record);
            item->setSizeHint(QSize(0, 96));
            ui->listWidget_record->addItem(item);
            auto* row = new CRecordFileItem(entry.fileName(),
                                            entry.lastModified().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")),
                                            entry.absoluteFilePath(), item);
            ui->listWidget_record->setItemWidget(item, row);
            connect(row, SIGNAL(sig_convert_recordfile(QString)), this, SLOT(slot_convert_recordFiles(QString)));
        }
    }
    // Also reached when the folder does not exist, so that the empty notice appears.
    updateEmptyTip();
}

void tolvaclient::slot_convert_recordFiles(QString folder)
{
    startConverter(folder);
}

void tolvaclient::startConverter(const QString& folder)
{
    QString error;
    if (start_qsf_converter(folder, &error))
        return;
    // One tip is made on the first failure and used again for later ones.
    if (!m_tip)
        m_tip = new CTipsMsg(nullptr, kTipMs);
    m_tip->showTip(error, kTipMs);
    // The tip has no parent, so it is placed in screen coordinates: a frame centred at x = 500 and
    // a tip 200 wide give x = 400.
    const QRect frame = frameGeometry();
    m_tip->move(frame.center().x() - m_tip->width() / 2, frame.center().y() - m_tip->height() / 2);
}

// ---- the other buttons of the main page ----------------------------------------------

void tolvaclient::slot_set_meeting()
{
    // The address carries the session: it is never logged, not even by Qt's complaint
    // that no browser could be found.
    const QString session = CAppSettings::instance()->getSessionId();
    qDebug() << "open admin page, site =" << CAppSettings::instance()->getInitSite();
    // Has to live until the browser call below is done; as a local object it lasts to the end of
    // the function.
    LogSecretMask mask(session);
    if (!open_url_or_offer_copy(admin_page_url(CAppSettings::instance()->getInitSite(), session),
                                QString::fromUtf8("未找到浏览器，无法打开教室设置页。复制网址？"), this))
        qDebug() << "open admin page failed";
}

void tolvaclient::slot_setting_page(bool)
{
    CSetPageSimple* page = set_page_simple_instance();
    // Opened over the home window; shown again, it comes back where it was left.
    if (!page->isVisible() && !m_settingsPlaced) {
        int x = 0, y = 0;
        // Style and size are settled before center_over is given the page, since centring depends
        // on the final size.
        page->ensurePolished();
        page->resize(page->sizeHint().expandedTo(page->minimumSize()));
        center_over(this, page, &x, &y);
        page->move(x, y);
        m_settingsPlaced = true;
    }
    page->loadSettings();
    page->raise();
}

// ---- opening rooms -------------------------------------------------------------------

void tolvaclient::slot_open_videometting()
{
    // Noted before the request, because the room is opened only later, when continuePendingAction
    // reads it.
    m_pending = OpenOwnRoom;
    requestRoom(m_login.room_id);
}

void tolvaclient::slot_start_arranged_meeting(InviteMeetingInfo info)
{
    // The whole record is kept, since openRoom needs its room id after this call has long
    // returned.
    m_chosen = info;
    m_pending = StartClass;
    requestRoom(info.room_id);
}

void tolvaclient::slot_join_arranged_meeting(InviteMeetingInfo info)
{
    m_chosen = info;
    m_pending = JoinClass;
    requestRoom(info.room_id);
}

void tolvaclient::requestRoom(const QString& roomId)
{
    const bool engineOld = g_loginWindow && g_loginWindow->isEngineInitOlderThan(480);
    switch (room_road(m_inMeeting, engineOld)) {
    case RoomRoad::ActivateMeeting:
        if (m_frame)
            m_frame->activateWindow();
        return;
    // A null m_reloginRoom means that no relogin is waiting, so a null id is stored as an empty
    // string that is not null. Otherwise the request would be forgotten.
    case RoomRoad::Relogin:
        // The room's parameters follow once the engine runs again (continuePendingAction).
        m_reloginRoom = roomId.isNull() ? QString("") : roomId;
        // No null test is needed: this road requires engineOld, which is true only with a login
        // window.
        g_loginWindow->relogin();
        return;
    case RoomRoad::RequestParams:
        // Drops a room left from an earlier relogin; otherwise continuePendingAction would fetch
        // that one instead of opening this one.
        m_reloginRoom = QString();
        if (g_loginWindow)
            g_loginWindow->requestParams(roomId);
        showWaiting(true);
        return;
    }
}

// Takes the pending request one step further. On the relogin road the first call only fetches the
// parameters and a second one opens the room; without a relogin the first call opens it.
void tolvaclient::continuePendingAction()
{
    if (!m_reloginRoom.isNull()) {
        // Signed in again: fetch the parameters of the room asked for before joining it.
        const QString roomId = m_reloginRoom;
        // Cleared before the request goes out, so that the next call gets past this block to the
        // switch.
        m_reloginRoom = QString();
        if (m_pending != NoAction && g_loginWindow)
            g_loginWindow->requestParams(roomId);
        return;
    }
    switch (m_pending) {
    case OpenOwnRoom:
        openRoom(true, OpenOwnRoom);
        break;
    case StartClass:
        openRoom(true, StartClass);
        break;
    case JoinClass:
        // The lock is tested for joining only; the own room and a class being started open
        // regardless of it.
        if (CAppSettings::instance()->isRoomLocked()) {
            show_info_box(QString::fromUtf8("教室已经锁定，禁止加入！"), nullptr);
            showWaiting(false);
        } else {
            openRoom(false, JoinClass);
        }
        break;
    default:
        break;
    }
}

void tolvaclient::openRoom(bool start, int action)
{
    // The own room comes from the login data; for a class it is the room of the record kept when
    // its button was pressed.
    const QString roomId = action == OpenOwnRoom ? m_login.room_id : m_chosen.room_id;
    if (m_frame) {  // a frame left by a failed join
        // The old frame reports its destruction only later, when m_frame already points to the new
        // one; slot_destroyed_meeting compares the two and leaves the new one alone.
        m_frame->deleteLater();
        m_frame = nullptr;
    }
    m_frame = new CWndManger(roomId, nullptr);
    RoomWindow* room = m_frame->roomWindow();
    bool* directJoin = g_loginWindow ? g_loginWindow->directJoinFlag() : nullptr;
    CSetPageSimple* settings = set_page_simple_instance();
    const JoinFlags flags = join_flags(directJoin && *directJoin, CAppSettings::instance()->getRoomParams(),
                                       settings->isCameraOnJoin(), settings->isMicOnJoin(),
                                       settings->isConfirmOnLeave());
    room->setOpenCameraOnJoin(flags.camera);
    room->setOpenMicrophoneOnJoin(flags.microphone);
    room->setConfirmLeave(flags.confirmLeave);
    // The flag counts for one join. It is cleared after join_flags has read it, so the next room
    // takes camera and microphone from the settings page again.
    if (directJoin)
        *directJoin = false;
    // Connected before join, so that a result or a close reported during that call is not lost.
    connect(m_frame, SIGNAL(destroyed()), this, SLOT(slot_destroyed_meeting()));
    connect(m_frame, SIGNAL(sig_close_hide(int)), this, SLOT(slot_close_meetingroom(int)));
    connect(room, SIGNAL(sig_joinresult_notifypage(Result)), this, SLOT(slot_join_meeting_result(Result)));
    room->join(m_displayName.isEmpty() ? m_login.name : m_displayName, m_login.user_id, QString(), start);
}

void tolvaclient::slot_join_meeting_result(Result r)
{
    // The request is finished whether or not the join succeeded, so a later continuePendingAction
    // does not repeat it.
    m_pending = NoAction;
    if (r == 0 && m_frame) {
        m_frame->roomWindow()->show();
        m_frame->showNormal();
        m_frame->activateWindow();
        // Uses the screen of the home window, or the primary one if there is none. On a screen
        // 1920 wide starting at 0 the centre is 959, so a frame 1200 wide goes to x = 959 - 600 =
        // 359.
        if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            const QPoint c = screen->geometry().center();
            m_frame->move(c.x() - m_frame->width() / 2, c.y() - m_frame->height() / 2);
        }
        hide();
        m_inMeeting = true;
        ui->toolButton_video->setEnabled(false);
        ui->toolButton_join_meeting->setEnabled(false);
        emit sig_update_status(loginframe::PageMeetingFromHome, loginframe::LoginOther);
        ui->toolButton_main->setChecked(true);
    } else {
        // After a failure the stored room id is emptied and the home window comes forward. The
        // frame stays in m_frame until a later openRoom or reset disposes of it.
        CAppSettings::instance()->setRoomId(QString());
        showNormal();
        activateWindow();
    }
    showWaiting(false);
}

void tolvaclient::slot_close_meetingroom(int reson)
{
    showWaiting(false);
    if (g_loginWindow)
        g_loginWindow->setJoinEnabled(true);
    // Must be down before dispatchJoinParams below; a room asked for from there would otherwise
    // only activate the meeting that is closing.
    m_inMeeting = false;
    activateWindow();
    showNormal();
    if (m_frame) {
        // The recording path is read from the room window while the frame still exists.
        startConverter(m_frame->roomWindow()->getRecordPath());
        CWndManger* frame = m_frame;
        // Emptied before the signals below, so that a reset called in answer to them does not
        // delete the frame in the middle of its own signal.
        m_frame = nullptr;
        frame->deleteLater();  // it is still inside its own sig_close_hide
    }
    // An expired session is reported by its own signal in place of the home page status.
    if (reson == CloseSessionExpired)
        emit sig_session_expired();
    else
        emit sig_update_status(loginframe::PageHome, loginframe::LoginOther);
    // Comes last, when the meeting state is cleared and the new status has been reported.
    if (g_loginWindow)
        g_loginWindow->dispatchJoinParams();
}

void tolvaclient::slot_destroyed_meeting()
{
    qDebug() << "destroyed";
    // Only the current frame clears the pointer; one already replaced by openRoom does not.
    if (m_frame == sender())
        m_frame = nullptr;
}

// Opens no room itself: it hands the name, room and user to the receiver of the signal and hides
// this window.
void tolvaclient::slot_join_metting()
{
    emit sig_emit_join_bymainpage(m_displayName.isEmpty() ? m_login.name : m_displayName, m_login.room_id,
                                  m_login.user_id);
    ui->toolButton_video->setEnabled(false);
    hide();
}

// Drops requests, lists and the meeting frame, but keeps m_login, which the next setLoginInfo
// replaces.
void tolvaclient::reset()
{
    m_inMeeting = false;
    m_pending = NoAction;
    m_reloginRoom = QString();
    stopListTimer();
    m_refreshPending = false;
    setRoomButtonsEnabled(true);
    ui->stackedWidget_info->setCurrentIndex(0);
    // Deleted at once, not by deleteLater, so reset must not run inside a signal of a frame that
    // m_frame still points to.
    delete m_frame;
    m_frame = nullptr;
    delete m_wait;
    m_wait = nullptr;
    ui->listWidget_meeting->clear();
    ui->listWidget_record->clear();
    m_classes.clear();
}
