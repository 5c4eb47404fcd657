// What a page of the meeting room may ask of its room: the room window implements
// it, and every page under modules/ and video/ holds its room only as this
// interface. Pages never reach a sibling page through it; the room window wires
// siblings together with connections. New needs of the pages are added here as
// operations of the room, grouped below by what they concern.
#pragma once

#include "modules/roomtypes.h"
#include "orv/orvtypes.h"

#include <QRect>
#include <QString>
#include <string>

class FrameToolbar;
class CVideoView;
class QWidget;
class ScreenToolbar;

namespace kovi {
namespace orv {
class IMScreen;
class IRoom;
}
}  // namespace kovi

class IRoomPageHost {
public:
    // ---- the room and the own identity ----
    // False once the room is being left: pages drop the engine events queued for them.
    virtual bool is_working() const = 0;
    virtual kovi::orv::IRoom* getRoom() const = 0;
    virtual QString getSelfUserId() const = 0;
    // The meeting's frame window, over which the pages centre their dialogs; may be null.
    virtual QWidget* frameWindow() const = 0;
    virtual bool isFullScreen() const = 0;

    // ---- the host and the room's rules ----
    virtual bool isHost() const = 0;
    virtual bool isMaster(const QString& userId) const = 0;
    virtual bool isControlMode() const = 0;
    virtual bool isMuteAllActive() const = 0;
    virtual bool isCamerasForbidden() const = 0;
    virtual bool isShareScreenMode() const = 0;
    // The host's switches of mute-all and forbid-cameras.
    virtual void slots_muteaudio_all() = 0;
    virtual void slots_forbiddenCams_all() = 0;

    // ---- participants ----
    // The name a participant is shown under, with the own and host marks.
    virtual QString getDisplayName(const QString& userId) = 0;
    virtual void setUserCount(const QString& text) = 0;
    // A participant came or went: what the room shows of them besides the lists.
    virtual void onUserJoin(const kovi::orv::User& user) = 0;
    virtual void onUserLeave(const kovi::orv::User& user) = 0;
    // A participant's new name, for what the room shows besides the lists.
    virtual void updateUserName(const QString& userId, const kovi::orv::User& user) = 0;
    virtual void updateAudioLevels(const kovi::orv::AudioInfo& info) = 0;
    // The separate participant list was shown or closed: the level monitor follows it.
    virtual void onUserListShown() = 0;
    virtual void onUserListClosed() = 0;
    // The menu of a participant's row: the room shows the menu of that user's tile.
    virtual void slot_userItemMenu(QString& userId) = 0;
    virtual void setCombineUserPage(bool docked) = 0;

    // ---- own devices and the media states of others ----
    virtual void updateMicrophoneState(bool on) = 0;
    virtual void updateCameraState(bool on) = 0;
    virtual void onUserMicrophoneStatus(const std::string& userId, bool open) = 0;
    virtual void onUserCameraStatus(const std::string& deviceId, bool on) = 0;
    // kind: 0 microphone, 1 camera; code 0 shows nothing.
    virtual void showDeviceError(int code, int kind) = 0;

    // ---- the loudest-speaker lecturer ----
    virtual void updateLecturer(LecturerLevels levels) = 0;
    virtual void onLecturerMicrophoneClosed(const std::string& userId) = 0;

    // ---- layout and tool bars ----
    virtual void showLayoutSwitch(bool on) = 0;
    // The main bar and the floating bar of a local share; their chat buttons carry
    // the unread-message badge.
    virtual FrameToolbar* getFrameToolbar() const = 0;
    virtual ScreenToolbar* getScreenToolbar() const = 0;
    // The layout button's switch between the speaker layout and the gallery.
    virtual void showVideoLayout() = 0;
    // The gallery's page arrows: which are offered, then placed and shown.
    virtual void setPageButtons(bool left, bool right) = 0;
    virtual void updatePageButtons() = 0;
    // The screen the room's frame stands on (an index of QGuiApplication::screens()).
    virtual int getCurrentScreenNum() const = 0;

    // ---- video ----
    // Streams shown on the page reach the recording mix; the mix follows a new layout.
    virtual void attachToMixRecord(const std::string& deviceId) = 0;
    virtual void detachFromMixRecord(const std::string& deviceId) = 0;
    virtual void resetRecordLayout() = 0;
    // A remote camera is subscribed (on) or gone (off).
    virtual void onUserCameraPublish(const std::string& deviceId, bool on) = 0;
    // Whether a local camera exists, for the camera button.
    virtual void updateLocalVideoStatus(bool hasCamera) = 0;
    virtual kovi::orv::MediaStats getStreamStats(const std::string& deviceId) = 0;
    // The own screen is being shared.
    virtual bool isScreenSharing() const = 0;
    // Marks of the room that name a participant: shared screen, focus, lecturer.
    virtual void clearScreenSharing() = 0;
    virtual void cancelFocusVideo() = 0;
    virtual void cancelLecturer() = 0;
    // The centre-state button of a tile was pressed; the tile the user locked.
    virtual void slot_staus_selected(CVideoView* view) = 0;
    virtual void setLockView(CVideoView* view) = 0;

    // ---- tips ----
    virtual void showTips(const QString& text, int ms) = 0;
    virtual void showTopTips(const QString& text) = 0;

    // ---- screen sharing ----
    // A subscribed remote share is shown in the video area, or leaves it.
    virtual void addScreenVideo(kovi::orv::IMScreen* screen, const std::string& deviceId) = 0;
    virtual void removeScreenVideo(kovi::orv::IMScreen* screen, const std::string& deviceId) = 0;
    // The own share started (true) or ended (false): the share buttons follow.
    virtual void setShareButtonsChecked(bool on) = 0;
    // Where the floating bar of the own share stands.
    virtual QRect screenToolbarGeometry() const = 0;
    // The share picker's choices: share mode on or off, a whiteboard, and the source
    // to share (the key under which the picker got it).
    virtual void shareScreenMode(bool on) = 0;
    virtual void createWhiteBoard(bool on) = 0;
    virtual void switchShareScreen(const QString& sourceKey) = 0;

protected:
    ~IRoomPageHost() = default;
};
