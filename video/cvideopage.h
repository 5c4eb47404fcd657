// Video module page: every participant's tile, the speaker and gallery layouts and
// the floating window; publishing, subscription and attaching of the streams; what
// the centre view shows and at which levels the streams come; the local camera.
#pragma once

#include "modules/cdetailmod.h"
#include "orv/icameradevice.h"
#include "orv/imvideo.h"
#include "shell/enginetypes.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <list>
#include <map>
#include <string>

class CFloatVideos;
class CVideoLayout;
class CVideoOneByOneLayout;
class CVideoOneCenterLayout;
class CVideosBar;
class CVideoView;
class QMenu;
class QTimer;

namespace kovi {
namespace orv {
class IMScreen;
}
}  // namespace kovi

// One reason to show a participant in the centre view (UTF-8 strings).
struct CenterSourceRecord {
    std::string deviceId;
    std::string userId;
    std::string userName;
    int state = 0;
    bool isEmpty() const { return userId.empty(); }
    void clear()
    {
        deviceId.clear();
        userId.clear();
        userName.clear();
        state = 0;
    }
};

// The loudest-speaker bookkeeping of the room (the lecturer named and how often).
struct LecturerInfo {
    QString userId;
    int count = 0;
};

class CVideoPage : public CDetailMod<kovi::orv::IMVideo, kovi::orv::IMVideo::IListener>,
                   public kovi::orv::ICameraDevice::IListener {
    Q_OBJECT
public:
    static const int kSweepMs = 15000;
    static const int kShortSweep = 32;  // up to this many tiles with a camera, the sweep walks only them

    CVideoPage(QWidget* parent, kovi::orv::IMVideo* module);
    ~CVideoPage() override;

    void onRoomJoined() override {}
    void onRoomLeft() override {}

    // Tiles.
    void addUserVideo(const std::string& userId);
    void removeUserVideos(const std::string& userId);
    CVideoView* findVideoByUserId(const QString& userId) const;
    CVideoView* videoOfUser(const std::string& userId) const { return findVideoByUserId(QString::fromStdString(userId)); }
    QList<CVideoView*> videos() const { return _videos; }
    std::string ownerIdOf(const std::string& deviceId);
    int cameraCount();
    int userCameraCount(const std::string& userId);
    // Asks for the stream at the level its tile's place calls for (streamLevelOf).
    void subscribeVideo(const std::string& deviceId);
    void unsubscribeVideo(const std::string& deviceId);
    kovi::orv::Camera publishedCameraOf(const std::string& deviceId) const;
    void stopVideo();
    bool isStopped() const { return _stopped; }
    // A tile of the page started or stopped showing video (the tile tells its page).
    void tileVideoChanged(CVideoView* view, bool hasVideo);

    // Layouts, float mode, shared screen, names and figures.
    void switchVideoLayout(bool floatMode, bool toggle);
    void showFloatVideos(bool show);
    void showFloatMode(int, bool on);
    void setFloatMode(bool on, int screen);
    bool isFloatMode() const { return _is_float_mode; }
    CVideosBar* floatVideosBar();
    CFloatVideos* floatVideos() const { return _float_videos; }
    void addScreenVideo(kovi::orv::IMScreen* screen, const std::string& deviceId);
    void removeScreenVideo(kovi::orv::IMScreen* screen, const std::string& deviceId);
    void updateUserName(const QString& userId);
    void updateUserName(const QString& userId, const kovi::orv::User&) { updateUserName(userId); }
    void updateAudioIcon(const QString& userId, bool open);
    void updateStreamStats();
    void hideStreamStats();
    bool isCenterLayout() const { return _is_center_layout; }
    CVideoOneCenterLayout* centerArea() const { return _center_layout; }
    CVideoOneByOneLayout* galleryLayout() const { return _gallery_layout; }
    CVideoLayout* currentLayout() const { return _current_layout; }

    // Centre records and stream levels.
    LecturerInfo getLecturer() const { return _lecturer_info; }
    void setLecturer(const LecturerInfo& info) { _lecturer_info = info; }
    void clearLecturer() { _lecturer_info = LecturerInfo(); }
    CVideoView* setScreenRecord(const std::string& deviceId, const std::string& userId, const std::string& userName);
    CVideoView* setFocusVideo(const std::string& deviceId, const std::string& userId, const std::string& userName);
    CVideoView* setLockVideo(const std::string& deviceId, const std::string& userId, const std::string& userName);
    CVideoView* setLecturerVideo(const std::string& deviceId, const std::string& userId, const std::string& userName);
    CVideoView* setDefaultVideo(const std::string& deviceId, const std::string& userId, const std::string& userName);
    void clearFocusVideo();
    void clearLockVideo();
    void resetLockRecord() { _lock_record.clear(); }
    void clearLecturerVideo();
    void clearScreenRecord();
    void clearRecordsOfUser(const std::string& userId);
    std::string deviceIdOfUser(const std::string& userId) const;
    void currentCenterUser(std::string& userId, int& state);
    void chooseDefaultCenter();
    void onSelcetedWnd(CVideoView* target, const QString& deviceId, const QString& userId, const QString& userName);
    void updateLecturWnd();
    void updateCenterButton();
    void UpdateCenterVideoQuality(const QString& deviceId);
    void restartSubscriptionTimer();
    const CenterSourceRecord& screenRecord() const { return _screen_record; }
    const CenterSourceRecord& focusRecord() const { return _focus_record; }
    const CenterSourceRecord& lockRecord() const { return _lock_record; }
    const CenterSourceRecord& lecturerRecord() const { return _lecturer_record; }
    const CenterSourceRecord& defaultRecord() const { return _default_record; }
    int galleryLevel() const { return _gallery_level; }
    int thumbnailLevel() const { return _thumbnail_level; }
    int centerLevel() const { return _center_level; }
    // The level a stream of the user is asked for where the page stands now.
    int streamLevelOf(const QString& userId) const;

    // The local camera.
    void showVideoSetMenu(QMenu* menu, QWidget* anchor);
    int openUserVideo(const std::string& userId, bool on);
    void applyDefaultCaptureFormat(int width, int height, int fps, int fourth);
    void SetCapOption(const std::string& deviceId, kovi::orv::CameraCapability wanted);
    void updateCameraButton();
    void refreshVideoSetMenu(const kovi::orv::Camera& camera, bool flag);

    // IMVideo::IListener and ICameraDevice::IListener (engine threads): signals only.
    void onCameraStatusNotify(kovi::orv::CameraStatus status, const kovi::DeviceId& fromId) override;
    void onCameraDataNotify(int level, const kovi::String& description, const kovi::DeviceId& fromId) override;
    void onPublishCameraNotify(const kovi::orv::Camera& camera) override;
    void onUnpublishCameraNotify(const kovi::orv::Camera& camera) override;
    void onSubscribeResult(Result result, const kovi::DeviceId& fromId) override;
    void onUnsubscribeResult(Result result, const kovi::DeviceId& fromId) override;
    void onPublishLocalResult(Result result, const kovi::DeviceId& fromId) override;
    void onUnpublishLocalResult(Result result, const kovi::DeviceId& fromId) override;
    void onCameraPlugin(const kovi::orv::Camera& item) override;
    void onCameraPlugout(const kovi::orv::Camera& item) override;

signals:
    void sig_onCameraStatusNotify(kovi::orv::CameraStatus status, const kovi::DeviceId& fromId);
    void sig_onCameraDataNotify(int level, const kovi::String& description, const kovi::DeviceId& fromId);
    void sig_onPublishCameraNotify(const kovi::orv::Camera& camera);
    void sig_onUnpublishCameraNotify(const kovi::orv::Camera& camera);
    void sig_onSubscribeResult(Result result, const kovi::DeviceId& fromId);
    void sig_onUnsubscribeResult(Result result, const kovi::DeviceId& fromId);
    void sig_onPublishLocalResult(Result result, const kovi::DeviceId& fromId);
    void sig_onUnpublishLocalResult(Result result, const kovi::DeviceId& fromId);
    void sig_onCameraPlugin(const kovi::orv::Camera& item);
    void sig_onCameraPlugout(const kovi::orv::Camera& item);
    void videoPageActived();
    void videoPageDoubleClick();
    void sigvideoRightClickded(CVideoView* view);
    void sigVideoEcsKeyPrss();

public slots:
    void slot_onCameraStatusNotify(kovi::orv::CameraStatus status, const kovi::DeviceId& fromId);
    void slot_onCameraDataNotify(int level, const kovi::String& description, const kovi::DeviceId& fromId);
    void slot_onPublishCameraNotify(const kovi::orv::Camera& camera);
    void slot_onUnpublishCameraNotify(const kovi::orv::Camera& camera);
    void slot_onSubscribeResult(Result result, const kovi::DeviceId& fromId);
    void slot_onUnsubscribeResult(Result result, const kovi::DeviceId& fromId);
    void slot_onPublishLocalResult(Result result, const kovi::DeviceId& fromId);
    void slot_onUnpublishLocalResult(Result result, const kovi::DeviceId& fromId);
    void slot_onCameraPlugin(const kovi::orv::Camera& item);
    void slot_onCameraPlugout(const kovi::orv::Camera& item);
    void slot_timer(int kind);
    // True when the engine refused the publish or unpublish.
    bool openLocaCamera(bool isOn);
    void videoShowinCenter(CVideoView* previous, CVideoView* view, int st);
    void videoCenterVClick(CVideoView* view);
    void videoCenterDoubleClick(CVideoView* view);
    void videoRightClick(CVideoView* view);
    void slot_status_selected_videopage(CVideoView* view);
    void switchCamera(kovi::DeviceId& id);
    void slot_pre_page();
    void slot_next_page();
    void handleTimeout();
    void SubAllRemoteVideos(bool bSub);
    void slot_floatWndClose();
    void onPageArrows(bool left, bool right);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override {}

private:
    CVideoView* findOrCreateVideo(const QString& userId, const QString& deviceId);
    void deleteVideos(const QList<CVideoView*>& views);
    bool hasRenderingVideo(const QString& userId);
    void setTileDevice(const QString& userId, bool has, const std::string& deviceId);
    void attachRemoteVideo(const std::string& deviceId);
    void detachRemoteVideo(const std::string& deviceId);
    void AdjustItemIndex(CVideoView* view);
    void clearRoomMarksOfUser(const std::string& userId);
    void retargetFloatViews();
    // The float window's mini and max views show the tile's user; its speaker line names them.
    void showInFloatViews(CVideoView* tile);
    bool hasNoFixedCenter(std::string* userId = nullptr) const;
    // In the speaker layout the centre view's select and centre states go back to 0.
    void resetCenterStates();
    std::string defaultCenterCandidate(int& count);
    // The strip selects the user the centre shows now, with that user's state.
    void selectCenterUser(CVideosBar* strip);
    void applyGalleryLevel();
    void setFloatWindow(bool on, int screen);
    void connectFloatStrip(bool on);
    void markLecturerTile();
    bool ownScreenShared() const;
    bool isSelfUser(const QString& userId) const;
    QString displayName(const QString& userId) const;
    void detachView(CVideoView* view);
    QList<CVideoView*> blankFree() const;
    // Tiles that belong to a participant (blank spares left out).
    int userTileCount() const { return _user_tile_count; }
    // The user index of the tiles: every tile with a user id, by that id.
    void setTileUser(CVideoView* view, const QString& userId);
    // Keeps _tiles_with_device in step after a tile's camera marks changed.
    void noteTileDevice(CVideoView* view);
    CVideoView* firstOf(const QList<CVideoView*>& tiles) const;

    CVideoLayout* _current_layout = nullptr;
    CVideoOneCenterLayout* _center_layout = nullptr;
    CVideoOneByOneLayout* _gallery_layout = nullptr;
    CFloatVideos* _float_videos = nullptr;
    bool _is_center_layout = true;
    bool _is_float_mode = false;
    bool _tiles_enabled = true;
    bool _sub_remote = true;
    kovi::orv::ICameraDevice* _camera_device = nullptr;
    QList<CVideoView*> _videos;
    QHash<QString, QList<CVideoView*>> _user_tiles;  // the tiles of _videos by user id
    int _user_tile_count = 0;
    QSet<CVideoView*> _tiles_with_video;  // the tiles of _videos that show video
    QSet<CVideoView*> _tiles_with_device;  // the tiles with a camera or a camera id kept
    CenterSourceRecord _screen_record, _focus_record, _lock_record, _lecturer_record, _default_record;
    LecturerInfo _lecturer_info;
    QMenu* _camera_menu = nullptr;
    kovi::orv::Camera _published_camera;
    std::list<kovi::orv::Camera> _remote_cameras;
    mutable QMutex _videos_mutex;
    QMutex _cameras_mutex;
    QTimer* _sub_timer = nullptr;
    int _gallery_level = 2;
    int _thumbnail_level = 1;
    int _center_level = 4;
    std::map<std::string, kovi::orv::CameraCapability> _cap_cache;
    bool _stopped = false;
};
