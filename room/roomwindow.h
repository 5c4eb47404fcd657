// The meeting room of one joined meeting: the engine room, its pages, toolbars and
// dialogs, joining and leaving, and the room's events.
#pragma once

#include "modules/iroompagehost.h"
#include "room/videomenu.h"
#include "video/cvideoview.h"
#include "orv/iorvscreenrecorder.h"
#include "orv/iroom.h"
#include "orv/orvtypes.h"
#include "shell/enginetypes.h"
#include "webclient/replyrecords.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTime>
#include <QWidget>
#include <string>

class CAudioPage;
class CAudioSetMenu;
class CChatsPage;
class CModBase;
class CRecordManager;
class CScreenPage;
class CSetWhiteboard;
class CSharedPage;
class CTipsMsg;
class CUsersPage;
class CVideoPage;
class CVideoSetMenu;
class CVideoView;
class CWhiteBoard;
class CWndManger;
class CinvitePage;
class CnetStateDlg;
class FrameToolbar;
class MsgBox;
class QMenu;
class QShortcut;
class QToolButton;
class RecordToolbar;
class RoomInfoToolBar;
class ScreenToolbar;
class SwitchToolbar;

// The statistics timer's period for the service's sampling time in seconds: 0
// (no sampling) stays 0, anything else is held to 1 s .. 1 h.
int stats_period_ms(int samplingSeconds);

// The bit-stream figures of the frame's title: upload and download in kbit/s,
// and the third figure when it is positive.
QString bit_stream_text(const kovi::orv::RoomStats& stats);

// The one reading of a "true"/"false" text of room application data, the same on
// the host's client and the participants': "true" in any letter case is on,
// everything else off.
bool app_data_flag(const std::string& value);

// What the room window does with the web service's reply to a lock request.
enum class LockReply {
    Apply,           // the lock state requested is the room's now
    SessionExpired,  // the sign-in is no longer valid: the room closes with 10004
    Ignore,          // any other failure: nothing changes
};
LockReply lock_reply_outcome(bool ok, int ret);

// The size of a new whiteboard on a screen of that size: at most 800 x 600, 4:3 when
// the screen is wider than high, else 3:4.
QSize whiteboard_size(int screenWidth, int screenHeight);

class RoomWindow : public QWidget, public kovi::orv::IRoom::IListener, public IRoomPageHost {
    Q_OBJECT
public:
    static constexpr int kLeaveCheckMs = 1000;  // pointer out of the window: bars hide at the next tick
    static constexpr int kIdleMs = 3000;        // pointer resting over the video: bars hide
    static constexpr int kBitStreamMs = 1000;
    static constexpr int kTipMargin = 20;  // the toast keeps this far inside the window's edges

    RoomWindow(const QString& roomId, QWidget* parent = nullptr);
    ~RoomWindow() override;

    // Join options; callers set them before join.
    void setOpenMicrophoneOnJoin(bool open) { openMicOnJoin = open; }
    void setOpenCameraOnJoin(bool open) { openCameraOnJoin = open; }
    void setConfirmLeave(bool confirm) { confirmLeave = confirm; }
    bool isOpenMicrophoneOnJoin() const { return openMicOnJoin; }
    bool isOpenCameraOnJoin() const { return openCameraOnJoin; }
    bool isConfirmLeave() const { return confirmLeave; }

    // Asks the engine to join; the outcome follows as sig_joinresult_notifypage.
    // An empty userId takes the configured "setting/userid".
    kovi::orv::Result join(const QString& name, const QString& userId, const QString& joinParam, bool isHost);
    bool joinedAsOwner() const { return joinAsHost; }

    kovi::orv::IRoom* getRoom() const override { return room; }
    QString getRoomId() const { return roomId; }
    QString getSelfUserId() const override { return selfUserId; }
    QString getUserName() const { return userName; }
    QString getHostId() const { return hostId; }
    bool isHost() const override { return selfIsHost; }
    bool isJoinHost() const { return joinAsHost; }
    bool isMaster(const QString& userId) const override { return userId == hostId; }
    bool isControlMode() const override { return controlMode; }
    bool isMuteAllActive() const override { return muteAll; }
    bool isCamerasForbidden() const override { return forbidCameras; }
    bool isShareScreenMode() const override { return shareScreenModeOn; }
    bool isCombineUserPage() const { return combineUserPage; }
    bool is_working() const override { return !leaving; }
    int getCloseReason() const { return closeReason; }
    void setCloseReason(int reason) { closeReason = reason; }
    // The pending close came from a leave indication of the server.
    bool isServerLeave() const { return serverLeave; }
    bool hasStatsTimer() const { return statsTimer != 0; }
    // Timer ids (0 while stopped), for the tests that drive the ticks.
    int leaveTimerId() const { return leaveTimer; }
    int idleTimerId() const { return idleTimer; }
    int bitStreamTimerId() const { return bitStreamTimer; }
    int statsTimerId() const { return statsTimer; }
    bool isBitStreamShown() const { return bitStreamShown; }

    CAudioPage* getAudioPage() const { return audioPage; }
    CVideoPage* getVideoPage() const { return videoPage; }
    CUsersPage* getUsersPage() const { return usersPage; }
    CChatsPage* getChatsPage() const { return chatsPage; }
    CScreenPage* getScreenPage() const { return screenPage; }
    CWhiteBoard* getWhiteBoard() const { return whiteBoard; }
    CinvitePage* getInvitePage() const { return invitePage; }
    CRecordManager* getRecordManager() const { return recordManager; }
    FrameToolbar* getFrameToolbar() const override { return frameToolbar; }
    SwitchToolbar* getSwitchToolbar() const { return switchToolbar; }
    RecordToolbar* getRecordToolbar() const { return recordToolbar; }
    RoomInfoToolBar* getRoomInfoBar() const { return roomInfoBar; }
    ScreenToolbar* getScreenToolbar() const override { return screenToolbar; }
    CnetStateDlg* getNetStateDlg() const { return netStateDlg; }
    CTipsMsg* getTipsMsg() const { return tipsMsg; }
    CSharedPage* getSharePage() const { return sharePage; }
    CAudioSetMenu* getAudioSetMenu() const { return audioSetMenu; }
    MsgBox* getMsgBox() const { return msgBox; }
    QList<CModBase*> getModulePages() const { return modulePages; }
    CWndManger* GetSelfMgr() const;
    QWidget* frameWindow() const override;
    QString getDisplayName(const QString& userId) override;

    // Operations for the pages and the other parts of the room.
    void updateCameraState(bool on) override;
    void updateMicrophoneState(bool on) override;
    void onUserMicrophoneStatus(const std::string& userId, bool open) override;
    // The host's loudest-speaker rule; the lecturer it named ("meeting_lecturer").
    void updateLecturer(LecturerLevels levels) override;
    void onLecturerMicrophoneClosed(const std::string& userId) override;
    // The lecturer the video page keeps.
    std::string getLecturer() const;
    void onUserCameraStatus(const std::string& deviceId, bool on) override;
    void setShareButtonsChecked(bool on) override;
    void addScreenVideo(kovi::orv::IMScreen* screen, const std::string& deviceId) override;
    void removeScreenVideo(kovi::orv::IMScreen* screen, const std::string& deviceId) override;
    void switchShareScreen(const QString& sourceKey) override;
    bool isShareStarted() const { return shareStarted; }
    QMap<QString, kovi::orv::ScreenWindow> getShareWindows() const { return shareWindows; }
    void setUserCount(const QString& text) override;
    void onUserJoin(const kovi::orv::User& user) override;
    void onUserLeave(const kovi::orv::User& user) override;
    void updateUserName(const QString& userId, const kovi::orv::User& user) override;
    void updateAudioLevels(const kovi::orv::AudioInfo& info) override;
    void onUserListShown() override;
    void onUserListClosed() override;
    void clearScreenSharing() override;
    bool isScreenSharing() const override;
    bool CheckIsShareWhiteBoard();
    bool hasFocusView() const { return !focusView.isNull(); }
    CVideoView* getMenuTarget() const { return menuTarget; }
    // The context menu of view's tile ("WndMenu"), with the entries for the local role
    // and the tile, each connected to its slot; view becomes the menu target. A menu
    // still open is closed and goes. slot_rightclicked runs what this builds.
    QMenu* buildVideoMenu(CVideoView* view);
    QMenu* getVideoMenu() const;
    VideoMenuState videoMenuState(CVideoView* view) const;
    // The tile's user has a camera published in the room.
    bool isUserCameraPublished(CVideoView* view) const;
    // The tile's user has the microphone open.
    bool isViewMicrophoneOpen(CVideoView* view) const;
    CVideoView* getFocusView() const { return focusView; }
    kovi::orv::MediaStats getStreamStats(const std::string& deviceId) override;
    int getCurrentScreenNum() const override;
    void attachToMixRecord(const std::string& deviceId) override;
    void detachFromMixRecord(const std::string& deviceId) override;
    void resetRecordLayout() override;
    void onUserCameraPublish(const std::string& deviceId, bool on) override;
    void updateLocalVideoStatus(bool hasCamera) override;
    void cancelFocusVideo() override;
    void cancelLecturer() override;
    void slot_staus_selected(CVideoView* view) override;
    void setLockView(CVideoView* view) override { lockView = view; }
    QRect screenToolbarGeometry() const override;
    void showLayoutSwitch(bool on) override;
    void setCombineUserPage(bool docked) override;
    void refreshHostMarks();
    void setHost(const QString& userId);

    // Traffic figures and statistics.
    void updateBitStreamInfo();
    void hideBitStreamInfo();

    // Page arrows and the recording bar.
    void setPageButtons(bool left, bool right) override;
    void updatePageButtons() override;
    void placePageButtons();
    void layoutRecordToolbar();

    // Tips.
    void placeTips();
    void showTips(const QString& text, int ms) override;
    void showStatusTips(const QString& text, bool keep);
    void showTopTips(const QString& text) override;
    void showDeviceError(int code, int kind) override;
    bool isFullScreen() const override;

    // Leaving.
    void emitServiceLeave();
    void leaveRoom();
    void endRoom();
    void stopWorking();
    void emitLeaveRoom();
    void hideDialogs();
    QString getRecordPath() const;

    // Moves the parts that follow the frame (called by the frame when it moves).
    void frameMoved(const QPoint& pos);
    // One sample of the room's network statistics for the network popup and icon.
    void sampleNetwork();

    // Room listener (engine thread): each only emits the same-named signal.
    void onJoinResult(kovi::orv::Result result) override;
    void onLeaveIndication(kovi::orv::Result reason, const kovi::UserId& from) override;
    void onPublicData(const char* data, kovi::orv::uint32 len, const kovi::UserId& from) override;
    void onPrivateData(const char* data, kovi::orv::uint32 len, const kovi::UserId& from) override;
    void onAppDataNotify(const kovi::String& key, const kovi::String& value) override;
    void onRoomStatusNotify(int status) override;
    void onConnectionStatus(kovi::orv::ConnectionStatus status) override;

public slots:
    void slot_onJoinResult(Result result);
    void slot_onLeaveIndication(Result reason, const kovi::UserId& fromId);
    void slot_onPublicData(QString data, uint32 len, const kovi::UserId& fromId);
    void slot_onPrivateData(QString data, uint32 len, const kovi::UserId& fromId);
    void slot_onAppDataNotify(const kovi::String& key, const kovi::String& value);
    void slot_onConnectionStatus(kovi::orv::ConnectionStatus status);
    void slot_onLeaveRoom(bool leave);
    void slot_stopRecord();

    // Controls of the toolbars and pages.
    void onRoomdoleave();
    void onVideoPageActived();
    void onCenterDoubleClicked();
    void slot_rightclicked(CVideoView* view);
    void showToolbar(bool show);
    void showVideoLayout() override;
    void showFrameScreen();
    void showUsersList(bool show);
    void showChatsList(bool show);
    void showInviteing(bool show);
    void showAudioSetMenu();
    void showVideoSetMenu();
    void showAudioSetPage() {}
    void showVideoSetPage() {}
    void showShareSelectPage(bool show);
    void shareScreenMode(bool on) override;
    void createWhiteBoard(bool) override;
    void slot_close_sharepage();
    void slots_open_Annotation(bool on);
    void showMoreItem(bool show);
    void slot_switchBitStream(bool on);
    void slots_lockmeeting();
    void slots_lockmeetingRespond(bool ok, RoomLock respond);
    // Host actions on the tile whose context menu is open, each after a confirmation.
    void slots_sethost();
    void slots_focusview();
    void slots_kickUse();
    // The other entries of a tile's context menu.
    void slots_open_self_audio();
    void slots_open_self_video();
    void slots_open_other_audio(bool on);
    void slots_open_other_video(bool on);
    void slots_rename_self();
    void slots_rename_other();
    void slots_lockview();
    void slots_muteaudio_all() override;
    void slots_forbiddenCams_all() override;
    void slot_userItemMenu(QString& userId) override;

signals:
    void sig_onJoinResult(Result result);
    void sig_onRoomStatusNotify(int status);
    void sig_onLeaveIndication(Result reason, const kovi::UserId& fromId);
    void sig_onPublicData(QString data, uint32 len, const kovi::UserId& fromId);
    void sig_onPrivateData(QString data, uint32 len, const kovi::UserId& fromId);
    void sig_onAppDataNotify(const kovi::String& key, const kovi::String& value);
    void sig_onConnectionStatus(kovi::orv::ConnectionStatus status);
    void sig_onLeaveRoom(bool leave);
    void sig_joinresult_notifypage(Result result);
    void sig_combine_userpage(bool docked);
    void sig_room_levae(int reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setJoinIdentity(const QString& userId, bool isHost);
    // Takes the id the engine joined this participant under as the own id.
    void takeConfirmedSelfId();
    void createPageButtons();
    void setLecturerId(const std::string& userId);
    // The host clears the lecturer: the key for everybody, the own mark and record.
    void clearLecturerEverywhere();
    // Starts or stops the audio levels of the room, unless they already are so.
    void setAudioLevelMonitor(bool on);
    // The own microphone as its button on the main toolbar shows it.
    bool isOwnMicrophoneOn() const;
    // A user's microphone is open: the own one as its button shows it, another's as
    // the audio page knows it.
    bool isMicrophoneOn(const std::string& userId) const;
    // The centre shows the user as the lecturer, under the user's name.
    void showLecturerVideo(const std::string& userId);
    // Pointer activity over the room: the bars show and the idle timer starts again.
    void pointerActivity();
    // The tile of the open menu while it still shows the user it was opened for: a
    // tile may go, or be cleared for another user, while its menu or a box is open.
    CVideoView* menuTile() const;
    // The tile shows the room's focus video: it is the focus tile, or it shows the
    // focused user (layouts such as the gallery hold no focus tile).
    bool isFocusTile(CVideoView* view) const;
    // Ends the focus video here and, once the room takes the key, for everybody.
    void clearFocusForAll();
    // Sets the focus video again after the host role moved.
    void updateFocusView();
    // Escape: out of full screen as by the switch bar's button; nothing outside it.
    void escapeFullScreen();
    // Refreshes the name labels of the tiles of two hosts, the old and the new.
    void refreshHostTiles(const QString& oldHost, const QString& newHost);
    // Sends a host's key; false with a tip when the engine refused it.
    bool sendAppData(const std::string& key, const std::string& value);
    QPoint shareSelectorPoint() const;
    void handlePutDown(const QString& data, const kovi::UserId& fromId, int command);
    void applyMuteAll(const std::string& value);
    void applyForbidCameras(bool on);
    // True (with a log line) for a room event that was queued before the room was released.
    bool staleEvent(const char* name) const;

    FrameToolbar* frameToolbar = nullptr;
    SwitchToolbar* switchToolbar = nullptr;
    QShortcut* escapeShortcut = nullptr;  // leaves full screen, wherever the keyboard is in the window
    RecordToolbar* recordToolbar = nullptr;
    RoomInfoToolBar* roomInfoBar = nullptr;
    CnetStateDlg* netStateDlg = nullptr;
    QTime leaveTime;
    int idleTimer = 0;
    int leaveTimer = 0;
    int statsTimer = 0;
    bool shareScreenModeOn = false;
    bool shareStarted = false;
    ScreenToolbar* screenToolbar = nullptr;
    CAudioPage* audioPage = nullptr;
    CVideoPage* videoPage = nullptr;
    CUsersPage* usersPage = nullptr;
    CChatsPage* chatsPage = nullptr;
    CScreenPage* screenPage = nullptr;
    CWhiteBoard* whiteBoard = nullptr;
    QList<CModBase*> modulePages;
    bool openMicOnJoin = false;
    bool openCameraOnJoin = false;
    bool confirmLeave = true;
    bool fullScreenMode = false;
    kovi::orv::IRoom* room = nullptr;
    bool controlMode = false;
    bool joinAsHost = false;
    QString joinParam;
    QString userName;
    QString roomId;
    QString selfUserId;
    bool selfIsHost = false;
    QString hostId;
    bool hostSetBySelf = false;
    bool muteAll = false;
    bool forbidCameras = false;
    // The lock state of the request waiting for its reply; -1 none.
    int lockRequested = -1;
    // A participant was told the host started cloud recording (its stop tip follows).
    bool cloudRecordAnnounced = false;
    QPointer<CVideoView> menuTarget;  // the tiles may go while a box is open
    QString menuTargetUser;  // the user menuTarget showed when its menu opened
    QPointer<QMenu> videoMenu;
    MsgBox* msgBox = nullptr;
    CAudioSetMenu* audioSetMenu = nullptr;
    CVideoSetMenu* videoSetMenu = nullptr;
    QList<std::string> publishedCameras;
    QPointer<CVideoView> focusView;
    QPointer<CVideoView> lockView;
    int bitStreamTimer = 0;
    CinvitePage* invitePage = nullptr;
    CSharedPage* sharePage = nullptr;
    CSetWhiteboard* setWhiteboardDlg = nullptr;
    QMap<QString, kovi::orv::ScreenWindow> shareWindows;
    CRecordManager* recordManager = nullptr;
    bool combineUserPage = false;
    int closeReason = 0;  // a CloseReason
    bool bitStreamShown = false;
    CTipsMsg* tipsMsg = nullptr;
    QToolButton* leftPageButton = nullptr;
    QToolButton* rightPageButton = nullptr;
    bool showLeftPage = false;
    bool showRightPage = false;
    bool leaving = false;
    bool serverLeave = false;
    bool released = false;
};
