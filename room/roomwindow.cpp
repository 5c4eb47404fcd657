/*
 * Runs the window of one meeting room: it creates the module pages and toolbars, joins the engine
 * room and passes what one page learns on to the others. Engine callbacks are emitted again as
 * signals, and their slots use staleEvent to drop what arrives after the release. Flags such as
 * selfIsHost, muteAll and shareScreenModeOn steer the actions, and changes for the whole room go
 * out through updateAppData and come in through slot_onAppDataNotify. Leaving has two steps:
 * leaveRoom or endRoom stops the work, then slot_onLeaveRoom releases the room.
 */
#include "room/roomwindow.h"

#include "modules/caudiopage.h"
#include "modules/cchatbubble.h"
#include "modules/cchatspage.h"
#include "modules/cscreenpage.h"
#include "modules/csetwhiteboard.h"
#include "modules/csharedpage.h"
#include "modules/cshareselector.h"
#include "modules/cuserpageui.h"
#include "modules/cuserspage.h"
#include "modules/cwhiteboard.h"
#include "orv/imaudio.h"
#include "orv/imchat.h"
#include "orv/imscreen.h"
#include "orv/imusermanager.h"
#include "orv/imvideo.h"
#include "orv/imwhiteboardmodule.h"
#include "orv/iorvengine.h"
#include "room/caudiosetmenu.h"
#include "room/cinvitepage.h"
#include "room/closereason.h"
#include "room/cnetstatedlg.h"
#include "room/crecordmanager.h"
#include "room/cvideosetmenu.h"
#include "room/cwndmanger.h"
#include "room/frametoolbar.h"
#include "room/lecturerrule.h"
#include "room/recordtoolbar.h"
#include "room/roominfotoolbar.h"
#include "room/screentoolbar.h"
#include "room/switchtoolbar.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/cnumtoolbutton.h"
#include "shell/ctipsdlg.h"
#include "shell/ctipsmsg.h"
#include "shell/enginetext.h"
#include "shell/msgbox.h"
#include "shell/startup.h"
#include "video/cvideoonebyonelayout.h"
#include "video/cvideoonecenterlayout.h"
#include "video/cvideopage.h"
#include "video/cvideoview.h"
#include "webclient/chttphandle.h"
#include "webclient/httpsender.h"

#include <climits>
#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QTimerEvent>
#include <QByteArray>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QUuid>
#include <QWindow>

#include <algorithm>

#include <json/json.h>

using namespace kovi::orv;

RoomWindow::RoomWindow(const QString& id, QWidget* parent) : QWidget(parent), roomId(id)
{
    setFocusPolicy(Qt::ClickFocus);
    // Without an engine room, construction ends a few lines below with no page or toolbar made.
    // This is why so many methods test their pointers before use, and why join has a branch that
    // reports kErrNoRoom.
    room = IRoom::obtain(toEngine(roomId));
    if (!room) {
        qDebug() << "error ,room null.";
        return;
    }
    room->setListener(this);
    setObjectName("roomwindow");

    // The toast has no parent and so is a window of its own: it is placed in screen coordinates by
    // placeTips and deleted by the destructor.
    tipsMsg = new CTipsMsg(nullptr, 3000);
    // The toast may hold the keyboard while it shows (the window manager focuses it on
    // top of a full-screen window): Escape pressed then counts as pressed in the room.
    tipsMsg->installEventFilter(this);

    usersPage = new CUsersPage(this, IMUserManager::getUserManager(room));
    audioPage = new CAudioPage(this, IMAudio::getAudio(room));
    videoPage = new CVideoPage(this, IMVideo::getVideo(room));
    chatsPage = new CChatsPage(this, IMChat::getChat(room));
    screenPage = new CScreenPage(this, IMScreen::getScreen(room));
    whiteBoard = new CWhiteBoard(this, IMWhiteboardModule::getWhiteboard(room));

    netStateDlg = new CnetStateDlg(this);
    recordManager = new CRecordManager(this);

    // These pages are told of joining and leaving, in this order. The white board is not among
    // them; stopWorking clears its boards instead.
    modulePages << audioPage << videoPage << screenPage << usersPage << chatsPage;

    connect(videoPage, SIGNAL(videoPageActived()), this, SLOT(onVideoPageActived()));
    connect(videoPage, SIGNAL(videoPageDoubleClick()), this, SLOT(onCenterDoubleClicked()));
    connect(videoPage, SIGNAL(sigvideoRightClickded(CVideoView*)), this, SLOT(slot_rightclicked(CVideoView*)));
    connect(videoPage, SIGNAL(sigVideoEcsKeyPrss()), this, SLOT(showFrameScreen()));

    bitStreamShown = false;
    frameToolbar = new FrameToolbar(this, bitStreamShown);
    frameToolbar->setObjectName("roomToolbarinFrame");
    // The page receives the checked state the click has just produced. updateMicrophoneState and
    // updateCameraState later set the buttons of both toolbars to one value, which keeps the main
    // bar and the share bar alike.
    connect(frameToolbar->microphoneButton(), SIGNAL(clicked(bool)), audioPage, SLOT(openMicrophone(bool)));
    connect(frameToolbar->cameraButton(), SIGNAL(clicked(bool)), videoPage, SLOT(openLocaCamera(bool)));
    connect(frameToolbar->usersButton(), SIGNAL(clicked(bool)), this, SLOT(showUsersList(bool)));
    connect(frameToolbar->shareButton(), SIGNAL(clicked(bool)), this, SLOT(showShareSelectPage(bool)));
    connect(frameToolbar->microphoneSelectButton(), SIGNAL(clicked()), this, SLOT(showAudioSetMenu()));
    connect(frameToolbar->cameraSelectButton(), SIGNAL(clicked()), this, SLOT(showVideoSetMenu()));
    connect(frameToolbar->inviteButton(), SIGNAL(clicked(bool)), this, SLOT(showInviteing(bool)));
    connect(frameToolbar->moreButton(), SIGNAL(clicked(bool)), this, SLOT(showMoreItem(bool)));
    connect(frameToolbar->bitStreamAction(), SIGNAL(triggered(bool)), this, SLOT(slot_switchBitStream(bool)));
    connect(frameToolbar->lockAction(), SIGNAL(triggered(bool)), this, SLOT(slots_lockmeeting()));
    // These record buttons and those of the recording bar below end in the same controller slots,
    // so it makes no difference which bar was used.
    connect(frameToolbar->startRecordButton(), SIGNAL(clicked(bool)), recordManager, SLOT(slot_startRecord()));
    connect(frameToolbar->pauseRecordButton(), SIGNAL(clicked(bool)), recordManager, SLOT(slot_pauseRecord()));
    connect(frameToolbar->restoreRecordButton(), SIGNAL(clicked(bool)), recordManager, SLOT(slot_restoreRecord()));
    connect(frameToolbar->stopRecordButton(), SIGNAL(clicked(bool)), recordManager, SLOT(slot_stopRecord()));
    connect(frameToolbar->chatsButton(), SIGNAL(clicked(bool)), this, SLOT(showChatsList(bool)));
    connect(frameToolbar->leaveButton(), SIGNAL(clicked()), this, SLOT(onRoomdoleave()));

    audioSetMenu = new CAudioSetMenu(this);
    connect(audioSetMenu, SIGNAL(clickAudioSet()), this, SLOT(showAudioSetPage()));
    videoSetMenu = new CVideoSetMenu(this);
    connect(videoSetMenu, SIGNAL(clickVideoSet()), this, SLOT(showVideoSetPage()));

    switchToolbar = new SwitchToolbar(this);
    connect(switchToolbar->layoutButton(), SIGNAL(clicked(bool)), this, SLOT(showVideoLayout()));
    connect(switchToolbar->fullScreenButton(), SIGNAL(clicked(bool)), this, SLOT(showFrameScreen()));
    // In full screen no widget of the window may have the keyboard yet: Escape is
    // taken by the window itself, not by whichever widget was clicked last.
    escapeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    // Enabled by showFrameScreen for the time of full screen. Outside it, Escape stays with the
    // widget that has the keyboard.
    escapeShortcut->setEnabled(false);
    connect(escapeShortcut, &QShortcut::activated, this, &RoomWindow::escapeFullScreen);

    recordToolbar = new RecordToolbar(this);
    connect(recordToolbar->pauseButton(), SIGNAL(clicked(bool)), recordManager, SLOT(slot_pauseRecord()));
    connect(recordToolbar->restoreButton(), SIGNAL(clicked(bool)), recordManager, SLOT(slot_restoreRecord()));
    connect(recordToolbar->stopButton(), SIGNAL(clicked(bool)), recordManager, SLOT(slot_stopRecord()));

    shareScreenModeOn = false;
    // Made without a parent, because the frame and this window in it are hidden while a screen is
    // shared, and a child bar would vanish with them.
    screenToolbar = new ScreenToolbar(nullptr);
    connect(screenToolbar->microphoneButton(), SIGNAL(clicked(bool)), audioPage, SLOT(openMicrophone(bool)));
    connect(screenToolbar->cameraButton(), SIGNAL(clicked(bool)), videoPage, SLOT(openLocaCamera(bool)));
    connect(screenToolbar->usersButton(), SIGNAL(clicked(bool)), this, SLOT(showUsersList(bool)));
    connect(screenToolbar->annotationButton(), SIGNAL(clicked(bool)), this, SLOT(slots_open_Annotation(bool)));
    // shareScreenMode ignores the bool and flips the mode, so this click ends a running share.
    connect(screenToolbar->stopShareButton(), SIGNAL(clicked(bool)), this, SLOT(shareScreenMode(bool)));
    connect(screenToolbar->chatsAction(), SIGNAL(triggered(bool)), this, SLOT(showChatsList(bool)));
    connect(screenToolbar->inviteAction(), SIGNAL(triggered(bool)), this, SLOT(showInviteing(bool)));
    connect(screenToolbar->leaveAction(), SIGNAL(triggered()), this, SLOT(onRoomdoleave()));

    connect(netStateDlg, SIGNAL(sig_operate_local(bool)), videoPage, SLOT(openLocaCamera(bool)));
    connect(netStateDlg, SIGNAL(sig_operate_remote(bool)), videoPage, SLOT(SubAllRemoteVideos(bool)));

    screenToolbar->setRoomId(fromEngine(room->getRoomId()));
    screenToolbar->hide();
    switchToolbar->raise();
    frameToolbar->raise();
    recordToolbar->raise();

    // The lock state known on entry. Later changes come as "meeting_lock" from the room or through
    // slots_lockmeetingRespond for the own request.
    const bool locked = CAppSettings::instance()->getRoomParams().is_lock;
    roomInfoBar = new RoomInfoToolBar(this);
    roomInfoBar->setRoomId(roomId);
    roomInfoBar->setFixedHeight(30);
    roomInfoBar->raise();
    roomInfoBar->setLocked(locked);
    // eventFilter opens the network dialog when the pointer enters the icon or moves over it,
    // since a plain label offers no signal for that.
    roomInfoBar->netStateLabel()->installEventFilter(this);
    roomInfoBar->netStateLabel()->setMouseTracking(true);
    frameToolbar->updateActionText(locked, 1);

    // Without tracking, move events come only while a mouse button is held. pointerActivity would
    // then miss plain movement, and the bars would stay hidden under a moving pointer.
    setMouseTracking(true);
    focusView = lockView = menuTarget = nullptr;
    openMicOnJoin = openCameraOnJoin = false;
    confirmLeave = true;
    selfIsHost = muteAll = forbidCameras = fullScreenMode = combineUserPage = hostSetBySelf = joinAsHost = false;
    leaving = false;
    closeReason = CloseByUser;

    room->enableFeature(true);
    bitStreamTimer = 0;
    statsTimer = 0;
    setMinimumSize(670, 360);

    invitePage = new CinvitePage(CAppSettings::instance()->getInitSite(), roomId, this);

    sharePage = new CSharedPage(nullptr, this);
    connect(sharePage, SIGNAL(closeSharePage()), this, SLOT(slot_close_sharepage()));

    setWhiteboardDlg = new CSetWhiteboard(nullptr, this);
    createPageButtons();
    msgBox = new MsgBox(nullptr);

    connect(CHttpHandle::instance(), SIGNAL(sig_room_lock_respond(bool, RoomLock)), this,
            SLOT(slots_lockmeetingRespond(bool, RoomLock)));

    // These signals lead back to this object: an emit from the engine's thread is queued by the
    // automatic connection, and the slot then runs in the GUI thread. Queued arguments are copied,
    // so a new argument type must be known to Qt's meta-type system or the call is not delivered.
    connect(this, SIGNAL(sig_onJoinResult(Result)), this, SLOT(slot_onJoinResult(Result)));
    connect(this, SIGNAL(sig_onLeaveIndication(Result, const kovi::UserId&)), this,
            SLOT(slot_onLeaveIndication(Result, const kovi::UserId&)));
    connect(this, SIGNAL(sig_onPublicData(QString, uint32, const kovi::UserId&)), this,
            SLOT(slot_onPublicData(QString, uint32, const kovi::UserId&)));
    connect(this, SIGNAL(sig_onPrivateData(QString, uint32, const kovi::UserId&)), this,
            SLOT(slot_onPrivateData(QString, uint32, const kovi::UserId&)));
    connect(this, SIGNAL(sig_onAppDataNotify(const kovi::String&, const kovi::String&)), this,
            SLOT(slot_onAppDataNotify(const kovi::String&, const kovi::String&)));
    connect(this, SIGNAL(sig_onConnectionStatus(kovi::orv::ConnectionStatus)), this,
            SLOT(slot_onConnectionStatus(kovi::orv::ConnectionStatus)));
    connect(this, SIGNAL(sig_onLeaveRoom(bool)), this, SLOT(slot_onLeaveRoom(bool)));

    // Making the module pages may have loaded libraries that put in crash handlers
    // of their own.
    block_exception_filter_changes();
}

RoomWindow::~RoomWindow()
{
    // Each id is also set to 0, the mark for "no timer" that the other methods and timerEvent rely
    // on.
    for (int* timer : {&leaveTimer, &idleTimer, &bitStreamTimer, &statsTimer})
        if (*timer) {
            killTimer(*timer);
            *timer = 0;
        }
    // A room that was never left (a failed join, a window deleted in the meeting) is
    // released here, so no callback of the engine can reach the parts deleted below.
    if (room) {
        room->release();
        room = nullptr;
    }
    // The list holds plain pointers to pages that are deleted below, so it is emptied first.
    modulePages.clear();
    // A tile's menu may still be running further down the stack, with the entry that
    // closed the room: it goes once that has returned.
    if (videoMenu) {
        videoMenu->hide();
        videoMenu->setParent(nullptr);
        videoMenu->deleteLater();
    }
    delete msgBox;
    msgBox = nullptr;
    delete usersPage;
    usersPage = nullptr;
    delete tipsMsg;
    tipsMsg = nullptr;
    // Setting the pointer to null right after the delete matters: a part that calls into this
    // window while it is being deleted finds the earlier ones null and is turned away by the null
    // tests. recordManager goes last, so the parts before it can still reach it.
    auto drop = [](auto*& p) {
        delete p;
        p = nullptr;
    };
    drop(whiteBoard);
    drop(screenToolbar);
    drop(videoPage);
    drop(audioPage);
    drop(chatsPage);
    drop(screenPage);
    drop(audioSetMenu);
    drop(videoSetMenu);
    drop(leftPageButton);
    drop(rightPageButton);
    drop(setWhiteboardDlg);
    drop(netStateDlg);
    drop(invitePage);
    drop(sharePage);
    drop(recordManager);
}

// The frame is looked up by room id on every call and not kept, so callers must expect null when
// no frame stands under this id.
CWndManger* RoomWindow::GetSelfMgr() const
{
    return room_manager_lookup(roomId);
}

QWidget* RoomWindow::frameWindow() const
{
    return GetSelfMgr();
}

QString RoomWindow::getDisplayName(const QString& userId)
{
    return usersPage ? usersPage->getDisplayName(userId) : QString();
}

// ---- what one page tells the others (the pages never reach each other) ----

void RoomWindow::onUserJoin(const User& user)
{
    if (videoPage)
        videoPage->addUserVideo(user.userId);
    if (invitePage)
        invitePage->updateInviteInfo(fromEngine(user.userId), true, 0);
    if (chatsPage)
        chatsPage->onUserJoined(user);
}

void RoomWindow::onUserLeave(const User& user)
{
    if (videoPage)
        videoPage->removeUserVideos(user.userId);
    if (chatsPage)
        chatsPage->onUserLeft(user.userId);
    if (whiteBoard)
        whiteBoard->removeBoardsOf(user.userId);
}

void RoomWindow::updateUserName(const QString& userId, const User& user)
{
    if (videoPage)
        videoPage->updateUserName(userId, user);
    if (chatsPage)
        chatsPage->onUserUpdated(user);
}

void RoomWindow::updateAudioLevels(const AudioInfo& info)
{
    if (usersPage)
        usersPage->updateAudioLevels(info);
}

void RoomWindow::setAudioLevelMonitor(bool on)
{
    // The monitor is touched only when its state really changes. Opening the user list as host,
    // when monitoring already runs, therefore does not start it a second time.
    if (audioPage && audioPage->isAudioLevelMonitoring() != on) {
        if (on)
            audioPage->startAudioLevelMonitor();
        else
            audioPage->stopAudioLevelMonitor();
    }
}

void RoomWindow::onUserListShown()
{
    setAudioLevelMonitor(true);
}

void RoomWindow::onUserListClosed()
{
    // The host keeps the monitor running with the list closed, because updateLecturer works from
    // audio levels and acts for the host alone. For everybody else the levels matter only while
    // the list shows.
    if (!selfIsHost)
        setAudioLevelMonitor(false);
}

// ---- joining ----

void RoomWindow::setJoinIdentity(const QString& userId, bool isHost)
{
    selfUserId = userId;
    selfIsHost = isHost;
    hostId = userId;
}

Result RoomWindow::join(const QString& name, const QString& userId, const QString& param, bool isHost)
{
    userName = name;
    joinParam = param;
    // An empty id means the signed-in user's id from the settings.
    const QString id = userId.isEmpty() ? CAppSettings::instance()->getUserId() : userId;
    selfUserId = id;
    if (!isHost) {
        if (frameToolbar)
            frameToolbar->startRecordButton()->hide();
        joinAsHost = false;
    } else {
        setJoinIdentity(selfUserId, true);
        // Remembers how this participant joined and does not follow later changes of host.
        // slots_lockmeeting and showMoreItem go by it, while other host rights go by selfIsHost.
        joinAsHost = true;
    }
    if (!room) {
        // No engine room: reported like a join the engine failed, so the creator's
        // handling of a failed join applies.
        qDebug() << "join without room, roomid=" << roomId;
        // Queued, so the caller has the return value of join in hand before the failure is
        // handled, the same order as with a reply from the engine.
        QMetaObject::invokeMethod(this, "slot_onJoinResult", Qt::QueuedConnection, Q_ARG(Result, kErrNoRoom));
        return kErrNoRoom;
    }
    User user;
    user.userId = toEngine(id);
    user.userName = toEngine(userName);
    const bool mediaUseTls = CAppSettings::instance()->mediaUseTls();
    room->setOption(2, &mediaUseTls);
    const std::string audioCodec = CAppSettings::instance()->getAudioCodec();
    room->setStringOption(6, &audioCodec);
    // The outcome of the join itself comes later through onJoinResult.
    return room->join(user, toEngine(joinParam), 0);
}

void RoomWindow::takeConfirmedSelfId()
{
    // The meeting service may admit this participant under another id than the one
    // asked for (the id its room token names): from here on that id is the own one.
    IMUserManager* users = room ? IMUserManager::getUserManager(room) : nullptr;
    const QString confirmed = users ? fromEngine(users->getSelfUserId()) : QString();
    if (confirmed.isEmpty() || confirmed == selfUserId)
        return;
    qDebug() << "joined as" << confirmed << "instead of" << selfUserId;
    // A host who asked for "a" and is admitted as "b" has "a" in hostId as well. Both must move to
    // "b", otherwise comparing hostId with the own id would no longer recognise the host.
    if (hostId == selfUserId)
        hostId = confirmed;
    selfUserId = confirmed;
}

// Signals queued by the engine's thread can still be waiting when slot_onLeaveRoom releases the
// room. The event slots ask here first, so a late one does not touch pages that have already been
// told to leave.
bool RoomWindow::staleEvent(const char* name) const
{
    if (released)
        qDebug() << name << "after the room was released, dropped";
    return released;
}

void RoomWindow::slot_onJoinResult(Result result)
{
    if (staleEvent("onJoinResult"))
        return;
    // No page has heard of the join yet, so a failure needs no undoing: it shows a text and passes
    // the code on.
    if (result != 0) {
        CWndManger* frame = room_manager_lookup(roomId);
        // The default text; two codes have a more exact one. Any other code, kErrNoRoom included,
        // is shown as a failed connection.
        const char* key = "orv3.join.fail.connect_net";
        if (result == kErrMeetingClosed)
            key = "orv3.join.fail.meeting_is_closed";
        else if (result == kErrNetworkUnreachableJoin)
            key = "orv3.join.fail.net_error";
        show_error_box(get_string_var(key), frame);
        emit sig_joinresult_notifypage(result);
        qDebug() << "onJoinResult, failed. back to login. result:" << result;
        return;
    }
    // Comes before everything that uses the own id: setHost below announces selfUserId to the
    // room, and the chat page receives it too.
    takeConfirmedSelfId();
    const ParamInfo& params = CAppSettings::instance()->getRoomParams();
    // Bit value 8 of room_type: 9 turns control mode on, 7 does not. Its effect here is on the
    // devices, see the test before openLocaCamera.
    controlMode = (params.room_type & 8) != 0;
    qDebug() << "room type:" << params.room_type;
    for (CModBase* page : modulePages)
        if (page)
            page->onRoomJoined();
    if (selfIsHost) {
        setHost(selfUserId);
        setAudioLevelMonitor(true);
    }
    if (videoPage) {
        // Set before openLocaCamera is called further down, so that the camera opens with the
        // configured format.
        const CAppSettings::CaptureFormat f = CAppSettings::instance()->getCaptureFormat();
        videoPage->applyDefaultCaptureFormat(f.width, f.height, f.fps, f.fourth);
        if (usersPage && usersPage->module())
            videoPage->addUserVideo(usersPage->module()->getSelfUser().userId);
    }
    if (usersPage && usersPage->getUserCount() > 0)
        showLayoutSwitch(true);
    // In control mode a participant who is not the host gets no device call at all, whatever was
    // chosen for the join. In other cases both devices are set to the chosen state, on or off.
    if (!controlMode || selfIsHost) {
        if (videoPage)
            videoPage->openLocaCamera(openCameraOnJoin);
        if (audioPage)
            audioPage->openMicrophone(openMicOnJoin, false);
    }
    emit sig_joinresult_notifypage(0);
    if (usersPage)
        usersPage->addSelf(selfIsHost);
    if (chatsPage)
        chatsPage->setSelfInfo(userName, selfUserId);
    if (params.network_status) {
        // A sampling time of 0 means no sampling even with network_status set. Any other value
        // gives a period between one second and one hour.
        const int period = stats_period_ms(params.sampling_time);
        if (period == 0)
            return;
        // A join that succeeds again keeps the running timer, so samples are not taken twice per
        // period.
        if (!statsTimer)
            statsTimer = startTimer(period, Qt::CoarseTimer);
    }
    qDebug() << "onJoinResult,success";
}

// ---- listener relay (engine thread) ----

void RoomWindow::onJoinResult(Result result)
{
    qDebug() << "onJoinResult " << result;
    emit sig_onJoinResult(result);
}

void RoomWindow::onLeaveIndication(Result reason, const kovi::UserId& from)
{
    emit sig_onLeaveIndication(reason, from);
}

void RoomWindow::onPublicData(const char* data, uint32 len, const kovi::UserId& from)
{
    // The bytes are copied here with their length, because the slot runs later and must not depend
    // on the engine's buffer. Latin-1 turns each byte into one character, which leaves base64 text
    // intact for handlePutDown.
    emit sig_onPublicData(data ? QString::fromLatin1(data, int(len)) : QString(), len, from);
}

void RoomWindow::onPrivateData(const char* data, uint32 len, const kovi::UserId& from)
{
    emit sig_onPrivateData(data ? QString::fromLatin1(data, int(len)) : QString(), len, from);
}

void RoomWindow::onAppDataNotify(const kovi::String& key, const kovi::String& value)
{
    emit sig_onAppDataNotify(key, value);
}

void RoomWindow::onRoomStatusNotify(int) {}

void RoomWindow::onConnectionStatus(ConnectionStatus status)
{
    emit sig_onConnectionStatus(status);
}

// ---- room events (GUI thread) ----

void RoomWindow::slot_onConnectionStatus(ConnectionStatus status)
{
    if (staleEvent("onConnectionStatus"))
        return;
    qDebug() << "onConnectionStatus, status:" << int(status);
    switch (status) {
    case ConnectionStatusConnected:
        break;
    case ConnectionStatusConnecting:
        // This tip is pinned and stays until one of the cases below takes it down with an empty
        // text.
        showStatusTips(get_string_var("orv3.meeting.tip.is_connecting"), true);
        if (recordManager)
            recordManager->onConnectionLost();
        break;
    case ConnectionStatusReconnected:
        showStatusTips(QString(), false);
        showTips(get_string_var("orv3.meeting.tip.reconnect_succeed"), 2000);
        // A host announces the role again after a reconnect. setHost sends "meeting_host" and
        // marks its echo, so slot_onAppDataNotify does not treat it as a change.
        if (selfIsHost) {
            setHost(selfUserId);
            setAudioLevelMonitor(true);
        }
        if (recordManager)
            recordManager->onReconnected();
        break;
    case ConnectionStatusFailed:
        showStatusTips(get_string_var("orv3.join.fail.connect_server"), true);
        emit sig_room_levae(CloseConnectionLost);
        showStatusTips(QString(), false);
        break;
    default:
        showStatusTips(QString(), false);
        break;
    }
    update();
}

void RoomWindow::slot_onLeaveIndication(Result reason, const kovi::UserId& fromId)
{
    if (staleEvent("onLeaveIndication"))
        return;
    qDebug() << "onLeaveIndication, reason:" << reason << ",fromId:" << fromEngine(fromId);
    if (videoPage)
        videoPage->removeUserVideos(fromId);
    if (usersPage) {
        // The lists are cleared first, so that the count tested next no longer includes them; at
        // zero there is nothing left to lay out and the switch goes.
        usersPage->clearLists();
        if (usersPage->getUserCount() == 0)
            showLayoutSwitch(false);
    }
    hideDialogs();
    // The server has taken the participant out: the frame leaves with a message,
    // whatever the code.
    serverLeave = true;
    // Reason 0 names no cause and becomes CloseKickedOut. Any other code goes on unchanged.
    emit sig_room_levae(reason == 0 ? int(CloseKickedOut) : int(reason));
}

// Expects base64 of a JSON object such as {"cmd":101}. The number depends on the channel, 101 for
// public and 100 for private data, so a command sent on the wrong channel does nothing. Text that
// does not parse is dropped without a tip.
void RoomWindow::handlePutDown(const QString& data, const kovi::UserId& fromId, int command)
{
    const QByteArray decoded = QByteArray::fromBase64(data.toLatin1());
    const std::string text = QString::fromUtf8(decoded).toUtf8().toStdString();
    Json::Value value;
    Json::Reader reader;
    // isObject must stand before isMember: JsonCpp treats a member lookup on a value such as a
    // plain number as an error of the caller. In the same way isInt guards the asInt below.
    if (!reader.parse(text, value) || !value.isObject() || !value.isMember("cmd") || !value["cmd"].isInt())
        return;
    if (value["cmd"].asInt() != command)
        return;
    // Only the host lowers hands: the sender the engine names, not what the data says.
    if (hostId.isEmpty() || fromEngine(fromId) != hostId)
        return;
    if (usersPage) {
        // The user list exists docked and in a window, and either may be the one on show, so both
        // lower the hand.
        usersPage->dockedList()->slot_putdown();
        usersPage->windowList()->slot_putdown();
    }
}

void RoomWindow::slot_onPublicData(QString data, uint32 len, const kovi::UserId& fromId)
{
    if (staleEvent("onPublicData"))
        return;
    qDebug() << "onPublicData, len:" << len << ",fromId:" << fromEngine(fromId);
    handlePutDown(data, fromId, 101);
}

void RoomWindow::slot_onPrivateData(QString data, uint32 len, const kovi::UserId& fromId)
{
    if (staleEvent("onPrivateData"))
        return;
    qDebug() << "onPrivateData, len:" << len << ",fromId:" << fromEngine(fromId);
    handlePutDown(data, fromId, 100);
}

// "true" in any case is on. Everything else is off, including "1", "yes" and an empty value.
bool app_data_flag(const std::string& value)
{
    return QString::fromStdString(value).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// An expired session is tested first and so wins even when ok is false. After that a change is
// applied only when the request succeeded and ret is 0: (true, 0) applies, (false, 0) and (true,
// 5) are ignored unless 5 is the expiry code.
LockReply lock_reply_outcome(bool ok, int ret)
{
    if (ret == CloseSessionExpired)
        return LockReply::SessionExpired;
    return ok && ret == 0 ? LockReply::Apply : LockReply::Ignore;
}

void RoomWindow::slot_onAppDataNotify(const kovi::String& key, const kovi::String& value)
{
    if (staleEvent("onAppDataNotify"))
        return;
    qDebug().noquote() << "onAppDataNotify, key:" + fromEngine(key) + ",value:" + fromEngine(value);
    // From here on each key is handled and returns. What is left at the end is "meeting_host", and
    // a key nobody knows is ignored.
    if (key == "meeting_muteAudioAll") {
        applyMuteAll(value);
        return;
    }
    if (key == "meeting_forbiddenCameraAll") {
        applyForbidCameras(app_data_flag(value));
        return;
    }
    if (key == "meeting_lock") {
        const bool locked = app_data_flag(value);
        if (roomInfoBar)
            roomInfoBar->setLocked(locked);
        // The host gets the same tip from slots_lockmeetingRespond and is left out here, so it
        // does not show twice.
        if (!selfIsHost)
            showTips(QString::fromUtf8(locked ? "教室锁定" : "教室解除锁定"), 3000);
        // showToolbar reads this setting each time to set the lock mark, so without the update the
        // next pointer movement could bring back the old mark.
        CAppSettings::instance()->setRoomLocked(locked);
        return;
    }
    if (key == "meeting_serverRecord") {
        if (selfIsHost)
            return;
        // The "off" tip is shown only after an "on" tip. A "false" that arrives without a
        // recording having been announced, for example just after joining, stays silent.
        if (app_data_flag(value)) {
            showTips(QString::fromUtf8("主持人开启了云端录制"), 3000);
            cloudRecordAnnounced = true;
        } else if (cloudRecordAnnounced) {
            showTips(QString::fromUtf8("主持人关闭了云端录制"), 3000);
            cloudRecordAnnounced = false;
        }
        return;
    }
    if (key == "meeting_focusVideo") {
        if (!videoPage)
            return;
        // An empty value takes the focus away from everybody.
        if (value.empty()) {
            videoPage->clearFocusVideo();
            focusView = nullptr;
            return;
        }
        // The message names a user and no device, so the page is asked to find the tile. It may
        // return null when the user has no tile yet; updateFocusView picks that up later from the
        // page's record.
        focusView = videoPage->setFocusVideo("", value, "");
        // A focus set for the whole room replaces the personal lock. The pointer here and the
        // page's lock record go together, or one of them would still claim a lock.
        lockView = nullptr;
        videoPage->resetLockRecord();
        showTopTips((usersPage ? usersPage->getUserName(fromEngine(value)) : QString()) +
                    get_string_var("orv3.meeting.tip.set_focus_video_notify"));
        return;
    }
    if (key == "meeting_lecturer") {
        if (!videoPage)
            return;
        if (value.empty()) {
            videoPage->clearLecturerVideo();
        } else if (isMicrophoneOn(value)) {
            // Shown only while the named user's microphone is open, since the announcement can
            // arrive after it has been closed again.
            showLecturerVideo(value);
        } else {
            qDebug() << "microphone is closed";
        }
        return;
    }
    if (key != "meeting_host")
        return;
    // setHost raised hostSetBySelf when it announced the own role, so the next "meeting_host" is
    // taken as that announcement coming back. Handling it as news would run the whole change of
    // host once more.
    if (hostSetBySelf && selfIsHost) {
        hostSetBySelf = false;  // the echo of the own announcement
        return;
    }
    // Kept before hostId is overwritten: the tip needs to know whether the host changed, and
    // refreshHostTiles redraws the old host's tile as well as the new one's.
    const QString oldHost = hostId;
    const QString newHost = fromEngine(value);
    hostId = newHost;
    if (newHost == selfUserId) {
        // The tip is for somebody who becomes host now. A host who is merely confirmed sees none.
        if (!selfIsHost && usersPage)
            showTopTips(usersPage->getUserName(newHost) + get_string_var("orv3.meeting.you") +
                        get_string_var("orv3.meeting.tip.set_host_notify"));
        selfIsHost = true;
        if (frameToolbar)
            frameToolbar->startRecordButton()->show();
        setAudioLevelMonitor(true);
        updateFocusView();
        refreshHostMarks();
    } else {
        if (newHost != oldHost && usersPage)
            showTopTips(usersPage->getUserName(newHost) + get_string_var("orv3.meeting.tip.set_host_notify"));
        setAudioLevelMonitor(false);
        if (usersPage)
            usersPage->updateMaster(newHost);
        selfIsHost = false;
    }
    refreshHostTiles(oldHost, newHost);
    if (invitePage && invitePage->isVisible())
        invitePage->show();
}

// Carries out "mute all" as it arrives from the room. The host only records the state and updates
// the list and keeps the own microphone as it is; for the others it is closed.
void RoomWindow::applyMuteAll(const std::string& value)
{
    const bool on = app_data_flag(value);
    if (selfIsHost) {
        muteAll = on;
        if (usersPage) {
            usersPage->updateAllMicphone(!muteAll);
            usersPage->setMasterUid(hostId);
        }
        return;
    }
    if (on) {
        // The tip depends on a change, the closing does not: a repeated "true" shows nothing new
        // but still closes a microphone that was opened in between.
        if (!muteAll)
            showTips(get_string_var("orv3.meeting.mute"), 3000);
        if (audioPage)
            audioPage->openMicrophone(false, true);
        // Sets the buttons here as well, so they show "off" even when there is no audio page to
        // report it.
        updateMicrophoneState(false);
        if (audioPage)
            audioPage->setMutedByHost(false);
        if (usersPage) {
            usersPage->setMasterUid(hostId);
            usersPage->updateAllMicphone(false);
        }
        muteAll = true;
        return;
    }
    if (muteAll)
        showTips(get_string_var("orv3.meeting.cancel_mute"), 3000);
    muteAll = false;
    if (audioPage)
        audioPage->setMutedByHost(true);
    if (usersPage)
        usersPage->setMasterUid(hostId);
}

void RoomWindow::applyForbidCameras(bool on)
{
    // The host's camera is exempt. For others the ban closes the camera each time it arrives,
    // while the tip appears only on a change. Lifting the ban does not open a camera again.
    if (!selfIsHost) {
        if (on && videoPage)
            videoPage->openLocaCamera(false);
        if (on != forbidCameras)
            showTips(QString::fromUtf8(on ? "全体禁用视频" : "解除禁用视频"), 3000);
    }
    forbidCameras = on;
    if (usersPage)
        usersPage->updateForbiddenState(on);
}

// True only when the engine took the change. A refusal shows a tip, while a missing room is
// silent. Callers change their own state after a true result and not before.
bool RoomWindow::sendAppData(const std::string& key, const std::string& value)
{
    if (!room)
        return false;
    const Result r = room->updateAppData(key, value);
    if (r == 0)
        return true;
    // Nobody else learns a refused change, so the own state stays as it was.
    qDebug().noquote() << "updateAppData refused, key:" + fromEngine(key) + ",result:" + QString::number(r);
    showTips(QString::fromUtf8("操作未成功，请稍后再试"), 3000);
    return false;
}

void RoomWindow::slots_muteaudio_all()
{
    if (!selfIsHost)
        return;
    // Sends the opposite of muteAll first and flips the flag afterwards. In the other order a
    // refused message would leave this host believing the room is muted while nobody has been
    // told.
    if (!sendAppData("meeting_muteAudioAll", !muteAll ? "true" : "false"))
        return;
    muteAll = !muteAll;
    if (usersPage) {
        usersPage->setMasterUid(hostId);
        if (muteAll)
            usersPage->updateAllMicphone(false);
    }
}

void RoomWindow::slots_forbiddenCams_all()
{
    if (!selfIsHost)
        return;
    // The same order as in slots_muteaudio_all: the flag follows a successful send.
    if (sendAppData("meeting_forbiddenCameraAll", !forbidCameras ? "true" : "false"))
        forbidCameras = !forbidCameras;
}

// Picks the lecturer from the current audio levels. Only the host decides; the others follow the
// "meeting_lecturer" it publishes. choose_lecturer gets the levels, the present lecturer and a
// test for open microphones, and an outcome other than Switch leaves everything as it is.
void RoomWindow::updateLecturer(LecturerLevels levels)
{
    if (levels.empty() || !selfIsHost)
        return;
    const LecturerChoice choice = choose_lecturer(
        levels, getLecturer(), [this](const std::string& userId) { return isMicrophoneOn(userId); });
    // Too close to call: the figures are logged and the present lecturer stays.
    if (choice.outcome == LecturerChoice::CloseRace) {
        qDebug().noquote() << " uid =" + fromEngine(choice.candidate) + ",audiovalue=" +
                                  QString::number(choice.candidateLevel) + ",last uid=" + fromEngine(getLecturer()) +
                                  ",last value=" + QString::number(choice.currentLevel);
        return;
    }
    if (choice.outcome != LecturerChoice::Switch)
        return;
    qDebug().noquote() << "update new uer=" + fromEngine(choice.candidate) +
                              ",audiovalue=" + QString::number(choice.candidateLevel);
    if (room)
        room->updateAppData("meeting_lecturer", choice.candidate);
    showLecturerVideo(choice.candidate);
    // Kept for the next round, in which getLecturer hands this id to choose_lecturer as the
    // present lecturer.
    setLecturerId(choice.candidate);
}

void RoomWindow::onLecturerMicrophoneClosed(const std::string& userId)
{
    // Read once, and an empty id is sorted out before the comparison: with no lecturer set there
    // is nothing to clear.
    const std::string lecturer = getLecturer();
    if (!selfIsHost || lecturer.empty() || userId != lecturer)
        return;
    clearLecturerEverywhere();
}

bool RoomWindow::isOwnMicrophoneOn() const
{
    // The toolbar button serves as the record of the own microphone, because updateMicrophoneState
    // sets it on every change. Without a toolbar the answer is "closed".
    QToolButton* mic = frameToolbar ? frameToolbar->microphoneButton() : nullptr;
    return mic && mic->isChecked();
}

bool RoomWindow::isMicrophoneOn(const std::string& userId) const
{
    // The own id is answered from the button and other users from the audio page, which is asked
    // only about them here.
    if (userId == toEngine(selfUserId))
        return isOwnMicrophoneOn();
    return audioPage && audioPage->isMicrophoneOpen(userId);
}

void RoomWindow::showLecturerVideo(const std::string& userId)
{
    if (!videoPage)
        return;
    // The tile is found by user: the page maps the id to a device first and then gets device, user
    // and name together.
    const QString name = usersPage ? usersPage->getUserName(fromEngine(userId)) : QString();
    videoPage->setLecturerVideo(videoPage->deviceIdOfUser(userId), userId, toEngine(name));
}

void RoomWindow::clearLecturerEverywhere()
{
    // The empty value is what makes slot_onAppDataNotify clear the lecturer at the other
    // participants. The own page and the stored id are cleared directly and do not wait for it.
    if (room)
        room->updateAppData("meeting_lecturer", "");
    if (videoPage)
        videoPage->clearLecturerVideo();
    setLecturerId(std::string());
}

std::string RoomWindow::getLecturer() const
{
    return videoPage ? toEngine(videoPage->getLecturer().userId) : std::string();
}

void RoomWindow::setLecturerId(const std::string& userId)
{
    if (!videoPage)
        return;
    // Read, changed and written back as a whole, so the fields not touched here survive. The count
    // restarts only when the lecturer is taken away, not when one follows another.
    LecturerInfo info = videoPage->getLecturer();
    info.userId = fromEngine(userId);
    if (userId.empty())
        info.count = 0;
    videoPage->setLecturer(info);
}

void RoomWindow::slot_userItemMenu(QString& userId)
{
    if (!videoPage)
        return;
    // The user list borrows the menu of the user's tile, so a user without a tile gets no menu.
    if (CVideoView* view = videoPage->videoOfUser(toEngine(userId)))
        slot_rightclicked(view);
}

void RoomWindow::setHost(const QString& userId)
{
    // Two roles in one method: handing the role to another user, or taking it oneself. Either way
    // the new id is announced below and the record button follows selfIsHost.
    if (userId != selfUserId) {
        selfIsHost = false;
        hostId = userId;
        setAudioLevelMonitor(false);
        updateFocusView();
        // Recording goes with the host role, so a running one is stopped when the role is handed
        // over.
        if (recordManager && recordManager->isRecording())
            recordManager->slot_stopRecord();
    } else {
        selfIsHost = true;
        hostId = selfUserId;
        // Tells slot_onAppDataNotify to swallow the "meeting_host" that answers the announcement
        // below.
        hostSetBySelf = true;
    }
    refreshHostMarks();
    if (room)
        room->updateAppData("meeting_host", toEngine(userId));
    if (frameToolbar)
        frameToolbar->startRecordButton()->setVisible(selfIsHost);
    if (invitePage && invitePage->isVisible())
        invitePage->show();
}

void RoomWindow::refreshHostMarks()
{
    if (!usersPage)
        return;
    // The list learns the new host before the microphones are marked. With muteAll on, they are
    // set to closed again, so a change of host does not show them as open.
    usersPage->setMasterUid(hostId);
    if (muteAll)
        usersPage->updateAllMicphone(false);
    usersPage->updateMaster(hostId);
}

// ---- leaving ----

void RoomWindow::emitServiceLeave()
{
    emit sig_room_levae(CloseForNewJoin);
}

void RoomWindow::stopWorking()
{
    // From now on sampleNetwork leaves the room alone, although its timer keeps running until the
    // destructor.
    leaving = true;
    if (whiteBoard)
        whiteBoard->removeAllBoards();
    if (usersPage)
        usersPage->clearLists();
    if (videoPage)
        videoPage->hide();
    if (invitePage)
        invitePage->close();
    if (sharePage)
        sharePage->close();
}

void RoomWindow::leaveRoom()
{
    if (videoPage)
        videoPage->stopVideo();
    stopWorking();
    // The room object stays alive after this. slot_onLeaveRoom releases it once the pages have
    // been told.
    if (room)
        room->leave(0);
}

void RoomWindow::endRoom()
{
    if (whiteBoard)
        whiteBoard->removeAllBoards();
    stopWorking();
    if (room)
        room->close();
}

void RoomWindow::emitLeaveRoom()
{
    // Goes through the signal and does not call the slot, so a call from another thread still
    // releases the room in the GUI thread.
    emit sig_onLeaveRoom(true);
}

void RoomWindow::slot_onLeaveRoom(bool leave)
{
    if (!leave)
        return;
    // The pages work with modules obtained from the room, so they must hear of the leaving while
    // the room still exists. Releasing first would leave them with modules of a released room.
    for (CModBase* page : modulePages)
        if (page)
            page->onRoomLeft();
    // With the list empty, a second call finds no page to tell and no room to release.
    modulePages.clear();
    if (room) {
        room->release();
        room = nullptr;
    }
    released = true;
}

void RoomWindow::hideDialogs()
{
    if (msgBox)
        msgBox->hide();
    if (usersPage) {
        usersPage->dockedList()->hide();
        usersPage->windowList()->hide();
    }
    if (tipsMsg)
        tipsMsg->hide();
}

QString RoomWindow::getRecordPath() const
{
    return recordManager ? recordManager->getRecordPath() : QString();
}

void RoomWindow::slot_stopRecord()
{
    if (recordManager)
        recordManager->slot_stopRecord();
}

// ---- operations for the pages ----

void RoomWindow::updateCameraState(bool on)
{
    // setChecked does not emit clicked, so showing the state here does not ask the page to switch
    // the camera again.
    if (frameToolbar)
        frameToolbar->cameraButton()->setChecked(on);
    if (screenToolbar)
        screenToolbar->cameraButton()->setChecked(on);
    if (netStateDlg)
        netStateDlg->setLocalVideoState(on);
    showToolbar(true);
    qDebug() << "update camera state = " << on;
    if (usersPage)
        usersPage->updateSelfCamera(on);
}

void RoomWindow::updateMicrophoneState(bool on)
{
    if (frameToolbar)
        frameToolbar->microphoneButton()->setChecked(on);
    if (screenToolbar)
        screenToolbar->microphoneButton()->setChecked(on);
    showToolbar(true);
    qDebug() << "update micphone state = " << on;
    if (usersPage)
        usersPage->updateSelfMicphone(on);
    if (videoPage)
        videoPage->updateAudioIcon(selfUserId, on);
    // The sound of a local recording depends on whether the own microphone is open, as
    // recordrules::audioSourceFor shows, so the controller has to hear of every change.
    if (recordManager)
        recordManager->onMicrophoneChanged(on);
}

void RoomWindow::onUserMicrophoneStatus(const std::string& userId, bool open)
{
    if (usersPage)
        usersPage->updateMicphone(userId, open);
    if (videoPage)
        videoPage->updateAudioIcon(fromEngine(userId), open);
}

void RoomWindow::onUserCameraStatus(const std::string& deviceId, bool on)
{
    // The engine names a device while the list is ordered by users. The video page knows the
    // owner, so without it the status cannot be assigned.
    if (videoPage && usersPage)
        usersPage->updataCamera(videoPage->ownerIdOf(deviceId), on);
}

void RoomWindow::setShareButtonsChecked(bool on)
{
    if (frameToolbar)
        frameToolbar->shareButton()->setChecked(on);
    // Annotation is possible only while something is shared, so its button is disabled otherwise.
    if (screenToolbar)
        screenToolbar->annotationButton()->setEnabled(on);
    if (recordManager)
        recordManager->resetRecordLayout();
}

void RoomWindow::setUserCount(const QString& text)
{
    if (frameToolbar)
        frameToolbar->usersButton()->setTipText(text);
}

void RoomWindow::clearScreenSharing()
{
    if (screenPage)
        screenPage->setSharing(false);
}

bool RoomWindow::isScreenSharing() const
{
    return screenPage && screenPage->isSharing();
}

bool RoomWindow::CheckIsShareWhiteBoard()
{
    // Reports whether a shared screen or an open white board is in the way, and shows the same tip
    // for both. switchShareScreen and createWhiteBoard stop on true, so the two kinds of sharing
    // exclude each other.
    const bool shared = isScreenSharing();
    qDebug() << "CheckIsShareWhiteBoard isshared = " << shared;
    if (shared) {
        showTips(get_string_var("orv3.meeting.tip.share_screen_limit"), 3000);
        return true;
    }
    const bool boardOpen = whiteBoard && whiteBoard->isBoardOpen();
    qDebug() << "CheckIsShareWhiteBoard isboardshare = " << boardOpen;
    if (boardOpen) {
        showTips(get_string_var("orv3.meeting.tip.share_screen_limit"), 3000);
        return true;
    }
    return false;
}

MediaStats RoomWindow::getStreamStats(const std::string& deviceId)
{
    return room ? room->getMediaStats(deviceId) : MediaStats();
}

QRect RoomWindow::screenToolbarGeometry() const
{
    return screenToolbar ? screenToolbar->geometry() : QRect();
}

void RoomWindow::showLayoutSwitch(bool on)
{
    if (!switchToolbar)
        return;
    switchToolbar->layoutButton()->setVisible(on);
    // The bar's width is read after the layout button was shown or hidden, and the bar is placed
    // again so its right edge stays 20 pixels from the border. In a window 1000 wide, a bar of 120
    // starts at 860.
    const int w = switchToolbar->barWidth();
    switchToolbar->setGeometry(width() - w - 20, 5, w, switchToolbar->height());
}

void RoomWindow::setCombineUserPage(bool docked)
{
    combineUserPage = docked;
    emit sig_combine_userpage(docked);
}

// ---- tips ----

void RoomWindow::placeTips()
{
    if (!tipsMsg)
        return;
    CWndManger* frame = room_manager_lookup(roomId);
    // The toast is a window of its own and needs screen coordinates. With the frame at (100, 50),
    // a room of 800 x 600 and a toast 200 wide, it goes to (400, 390): centred, 40 below the
    // middle.
    const QPoint f = frame ? frame->pos() : QPoint(0, 0);
    tipsMsg->move(f.x() + width() / 2 - tipsMsg->width() / 2, f.y() + height() / 2 + 40);
}

void RoomWindow::showTips(const QString& text, int ms)
{
    if (!tipsMsg)
        return;
    // The toast keeps inside the room window: a longer text goes on more lines. It is
    // placed once it has the size of this text.
    tipsMsg->setWidthLimit(std::max(width() - 2 * kTipMargin, 0));
    tipsMsg->showTip(text, unsigned(ms));
    placeTips();
}

void RoomWindow::showStatusTips(const QString& text, bool keep)
{
    if (!tipsMsg)
        return;
    placeTips();
    tipsMsg->showPinned(text, keep);
}

void RoomWindow::showTopTips(const QString& text)
{
    if (CWndManger* frame = room_manager_lookup(roomId)) {
        if (CTipsDlg* tips = frame->topTipsDialog()) {
            tips->move(width() - tips->width() - 10, y() + 10);
            tips->showTips(text, true);
        }
    }
    // While sharing, the frame (and with it this window and its tip) is hidden: the
    // share toolbar shows the notice instead.
    if (shareScreenModeOn && !isVisible() && screenToolbar)
        screenToolbar->showScreenTips(text);
}

void RoomWindow::showDeviceError(int code, int kind)
{
    if (code == 0)
        return;
    // A device that reports an error is not running, so its buttons go back to "off" before the
    // tip appears. Kind 1 is the camera; every other kind counts as the microphone.
    if (kind == 1)
        updateCameraState(false);
    else
        updateMicrophoneState(false);
    QString text = fromEngine(IORVEngine::getErrorMessage(code));
    // Two causes have a text of their own that tells the user more; every other code keeps the
    // engine's message.
    if (code == kErrCameraBusy)
        text = get_string_var("orv3.meeting.tip.local_camera_occupied");
    else if (code == kErrNoDevice)
        text = get_string_var(kind == 1 ? "orv3.meeting.tip.lack_video_device" : "orv3.meeting.tip.lack_audio_device");
    showTips(text, 3000);
}

bool RoomWindow::isFullScreen() const
{
    // Asks the frame itself and not fullScreenMode, which changes only in showFrameScreen.
    CWndManger* frame = room_manager_lookup(roomId);
    if (!frame) {
        qDebug() << "find mgr =NULL,roomid=" << roomId;
        return false;
    }
    return frame->isFullScreen();
}

// ---- controls ----

void RoomWindow::onRoomdoleave()
{
    emit sig_room_levae(CloseByUser);
}

void RoomWindow::onVideoPageActived()
{
    showToolbar(true);
    leaveTime.restart();
}

void RoomWindow::onCenterDoubleClicked()
{
    showFrameScreen();
}

void RoomWindow::slot_rightclicked(CVideoView* view)
{
    if (!view)
        return;
    // exec runs an event loop of its own, in which a menu entry can close and delete this room.
    // The guarded pointers turn null then, and after the call no member may be touched before they
    // have been tested.
    QPointer<RoomWindow> self(this);
    QPointer<QMenu> menu = buildVideoMenu(view);
    const int windowRight = mapToGlobal(QPoint(0, 0)).x() + width();
    menu->exec(video_menu_position(QCursor::pos(), menu->sizeHint().width(), windowRight));
    // The chosen entry has run (and its box with it); the room may have closed meanwhile,
    // and a later right click may have replaced this menu, which then cleans up itself.
    if (!self || !menu || menu != videoMenu)
        return;
    // Deleted here only when it is still the current menu. A menu that was replaced has been
    // handed to deleteLater by buildVideoMenu, and deleting it here as well would do so twice.
    delete menu.data();
    menuTarget = nullptr;
    menuTargetUser.clear();
}

CVideoView* RoomWindow::menuTile() const
{
    // A tile can change its user while the menu or a question box is open: opened on user 7, it
    // may show user 9 when the entry runs. The stored id no longer matches then, and null keeps
    // the entry from acting on the wrong person.
    if (!menuTarget || menuTargetUser.isEmpty() || menuTarget->userId() != menuTargetUser)
        return nullptr;
    return menuTarget;
}

bool RoomWindow::isFocusTile(CVideoView* view) const
{
    if (!view)
        return false;
    // The pointer is the quick answer. The page's record by user id also covers a tile that
    // appeared after the focus was set, when focusView is still null.
    if (focusView && view == focusView)
        return true;
    return videoPage && !view->userId().isEmpty() && toEngine(view->userId()) == videoPage->focusRecord().userId;
}

VideoMenuState RoomWindow::videoMenuState(CVideoView* view) const
{
    VideoMenuState state;
    if (!view)
        return state;
    const QString self = usersPage ? usersPage->getSelfUserId() : selfUserId;
    state.host = selfIsHost;
    state.ownTile = !view->userId().isEmpty() && view->userId() == self;
    if (state.ownTile) {
        // The share bar's buttons mirror the main toolbar's.
        state.cameraOn = screenToolbar && screenToolbar->cameraButton()->isChecked();
        state.micOn = screenToolbar && screenToolbar->microphoneButton()->isChecked();
    } else {
        // For others the state comes from what was announced: the published cameras and the audio
        // page's knowledge of open microphones.
        state.cameraOn = isUserCameraPublished(view);
        state.micOn = isViewMicrophoneOpen(view);
    }
    state.locked = lockView && view == lockView;
    state.focused = isFocusTile(view);
    state.hasDevice = !view->getDeviceId().empty();
    return state;
}

QMenu* RoomWindow::getVideoMenu() const
{
    return videoMenu;
}

QMenu* RoomWindow::buildVideoMenu(CVideoView* view)
{
    if (videoMenu) {
        videoMenu->close();
        // It may still be running further down the stack: it goes once that returns.
        videoMenu->deleteLater();
        videoMenu = nullptr;
    }
    menuTarget = view;
    // The user is stored beside the tile, because menuTile compares the two before an entry acts.
    menuTargetUser = view ? view->userId() : QString();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("WndMenu"));
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint);
    for (const VideoMenuEntry& entry : video_menu_entries(videoMenuState(view))) {
        QAction* action = menu->addAction(get_string_var(entry.key));
        action->setObjectName(entry.key);
        action->setCheckable(entry.checkable);
        // The remote switches take the wanted state from the entry: true from the
        // checkable open entries, false from the plain close entries.
        const bool wantsState = entry.slot.endsWith(QLatin1String("(bool)"));
        const QByteArray signal = wantsState ? SIGNAL(triggered(bool)) : SIGNAL(triggered());
        // SLOT() works only on literal text, so its code prefix is put in front of the entry's
        // slot name by hand. A misspelt slot is not caught when building: connect warns at run
        // time and the entry does nothing.
        const QByteArray slot = QByteArray(QT_STRINGIFY(QSLOT_CODE)) + entry.slot.toLatin1();
        connect(action, signal.constData(), this, slot.constData());
    }
    videoMenu = menu;
    return menu;
}

bool RoomWindow::isUserCameraPublished(CVideoView* view) const
{
    if (!view || !videoPage || view->userId().isEmpty())
        return false;
    const std::string userId = toEngine(view->userId());
    // A user can have several cameras, and one published device is enough for "on". The owner is
    // asked each time, since the list holds bare device ids.
    for (const std::string& deviceId : publishedCameras)
        if (videoPage->ownerIdOf(deviceId) == userId)
            return true;
    return false;
}

bool RoomWindow::isViewMicrophoneOpen(CVideoView* view) const
{
    return view && audioPage && !view->userId().isEmpty() && audioPage->isMicrophoneOpen(toEngine(view->userId()));
}

void RoomWindow::slots_open_self_audio()
{
    qDebug() << "open self audido";
    // Asks for the opposite of what the main toolbar shows, so the menu entry works as a switch.
    if (audioPage && frameToolbar)
        audioPage->openMicrophone(!frameToolbar->microphoneButton()->isChecked(), false);
}

void RoomWindow::slots_open_self_video()
{
    qDebug() << "open self video";
    if (videoPage && frameToolbar)
        videoPage->openLocaCamera(!frameToolbar->cameraButton()->isChecked());
}

void RoomWindow::slots_open_other_audio(bool on)
{
    qDebug() << "open other audido";
    QPointer<CVideoView> target = menuTile();
    if (!target || !audioPage)
        return;
    // The microphone may have changed since the menu opened: only a real change is asked for.
    if (isViewMicrophoneOpen(target) != on)
        audioPage->openOtherAudio(toEngine(target->userId()), on);
}

void RoomWindow::slots_open_other_video(bool on)
{
    qDebug() << "open other video";
    QPointer<CVideoView> target = menuTile();
    if (!target || !videoPage)
        return;
    // Same guard as for the microphone: the camera may have been switched since the menu was
    // built, and a request for the state it already has is left out.
    if (isUserCameraPublished(target) != on)
        videoPage->openUserVideo(toEngine(target->userId()), on);
}

void RoomWindow::slots_rename_self()
{
    if (usersPage)
        usersPage->renameSelf();
}

void RoomWindow::slots_rename_other()
{
    QPointer<CVideoView> target = menuTile();
    if (target && usersPage)
        usersPage->renameUser(target->userId());
}

void RoomWindow::slots_lockview()
{
    QPointer<CVideoView> target = menuTile();
    if (!target || !videoPage)
        return;
    // Works as a switch. Choosing the locked tile again only releases it; choosing another one
    // releases the old lock and goes on to set the new. When a check below refuses the new lock,
    // the old one is gone all the same.
    if (lockView) {
        // Worked out before lockView is reset, since afterwards there is nothing left to compare
        // with.
        const bool unselect = lockView == target;
        videoPage->clearLockVideo();
        // The page holds no lock now, whatever follows.
        lockView = nullptr;
        if (unselect)
            return;
    }
    if (screenPage && screenPage->isSharing()) {
        show_info_box(get_string_var("orv3.meeting.tip.sharing.select_video_fail"), frameWindow());
        return;
    }
    // A focus for the whole room ranks above a personal lock. The record is asked too, because the
    // focused user may have no tile at the moment.
    if (focusView || (videoPage && !videoPage->focusRecord().isEmpty())) {
        show_info_box(get_string_var("orv3.meeting.tip.sharing.set_focus_video_fail"), frameWindow());
        return;
    }
    const std::string userId = toEngine(target->userId());
    videoPage->setLockVideo(target->getDeviceId(), userId, toEngine(target->userName()));
    lockView = target;
}

void RoomWindow::showToolbar(bool show)
{
    if (roomInfoBar) {
        roomInfoBar->setVisible(show);
        roomInfoBar->setLocked(CAppSettings::instance()->isRoomLocked());
    }
    // Follows the change of the info bar's visibility, because the recording bar moves up when
    // that bar is hidden.
    layoutRecordToolbar();
    // The centre's name label stands above the main toolbar while it shows.
    CVideoView* center = videoPage && videoPage->centerArea() ? videoPage->centerArea()->centerView() : nullptr;
    if (center)
        center->setBottomMargin(show && frameToolbar ? frameToolbar->height() : 0);
    if (!show && videoPage && videoPage->galleryLayout())
        videoPage->galleryLayout()->setBottomMargin(0);
    if (frameToolbar)
        frameToolbar->setVisible(show);
    // The selector stands on the toolbar's share button and must not stay behind when the toolbar
    // goes.
    if (!show && sharePage)
        sharePage->showSelector(false, 0, 0);
    if (switchToolbar)
        switchToolbar->setVisible(show);
    if (chatsPage)
        chatsPage->bubble()->updatePosition(show ? 70 : 0);
}

void RoomWindow::pointerActivity()
{
    // Tests the main bar alone and lets showToolbar bring back all of them, so movement with the
    // bars in view costs no layout work.
    if (frameToolbar && frameToolbar->isHidden())
        showToolbar(true);
    // Each movement starts the time anew, so the idle timer fires only after kIdleMs without any
    // movement.
    if (idleTimer)
        killTimer(idleTimer);
    idleTimer = startTimer(kIdleMs, Qt::CoarseTimer);
}

void RoomWindow::showVideoLayout()
{
    if (!videoPage)
        return;
    // A shared screen shows in the speaker layout's centre area only.
    if (screenPage && screenPage->isSharing() && videoPage->centerArea())
        videoPage->centerArea()->screenView()->setVisible(!videoPage->isCenterLayout());
    // The test above still saw the old layout. From here on isCenterLayout tells the new one, so
    // the button text set below names the layout that the next click brings.
    videoPage->switchVideoLayout(fullScreenMode, true);
    // Hidden on purpose for a moment: pointerActivity finds the bar hidden and calls
    // showToolbar(true), which sets the margins and bars for the new layout.
    if (frameToolbar)
        frameToolbar->hide();
    pointerActivity();
    if (switchToolbar) {
        const QString text =
            get_string_var(videoPage->isCenterLayout() ? "orv3.meeting.gallery_mode" : "orv3.meeting.orator_mode");
        switchToolbar->layoutButton()->setText(text);
        switchToolbar->layoutButton()->setToolTip(text);
    }
}

int RoomWindow::getCurrentScreenNum() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QWidget* frame = frameWindow();
    // The native window may not exist yet, which leaves a null screen. indexOf then gives -1, and
    // the answer is 0, the first screen.
    QScreen* at = frame && frame->window()->windowHandle() ? frame->window()->windowHandle()->screen() : nullptr;
    const int index = screens.indexOf(at);
    return index < 0 ? 0 : index;
}

void RoomWindow::attachToMixRecord(const std::string& deviceId)
{
    if (recordManager && !deviceId.empty())
        recordManager->attachToMixRecord(deviceId);
}

void RoomWindow::detachFromMixRecord(const std::string& deviceId)
{
    if (recordManager && !deviceId.empty())
        recordManager->detachFromMixRecord(deviceId);
}

void RoomWindow::resetRecordLayout()
{
    if (recordManager)
        recordManager->resetRecordLayout();
}

void RoomWindow::onUserCameraPublish(const std::string& deviceId, bool on)
{
    if (on) {
        // A camera reported twice is stored once, and removeAll takes it out completely.
        // isUserCameraPublished and the tile menu read this list.
        if (!publishedCameras.contains(deviceId))
            publishedCameras.append(deviceId);
    } else {
        publishedCameras.removeAll(deviceId);
    }
    onUserCameraStatus(deviceId, on);
}

void RoomWindow::updateLocalVideoStatus(bool hasCamera)
{
    if (frameToolbar)
        frameToolbar->cameraButton()->setEnabled(hasCamera);
    if (usersPage)
        usersPage->updateLocalVideoStatus(hasCamera);
}

void RoomWindow::cancelFocusVideo()
{
    // The record outlives the tile, which may be gone already.
    QString focused = focusView ? focusView->userId() : QString();
    if (focused.isEmpty() && videoPage)
        focused = fromEngine(videoPage->focusRecord().userId);
    focusView = nullptr;
    if (videoPage)
        videoPage->clearFocusVideo();
    // The room is told only by the host or by the focused user. Anybody else just clears the own
    // view, so one participant cannot end the focus for all.
    if (room && (selfIsHost || (!focused.isEmpty() && focused == selfUserId)))
        room->updateAppData("meeting_focusVideo", "");
}

void RoomWindow::updateFocusView()
{
    // Called when the host changes, to set the focus once more under the new role. Without a tile,
    // the page's record is tried first; when there is no focus at all nothing happens.
    if (!videoPage)
        return;
    if (!focusView && !videoPage->focusRecord().isEmpty())
        focusView = videoPage->videoOfUser(videoPage->focusRecord().userId);  // the tile came after the focus
    if (!focusView)
        return;
    const QString userId = focusView->userId();
    // The id is copied above, because this call replaces the very pointer it was read from and may
    // return null.
    focusView = videoPage->setFocusVideo(focusView->getDeviceId(), toEngine(userId), "");
    if (!focusView) {
        qDebug() << "updateFocusView fail ";
        return;
    }
    // The new host's centre offers to cancel the focus it shows.
    CVideoView* center = videoPage->centerArea() ? videoPage->centerArea()->centerView() : nullptr;
    if (center && videoPage->isCenterLayout() && center->userId() == userId && focusView->getSelectState() == 3 &&
        selfIsHost) {
        center->setSelectState(3);
        center->setCenterState(3);
    }
}

void RoomWindow::refreshHostTiles(const QString& oldHost, const QString& newHost)
{
    if (!videoPage)
        return;
    videoPage->updateUserName(newHost);
    // When the role stays with the same user, one update is enough.
    if (oldHost != newHost)
        videoPage->updateUserName(oldHost);
}

void RoomWindow::slots_sethost()
{
    QPointer<CVideoView> target = menuTile();
    if (!selfIsHost || !target)
        return;
    // Copied before the question is asked, because the tile may be gone or show somebody else by
    // the time the box closes.
    const QString userId = target->userId();
    const QString oldHost = hostId;
    if (exec_notify_box(msgBox, get_string_var("orv3.meeting.tip.transfer_host_confirm"), frameWindow()) != 1)
        return;
    // The role goes only to somebody still in the room: a user who left while the box
    // was open would leave the room without a host.
    if (userId.isEmpty() || !selfIsHost || !videoPage || !videoPage->videoOfUser(toEngine(userId)))
        return;
    // setHost overwrites hostId, so the former host was stored above for redrawing both tiles.
    setHost(userId);
    refreshHostTiles(oldHost, hostId);
}

void RoomWindow::clearFocusForAll()
{
    if (videoPage)
        videoPage->clearFocusVideo();
    // The page's focus is cleared at once, but focusView is dropped only when the engine has
    // accepted the change.
    if (room && room->updateAppData("meeting_focusVideo", "") == 0)
        focusView = nullptr;
}

void RoomWindow::slots_focusview()
{
    QPointer<CVideoView> target = menuTile();
    if (!target || !videoPage)
        return;
    // The same entry sets and ends the focus; ending needs no question.
    if (isFocusTile(target)) {
        clearFocusForAll();
        return;
    }
    const std::string deviceId = target->getDeviceId();
    // A tile without a device has no picture to show to everybody, so it is refused before the
    // question is asked.
    if (deviceId.empty()) {
        show_info_box(get_string_var("orv3.meeting.tip.set_focus_video"), frameWindow());
        return;
    }
    const QString userId = target->userId();
    if (msgBox && exec_notify_box(msgBox, get_string_var("orv3.meeting.tip.set_focus_video_confirm"), frameWindow()) != 1)
        return;
    // Nobody is asked to watch a user who left while the box was open.
    target = menuTile();
    if (!target || !videoPage)
        return;
    // Only the host changes the own view right away. For others the focus shows when the room's
    // "meeting_focusVideo" arrives, which also drops their lock.
    if (selfIsHost) {
        videoPage->setFocusVideo(deviceId, toEngine(userId), "");
        lockView = nullptr;
        videoPage->resetLockRecord();
    }
    if (room && room->updateAppData("meeting_focusVideo", toEngine(userId)) == 0)
        focusView = target;
}

void RoomWindow::slots_kickUse()
{
    QPointer<CVideoView> target = menuTile();
    if (!msgBox || !selfIsHost || !target)
        return;
    // The id is fixed before the box opens, so the person named in the question is the one
    // removed, even when the tile changes meanwhile.
    const QString userId = target->userId();
    QString text = get_string_var("orv3.meeting.tip.kick_out_confirm");
    text.replace("%1", target->userName());
    if (exec_notify_box(msgBox, text, frameWindow()) != 1)
        return;
    // The own id is left out: nobody removes themselves this way. An empty id would name no user.
    if (room && !userId.isEmpty() && userId != selfUserId)
        room->kickUser(0, toEngine(userId));
}

void RoomWindow::cancelLecturer()
{
    if (!selfIsHost)
        return;
    clearLecturerEverywhere();
}

void RoomWindow::slot_staus_selected(CVideoView* view)
{
    if (!view || !videoPage)
        return;
    // State 2 is the personal lock, which everybody may end for themselves. State 3 is the focus
    // of the whole room, which only the host or the focused user may end.
    if (view->getSelectState() == 2) {
        videoPage->clearLockVideo();
        lockView = nullptr;
    } else if (view->getSelectState() == 3 && (selfIsHost || view->userId() == selfUserId)) {
        clearFocusForAll();
    }
}

void RoomWindow::showFrameScreen()
{
    CWndManger* frame = room_manager_lookup(roomId);
    if (!frame) {
        qDebug() << "find mgr =NULL,roomid=" << roomId;
        return;
    }
    // While sharing, the frame is hidden, and showing it in any form would bring it back over the
    // shared screen.
    if (shareScreenModeOn)
        return;
    QToolButton* button = switchToolbar ? switchToolbar->fullScreenButton() : nullptr;
    const bool speaker = videoPage && videoPage->isCenterLayout();
    // Here it means leaving full screen; within this method the name hides the member that stands
    // for leaving the room.
    const bool leaving = frame->isFullScreen();
    qDebug() << (leaving ? "show min b.." : "show max  b..");
    // The list's dock action is offered only outside full screen.
    if (usersPage)
        usersPage->setCombineActionVisible(leaving);
    if (leaving) {
        // Floating tiles belong to full screen in the speaker layout: they end before the frame
        // goes back to normal and start after it has filled the screen.
        if (speaker) {
            videoPage->showFloatMode(0, false);
            videoPage->centerArea()->strip()->updateVisibility(false);
        }
        frame->showNormal();
    } else {
        if (speaker) {
            videoPage->centerArea()->strip()->updateVisibility(true);
            frame->showFullScreen();
            videoPage->showFloatMode(usersPage ? usersPage->getUserCount() : 0, true);
        } else {
            qDebug() << "one by one max b..";
            frame->showFullScreen();
        }
        showTips(get_string_var("orv3.meeting.tip.exit_full_screen"), 3000);
        qDebug() << "show max onebyone e..";
    }
    fullScreenMode = !leaving;
    // Follows the mode exactly, so Escape is taken by the window in full screen and left alone
    // outside it.
    escapeShortcut->setEnabled(fullScreenMode);
    if (button) {
        // Set by hand because Escape or a double click also lead here, and then the button has not
        // been clicked and would show the old state.
        button->setChecked(fullScreenMode);
        button->setToolTip(get_string_var(fullScreenMode ? "orv3.meeting.exit_full_screen"
                                                         : "orv3.meeting.enter_full_screen"));
    }
    showToolbar(true);
}

void RoomWindow::showUsersList(bool show)
{
    qDebug() << "showUsersList:" << show;
    // The list is opened whatever the button's checked state says; show goes to the log only.
    if (usersPage)
        usersPage->showUserPage(true);
    if (videoPage)
        videoPage->updateCameraButton();
}

void RoomWindow::showChatsList(bool show)
{
    qDebug() << "showChatsList:" << show;
    if (chatsPage)
        chatsPage->showChatPage(true);
}

void RoomWindow::showInviteing(bool)
{
    CWndManger* frame = room_manager_lookup(roomId);
    if (!frame || !invitePage)
        return;
    int x = 0, y = 0;
    // Gives the place that centres the page over the frame. It is worked out on each call, since
    // the frame may have moved since the last one.
    center_over(frame, invitePage, &x, &y);
    invitePage->move(x, y);
    invitePage->show();
}

void RoomWindow::showAudioSetMenu()
{
    if (audioPage && frameToolbar)
        audioPage->showDeviceMenu(audioSetMenu, frameToolbar->microphoneSelectButton());
}

void RoomWindow::showVideoSetMenu()
{
    if (videoPage && videoSetMenu && frameToolbar)
        videoPage->showVideoSetMenu(videoSetMenu, frameToolbar->cameraSelectButton());
}

// ---- screen sharing ----

void RoomWindow::addScreenVideo(IMScreen* screen, const std::string& deviceId)
{
    if (videoPage)
        videoPage->addScreenVideo(screen, deviceId);
}

void RoomWindow::removeScreenVideo(IMScreen* screen, const std::string& deviceId)
{
    if (videoPage)
        videoPage->removeScreenVideo(screen, deviceId);
}

// Where the share selector stands: its bottom-left 20 px left of the share button,
// on the top of the tool bar.
QPoint RoomWindow::shareSelectorPoint() const
{
    QToolButton* button = frameToolbar ? frameToolbar->shareButton() : nullptr;
    if (!button)
        return QPoint();
    // With the button at x = 300 and 60 high in a window 700 high, the point is (280, 640). The
    // const_cast is needed because mapTo takes a non-const parent; nothing is changed through it.
    return QPoint(button->mapTo(const_cast<RoomWindow*>(this), QPoint(0, 0)).x() - 20, height() - button->height());
}

void RoomWindow::showShareSelectPage(bool)
{
    if (!sharePage)
        return;
    // A room with a white board offers the choice between board and screen first. Without one, the
    // screen picker opens directly.
    if (CAppSettings::instance()->getRoomParams().is_white_board) {
        const QPoint at = shareSelectorPoint();
        sharePage->showSelector(true, at.x(), at.y());
    } else {
        sharePage->selector()->showSharedPage(true);
    }
}

void RoomWindow::shareScreenMode(bool)
{
    // The argument is not used: each call flips the mode. Turning it on opens the picker, and the
    // share itself starts in switchShareScreen once a source is chosen.
    shareScreenModeOn = !shareScreenModeOn;
    if (!shareScreenModeOn) {
        // Noted before the share ends, because ending it changes the windows. The list is then
        // closed and, if it was in view, opened again for the restored window.
        const bool listShown = usersPage
                               && ((usersPage->dockedList() && usersPage->dockedList()->isVisible())
                                   || (usersPage->separateList() && usersPage->separateList()->isVisible()));
        // The empty key names no source; with the mode already off it takes the path that stops
        // the share.
        switchShareScreen(QString());
        if (usersPage) {
            usersPage->showUserPage(false);
            if (listShown)
                usersPage->showUserPage(true);
        }
        return;
    }
    // The refusals here set the mode back. If it stayed on, the next click would count as stopping
    // a share that never began.
    if (CAppSettings::instance()->getRoomParams().only_host_desktop_share && !selfIsHost) {
        showTips(get_string_var("orv3.meeting.tip.only_host_desktop_share"), 3000);
        shareScreenModeOn = false;
        return;
    }
    if (whiteBoard && whiteBoard->isBoardOpen()) {
        showTips(get_string_var("orv3.meeting.tip.share_screen_limit"), 3000);
        shareScreenModeOn = false;
        return;
    }
    if (!sharePage || !screenPage)
        return;
    qDebug() << "shared b";
    int x = sharePage->x(), y = sharePage->y();
    center_over(GetSelfMgr(), sharePage, &x, &y);
    sharePage->move(x, y);
    sharePage->show();
    sharePage->raise();
    // Fills shareWindows, whose keys the picker shows and later hands to switchShareScreen. The
    // map must therefore stay unchanged while the picker is open.
    screenPage->GetAllItems(shareWindows);
    sharePage->setItemCount(shareWindows.size());
    for (auto it = shareWindows.cbegin(); it != shareWindows.cend(); ++it)
        sharePage->addItem(it.key(), &it.value());
    sharePage->setItemClicked();
}

void RoomWindow::switchShareScreen(const QString& sourceKey)
{
    // The picker names the source by its key: two windows of one title stay apart.
    const ScreenWindow source = sourceKey.isEmpty() ? ScreenWindow() : shareWindows.value(sourceKey);
    const int screenNum = getCurrentScreenNum();
    CWndManger* frame = GetSelfMgr();
    if (!frame) {
        qDebug() << "shareScreenMode find mgr =NULL,roomid=" << roomId;
        return;
    }
    if (!screenPage || !screenToolbar)
        return;
    if (shareScreenModeOn) {
        // Asked again at this point, because another participant may have begun to share while the
        // picker was open.
        if (CheckIsShareWhiteBoard())
            return;
        // The picker's choice of fluency gives 30 frames a second, otherwise 10. Both options are
        // set before the share opens, so that it starts with them.
        const int fps = sharePage && sharePage->isFluencyFirst() ? 30 : 10;
        const bool pcAudio = sharePage && sharePage->isSharePcAudio();
        if (room) {
            room->setOption(12, &fps);
            room->setOption(13, &pcAudio);
        }
        // slot_close_sharepage ends share mode unless this is set, so it goes up before the share
        // is opened, in case the picker closes meanwhile.
        shareStarted = true;
        screenPage->openLocaScreen(true, source);
        if (!screenPage->isLocalSharing()) {
            // Refused at once: the room stays as it is and share mode ends with the picker.
            shareStarted = false;
            return;
        }
        screenToolbar->setScreen(screenNum);
        screenToolbar->show();
        screenToolbar->annotationButton()->setChecked(false);
        screenToolbar->setRecording(recordManager && recordManager->isRecording());
        if (videoPage)
            videoPage->setFloatMode(true, screenNum);  // the tiles float beside the shared screen
        qDebug() << "shareScreenMode _tb_screen W:" << screenToolbar->width() << " H:" << screenToolbar->height();
        frame->hide();
        if (leftPageButton)
            leftPageButton->hide();
        if (rightPageButton)
            rightPageButton->hide();
        return;
    }
    screenPage->openLocaScreen(false, source);
    screenToolbar->hide();
    if (videoPage) {
        // In full screen the tiles were floating before the share and go on doing so; otherwise
        // float mode ends with it.
        if (fullScreenMode)
            videoPage->showFloatVideos(true);
        else
            videoPage->setFloatMode(false, screenNum);
        if (!videoPage->isCenterLayout())
            videoPage->switchVideoLayout(fullScreenMode, false);
    }
    shareStarted = false;
    // show() brings the frame back in the state it had, so full screen is kept. showNormal() would
    // end it while fullScreenMode still says otherwise.
    if (fullScreenMode)
        frame->show();
    else
        frame->showNormal();
    updatePageButtons();
    frame->activateWindow();
}

QSize whiteboard_size(int screenWidth, int screenHeight)
{
    // The screen is capped at 800 x 600, and the width then follows from the height. 1920 x 1080
    // gives 800 x 600, 1280 x 500 gives 666 x 500, and an upright 480 x 800 gives 450 x 600.
    int width = std::min(screenWidth, 800);
    const int height = std::min(screenHeight, 600);
    if (height < width)
        width = height * 4 / 3;
    else
        width = height * 3 / 4;
    return QSize(width, height);
}

void RoomWindow::createWhiteBoard(bool)
{
    if (CheckIsShareWhiteBoard() || !whiteBoard)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = whiteboard_size(screen ? screen->geometry().width() : 800,
                                       screen ? screen->geometry().height() : 600);
    Whiteboard board;
    // toString puts braces round the id, and they are removed to leave digits, letters and
    // hyphens. A fresh id for every board keeps two boards of one owner apart.
    board.id = QUuid::createUuid().toString().remove('{').remove('}').toStdString();
    board.owner = selfUserId.toUtf8().toStdString();
    const QString self = usersPage ? usersPage->getUserName(selfUserId) : QString();
    board.name = (self + QString::fromUtf8("的白板")).toUtf8().toStdString();
    board.width = size.width();
    board.height = size.height();
    board.color = 0xffffffffu;
    board.window = int(internalWinId());  // the page draws in its own window
    whiteBoard->OpenWhiteBoard(&board);
    qDebug() << "createWhiteBoard end";
}

void RoomWindow::slot_close_sharepage()
{
    if (sharePage) {
        sharePage->hide();
        sharePage->clearItems();
    }
    shareWindows.clear();
    // Closing the picker without a choice ends share mode. After a share has begun, the same
    // closing leaves the mode on.
    if (!shareStarted)
        shareScreenModeOn = false;
}

void RoomWindow::slots_open_Annotation(bool on)
{
    if (screenPage)
        screenPage->showAnnotation(on);
}

void RoomWindow::showMoreItem(bool)
{
    if (!frameToolbar)
        return;
    QMenu* menu = frameToolbar->moreMenu();
    frameToolbar->lockAction()->setVisible(joinAsHost);
    // One entry takes 30 pixels and the lock entry 30 more. The height must be fixed before exec,
    // because the menu's place 5 pixels above the button is worked out from it.
    menu->setFixedHeight(30 + (joinAsHost ? 30 : 0));
    frameToolbar->updateActionText(CAppSettings::instance()->isRoomLocked(), 1);
    menu->exec(frameToolbar->moreButton()->mapToGlobal(QPoint(0, -menu->height() - 5)));
}

void RoomWindow::slot_switchBitStream(bool)
{
    bitStreamShown = !bitStreamShown;
    if (bitStreamShown) {
        // Shows figures at once; the timer alone would leave the title empty for the first period.
        updateBitStreamInfo();
        if (!bitStreamTimer)
            bitStreamTimer = startTimer(kBitStreamMs, Qt::CoarseTimer);
    } else {
        if (bitStreamTimer)
            killTimer(bitStreamTimer);
        bitStreamTimer = 0;
        hideBitStreamInfo();
    }
    if (frameToolbar)
        frameToolbar->updateActionText(bitStreamShown, 0);
}
void RoomWindow::slots_lockmeeting()
{
    if (!joinAsHost)
        return;
    CAppSettings* settings = CAppSettings::instance();
    // The reply carries no state: the one asked for is kept until it arrives.
    const bool lock = !settings->isRoomLocked();
    // 1 asks for locked, 0 for unlocked, and -1 means that no request is waiting.
    lockRequested = lock ? 1 : 0;
    emit HttpSender::instance()->sig_http_room_lock(settings->getInitSite(), roomId, settings->getSessionId(), lock);
}

void RoomWindow::slots_lockmeetingRespond(bool ok, RoomLock respond)
{
    // Taken and reset before the result is looked at, so a failed request leaves nothing behind
    // that a later reply could apply. The signal comes from an object shared by the program, so a
    // reply can also arrive with no request waiting here.
    const int requested = lockRequested;
    lockRequested = -1;
    switch (lock_reply_outcome(ok, respond.ret)) {
    case LockReply::SessionExpired:
        // The sign-in is no longer valid: the frame shows it and leaves.
        closeReason = CloseSessionExpired;
        if (CWndManger* frame = room_manager_lookup(roomId))
            frame->close();
        return;
    case LockReply::Ignore:
        qDebug() << "room_lock failed, ok:" << ok << ",ret:" << respond.ret;
        return;
    case LockReply::Apply:
        break;
    }
    if (requested < 0)
        return;  // no request of this room is waiting
    const bool locked = requested == 1;
    CAppSettings::instance()->setRoomLocked(locked);
    // The service has accepted the lock by now. The own marks are therefore set even when telling
    // the others fails.
    const bool announced = sendAppData("meeting_lock", locked ? "true" : "false");
    if (frameToolbar)
        frameToolbar->updateActionText(locked, 1);
    if (roomInfoBar)
        roomInfoBar->setLocked(locked);
    // A refused announcement has shown its own tip: it stays in view.
    if (announced)
        showTips(QString::fromUtf8(locked ? "教室锁定" : "教室解除锁定"), 3000);
}

void RoomWindow::createPageButtons()
{
    // Small windows of their own that float over the video, placed in screen coordinates.
    showLeftPage = showRightPage = false;
    // Both arrows are made alike and start hidden; setPageButtons records which one is wanted, and
    // updatePageButtons shows it.
    auto arrow = [this](const char* name) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setAttribute(Qt::WA_TranslucentBackground);
        button->setWindowFlags((Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) &
                               ~Qt::WindowMinimizeButtonHint);
        button->setFixedSize(50, 50);
        button->hide();
        return button;
    };
    leftPageButton = arrow("left_page_btn");
    rightPageButton = arrow("right_page_btn");
    if (videoPage) {
        connect(leftPageButton, SIGNAL(clicked()), videoPage, SLOT(slot_pre_page()));
        connect(rightPageButton, SIGNAL(clicked()), videoPage, SLOT(slot_next_page()));
    }
}

void RoomWindow::frameMoved(const QPoint& pos)
{
    // The network dialog and the arrows are placed in screen coordinates, so they have to be moved
    // by hand when the window moves.
    if (netStateDlg)
        netStateDlg->move(pos.x() + 100, pos.y() + 60);
    placePageButtons();
}

// ---- traffic figures and statistics ----

int stats_period_ms(int samplingSeconds)
{
    // 0 turns sampling off. Other values are held between 1 and 3600 seconds: 5 gives 5000, -3
    // gives 1000 and 7200 gives 3600000.
    if (samplingSeconds == 0)
        return 0;
    return qBound(1, samplingSeconds, 3600) * 1000;
}

QString bit_stream_text(const kovi::orv::RoomStats& stats)
{
    // An upload rate of 2048 and a download rate of 5120 give "↑2 ↓5". An extra rate of 7 is added
    // undivided as "↑2 ↓5 7", and 0 is left out.
    const QString text = QString::fromUtf8("↑%1 ↓%2").arg(stats.uploadRate / 1024).arg(stats.downloadRate / 1024);
    return stats.extraRate > 0 ? text + QString(" %1").arg(stats.extraRate) : text;
}

void RoomWindow::updateBitStreamInfo()
{
    if (!room)
        return;
    const QString text = bit_stream_text(room->getRoomStats());
    if (CWndManger* frame = room_manager_lookup(roomId))
        frame->updateWndTitle(text);
    if (videoPage)
        videoPage->updateStreamStats();
}

void RoomWindow::hideBitStreamInfo()
{
    if (CWndManger* frame = room_manager_lookup(roomId))
        frame->updateWndTitle("");
    if (videoPage)
        videoPage->hideStreamStats();
}

// ---- page arrows and the recording bar ----

void RoomWindow::setPageButtons(bool left, bool right)
{
    // Only remembered here. The arrows change at the next updatePageButtons, so a caller that
    // wants to see it at once must call that too.
    showLeftPage = left;
    showRightPage = right;
}

void RoomWindow::updatePageButtons()
{
    if (leftPageButton)
        leftPageButton->setVisible(showLeftPage);
    if (rightPageButton)
        rightPageButton->setVisible(showRightPage);
}

void RoomWindow::placePageButtons()
{
    updatePageButtons();
    // The arrows are windows of their own and need screen coordinates. In a window 600 high, an
    // arrow of 50 starts 275 pixels below the top, with 5 pixels left at the side.
    const QPoint at = mapToGlobal(QPoint(0, 0));
    if (leftPageButton)
        leftPageButton->move(at.x() + 5, at.y() + (height() - leftPageButton->height()) / 2);
    if (rightPageButton)
        rightPageButton->move(at.x() + width() - rightPageButton->width() - 5,
                              at.y() + (height() - rightPageButton->height()) / 2);
}

void RoomWindow::layoutRecordToolbar()
{
    // isHidden asks about the bar's own setting. isVisible would also be false while the whole
    // window is hidden, and the layout would then be worked out without the bar.
    const int top = roomInfoBar && !roomInfoBar->isHidden() ? 30 : 0;
    if (recordToolbar)
        recordToolbar->setGeometry(15, top + 5, std::max(160, recordToolbar->sizeHint().width()),
                                   recordToolbar->height());
    // In full screen the centre's state button keeps below the bars, and below the
    // recording bar while a recording runs.
    if (videoPage && videoPage->centerArea()) {
        CWndManger* frame = GetSelfMgr();
        const bool full = frame && frame->isFullScreen();
        const bool recording = recordManager && recordManager->isRecording();
        // In full screen this gives 35 below the info bar and 62 with a recording running, or 5
        // and 32 when the info bar is hidden. In a normal window it is 5.
        videoPage->centerArea()->centerView()->setCenterButtonY(full ? top + (recording ? 32 : 5) : 5);
    }
    // The recording controller calls here on every start and stop: the share bar's
    // light follows the recording, not only the state when sharing started.
    if (screenToolbar && recordManager && screenToolbar->isRecording() != recordManager->isRecording())
        screenToolbar->setRecording(recordManager->isRecording());
}

// ---- pointer, keys, timers ----

void RoomWindow::enterEvent(QEvent* event)
{
    // The pointer is back before the leave check fired, so the pending hiding is called off.
    if (leaveTimer)
        killTimer(leaveTimer);
    leaveTimer = 0;
    showToolbar(true);
    QWidget::enterEvent(event);
}

void RoomWindow::leaveEvent(QEvent* event)
{
    // One timer at a time, and it goes on ticking until enterEvent stops it. Bars that are shown
    // while the pointer is outside are therefore hidden again at the next tick.
    if (!leaveTimer) {
        leaveTimer = startTimer(kLeaveCheckMs, Qt::CoarseTimer);
        leaveTime.start();
    }
    QWidget::leaveEvent(event);
}

void RoomWindow::mouseMoveEvent(QMouseEvent* event)
{
    pointerActivity();
    QWidget::mouseMoveEvent(event);
}

void RoomWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape leaves full screen the way the switch bar's button does; no key goes further.
    if (event->key() == Qt::Key_Escape)
        escapeFullScreen();
}

void RoomWindow::escapeFullScreen()
{
    // The button's signal leads to showFrameScreen, which switches either way. Without the
    // full-screen test, Escape in a normal window would enter full screen.
    if (isFullScreen() && switchToolbar)
        emit switchToolbar->fullScreenButton()->clicked(false);
}

bool RoomWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool netIcon = roomInfoBar && watched == roomInfoBar->netStateLabel();
    switch (event->type()) {
    case QEvent::Enter:
        // The watched widgets count as part of the room: entering one stops the leave check just
        // as entering the window does.
        enterEvent(event);
        if (netIcon && netStateDlg)
            netStateDlg->popup(true, false);
        break;
    case QEvent::Leave:
        // Off the icon the pointer is usually still in the window, which then gets
        // no enter of its own: only a pointer really outside starts the leave check.
        if (!rect().contains(mapFromGlobal(QCursor::pos())))
            leaveEvent(event);
        if (netIcon && netStateDlg)
            netStateDlg->startLeaveCheck();
        break;
    case QEvent::MouseMove:
        if (netIcon && netStateDlg)
            netStateDlg->popup(true, false);
        break;
    case QEvent::KeyPress:
        // Returning true keeps the key from the toast, which has done its part by passing it to
        // the room.
        if (watched == tipsMsg && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isFullScreen()) {
            escapeFullScreen();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void RoomWindow::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    // The members hold 0 while their timer is off, so an id of 0 would match any of them.
    if (id == 0)
        return;
    if (id == leaveTimer) {
        if (frameToolbar && !frameToolbar->isHidden())
            showToolbar(false);
    } else if (id == idleTimer) {
        // Bars under a resting pointer stay, since the user may be about to click. The timer is
        // not stopped, so the place is looked at again after the next period.
        const QPoint cursor = mapFromGlobal(QCursor::pos());

        const bool overBars = (frameToolbar && frameToolbar->geometry().contains(cursor)) ||
                              (switchToolbar && switchToolbar->geometry().contains(cursor));
        if (!overBars)
            showToolbar(false);
    } else if (id == bitStreamTimer) {
        updateBitStreamInfo();
    } else if (id == statsTimer) {
        sampleNetwork();
    }
}

void RoomWindow::moveEvent(QMoveEvent* event)
{
    frameMoved(event->pos());
    QWidget::moveEvent(event);
}

void RoomWindow::showEvent(QShowEvent* event)
{
    // Brings back the arrows that hideEvent has hidden, as far as the page flags still ask for
    // them.
    updatePageButtons();
    QWidget::showEvent(event);
}

void RoomWindow::hideEvent(QHideEvent* event)
{
    // Qt does not hide windows of their own along with their parent, so without this the arrows
    // would stay on the screen after the room is hidden.
    if (leftPageButton)
        leftPageButton->hide();
    if (rightPageButton)
        rightPageButton->hide();
    QWidget::hideEvent(event);
}

void RoomWindow::sampleNetwork()
{
    // The timer can still fire between the start of leaving and the destructor, so the state is
    // tested on each tick.
    if (leaving || !room || !netStateDlg)
        return;
    const kovi::orv::RoomStats stats = room->getRoomStats();
    // long can be wider than int, and a plain cast could turn a large value negative. Clamping
    // keeps 3000000000 at 2147483647 where long has 64 bits.
    const auto figure = [](long v) { return int(qBound<long>(INT_MIN, v, INT_MAX)); };
    netStateDlg->addNetSample(figure(stats.downloadLoss), figure(stats.uploadLoss));
    // The dialog rates the samples it has collected, so the icon is asked for after the new one
    // has been added.
    if (roomInfoBar)
        roomInfoBar->setNetStateIcon(netStateDlg->levelIconPath());
}

void RoomWindow::resizeEvent(QResizeEvent* event)
{
    if (frameToolbar)
        frameToolbar->setGeometry(0, height() - frameToolbar->height(), width(), frameToolbar->height());
    if (switchToolbar)
        switchToolbar->setGeometry(width() - switchToolbar->barWidth() - 20, 5, switchToolbar->barWidth(),
                                   switchToolbar->height());
    if (roomInfoBar)
        roomInfoBar->setGeometry(15, 5, std::max(140, roomInfoBar->sizeHint().width()), 20);
    if (videoPage)
        videoPage->setGeometry(0, 0, width(), height());
    if (netStateDlg) {
        // The bars above lie inside the window and use its coordinates; the network dialog is
        // placed on the screen and needs the window's position added.
        const QPoint at = mapToGlobal(QPoint(0, 0));
        netStateDlg->setGeometry(at.x() + 115, at.y() + 60, 200, 100);
        netStateDlg->centerTips();
    }
    if (tipsMsg)
        placeTips();
    placePageButtons();
    layoutRecordToolbar();
    // Done after the toolbar has its new place, because shareSelectorPoint reads the position of
    // the share button on it.
    if (sharePage && frameToolbar && frameToolbar->isVisible()) {
        const QPoint at = shareSelectorPoint();
        sharePage->moveSelector(at.x(), at.y());
    }
    QWidget::resizeEvent(event);
}
