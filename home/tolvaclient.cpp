#include "home/tolvaclient.h"

#include "home/csetpagesimple.h"
#include "home/cwaittipwidget.h"
#include "room/closereason.h"
#include "room/cwndmanger.h"
#include "room/roomwindow.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/loginframe.h"
#include "shell/msgbox.h"
#include "shell/qsfconverter.h"
#include "ui_tolvaclient.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

tolvaclient* g_tolvaclient = nullptr;

tolvaclient::tolvaclient(QWidget* parent) : QMainWindow(parent), ui(new Ui::tolvaclientClass)
{
    ui->setupUi(this);
    setWindowTitle(get_string_var("orv3.name"));
    ui->toolButton_main->setChecked(true);
    ui->stackedWidget->setCurrentIndex(0);

    m_accountMenu = new QMenu();
    QAction* change = m_accountMenu->addAction(get_string_var("orv3.switch_account"));
    QAction* logoff = m_accountMenu->addAction(get_string_var("orv3.logoff"));
    QAction* quit = m_accountMenu->addAction(get_string_var("orv3.logout"));
    logoff->setVisible(false);
    ui->toolButton_user->setMenu(m_accountMenu);
    connect(change, SIGNAL(triggered()), this, SIGNAL(sig_change_usr()));
    connect(logoff, SIGNAL(triggered()), this, SIGNAL(sig_log_off()));
    connect(quit, SIGNAL(triggered()), this, SIGNAL(sig_quit()));

    ui->toolButton_mymetting->setChecked(true);
    ui->stackedWidget_info->setCurrentIndex(0);
    set_page_simple_instance()->hide();

    connect(ui->toolButton_main, SIGNAL(toggled(bool)), this, SLOT(slot_switch_mainpage(bool)));
    connect(ui->toolButton_metting, SIGNAL(toggled(bool)), this, SLOT(slot_switch_mettingpage(bool)));
    connect(ui->toolButton_video, SIGNAL(clicked()), this, SLOT(slot_open_videometting()));
    connect(ui->toolButton_join_meeting, SIGNAL(clicked()), this, SLOT(slot_join_metting()));
    ui->toolButton_audio->setEnabled(false);
    ui->toolButton_share->setEnabled(false);
    g_tolvaclient = this;
}

tolvaclient::~tolvaclient()
{
    delete m_frame;
    delete m_accountMenu;
    delete ui;
    if (g_tolvaclient == this)
        g_tolvaclient = nullptr;
}

void tolvaclient::setLoginInfo(LoginRespond info)
{
    m_login = info;
    CAppSettings::instance()->setRoomId(info.room_id);
}

void tolvaclient::showEvent(QShowEvent* event)
{
    showUserName(m_login.name);
    QMainWindow::showEvent(event);
}

void tolvaclient::showUserName(const QString& name)
{
    m_displayName = name;
    QString shown = name;
    if (shown.toLocal8Bit().size() >= 15) {
        while (!shown.isEmpty() && shown.toLocal8Bit().size() >= 15)
            shown.chop(1);
        shown += "...";
    }
    ui->label_useName->setText(shown);
    QFont font(ui_font_family(), 13);
    font.setBold(true);
    ui->label_useName->setFixedWidth(QFontMetrics(font).horizontalAdvance(shown));
    ui->label_flag->setText(shown.left(1));
}

void tolvaclient::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

void tolvaclient::slot_switch_mainpage(bool)
{
    ui->stackedWidget->setCurrentIndex(0);
}

void tolvaclient::slot_switch_mettingpage(bool)
{
    ui->stackedWidget->setCurrentIndex(1);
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
    if (!m_wait)
        m_wait = new CWaitTipWidget(this);
    for (QWidget* w : {static_cast<QWidget*>(ui->toolButton_video), static_cast<QWidget*>(ui->toolButton_join_meeting),
                       static_cast<QWidget*>(ui->toolButton_set_meeting), static_cast<QWidget*>(ui->toolButton_setting),
                       static_cast<QWidget*>(ui->toolButton_metting), static_cast<QWidget*>(ui->toolButton_main)})
        w->setEnabled(!busy);
    m_wait->showWait(busy);
}

void tolvaclient::slot_open_videometting()
{
    m_pending = OpenOwnRoom;
    requestRoom(m_login.room_id);
}

void tolvaclient::requestRoom(const QString& roomId)
{
    if (m_inMeeting) {
        if (m_frame)
            m_frame->activateWindow();
        return;
    }
    if (g_loginWindow && g_loginWindow->isEngineInitOlderThan(480)) {
        g_loginWindow->relogin();
        return;
    }
    if (g_loginWindow)
        g_loginWindow->requestParams(roomId);
    showWaiting(true);
}

void tolvaclient::continuePendingAction()
{
    switch (m_pending) {
    case OpenOwnRoom:
        openRoom(true, OpenOwnRoom);
        break;
    case StartClass:
        openRoom(true, StartClass);
        break;
    case JoinClass:
        if (CAppSettings::instance()->getRoomParams().is_lock) {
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
    const QString roomId = action == OpenOwnRoom ? m_login.room_id : m_chosen.room_id;
    if (m_frame) {  // a frame left by a failed join
        m_frame->deleteLater();
        m_frame = nullptr;
    }
    m_frame = new CWndManger(roomId, nullptr);
    RoomWindow* room = m_frame->roomWindow();
    bool* directJoin = g_loginWindow ? g_loginWindow->directJoinFlag() : nullptr;
    const ParamInfo& params = CAppSettings::instance()->getRoomParams();
    CSetPageSimple* settings = set_page_simple_instance();
    if (directJoin && *directJoin) {
        room->setOpenCameraOnJoin(params.is_host_video_on);
        room->setOpenMicrophoneOnJoin(params.is_host_audio_on);
    } else {
        room->setOpenCameraOnJoin(settings->isCameraOnJoin());
        room->setOpenMicrophoneOnJoin(settings->isMicOnJoin());
    }
    room->setConfirmLeave(settings->isConfirmOnLeave());
    if (directJoin)
        *directJoin = false;
    connect(m_frame, SIGNAL(destroyed()), this, SLOT(slot_destroyed_meeting()));
    connect(m_frame, SIGNAL(sig_close_hide(int)), this, SLOT(slot_close_meetingroom(int)));
    connect(room, SIGNAL(sig_joinresult_notifypage(Result)), this, SLOT(slot_join_meeting_result(Result)));
    room->join(m_displayName.isEmpty() ? m_login.name : m_displayName, m_login.user_id, QString(), start);
}

void tolvaclient::slot_join_meeting_result(Result r)
{
    m_pending = NoAction;
    if (r == 0 && m_frame) {
        m_frame->roomWindow()->show();
        m_frame->showNormal();
        m_frame->activateWindow();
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
    m_inMeeting = false;
    activateWindow();
    showNormal();
    if (m_frame) {
        start_qsf_converter(m_frame->roomWindow()->getRecordPath());
        CWndManger* frame = m_frame;
        m_frame = nullptr;
        frame->deleteLater();
    }
    if (reson == CloseSessionExpired)
        emit sig_session_expired();
    else
        emit sig_update_status(loginframe::PageHome, loginframe::LoginOther);
    if (g_loginWindow)
        g_loginWindow->dispatchJoinParams();
}

void tolvaclient::slot_destroyed_meeting()
{
    qDebug() << "destroyed";
    if (m_frame == sender())
        m_frame = nullptr;
}

void tolvaclient::slot_join_metting()
{
    emit sig_emit_join_bymainpage(m_displayName.isEmpty() ? m_login.name : m_displayName, m_login.room_id,
                                  m_login.user_id);
    ui->toolButton_video->setEnabled(false);
    hide();
}

void tolvaclient::reset()
{
    m_inMeeting = false;
    m_pending = NoAction;
    setRoomButtonsEnabled(true);
    ui->stackedWidget_info->setCurrentIndex(0);
    delete m_frame;
    m_frame = nullptr;
    delete m_wait;
    m_wait = nullptr;
    ui->listWidget_meeting->clear();
    ui->listWidget_record->clear();
}
