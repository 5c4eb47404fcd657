/*
 * Shows the users of a meeting as video tiles, placed in a speaker layout with one centre view, in
 * a gallery or in a floating window. Engine callbacks are emitted again as signals, and the slots
 * behind them attach or detach renders, update the tiles and inform the room window. Records for
 * screen, focus, lock and lecturer, in that precedence, and a default record decide who is in the
 * centre; a selection reported by a strip then fills the view through videoShowinCenter. A timer
 * sweep subscribes and unsubscribes streams by what is visible. _videos owns the tiles and gives
 * the page order; _user_tiles, _tiles_with_video and _tiles_with_device index them and must change
 * with it.
 */
#include "video/cvideopage.h"

#include "room/cvideosetmenu.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/enginetext.h"
#include "video/cfloatvideos.h"
#include "video/clayoutpage.h"
#include "video/cvideoonebyonelayout.h"
#include "video/cvideoonecenterlayout.h"
#include "video/cvideosbar.h"
#include "video/cvideoview.h"
#include "video/videorules.h"

#include "orv/imscreen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace kovi::orv;

CVideoPage::CVideoPage(QWidget* parent, IMVideo* module) : CDetailMod(parent, module)
{
    // The device is fetched once and kept until destruction. It is null without a module and may
    // be null with one, so each later use tests it first.
    _camera_device = _module ? _module->getCameraDevice() : nullptr;
    // The page is registered by raw pointer, so the destructor has to take it back before the page
    // is gone. The cast selects the camera device's listener base of the page.
    if (_camera_device)
        _camera_device->setListener(static_cast<ICameraDevice::IListener*>(this));
    setObjectName(QStringLiteral("videoPage"));

    _center_layout = new CVideoOneCenterLayout(this);
    // A selection in the strip does not touch the centre view itself: videoShowinCenter receives
    // the tile and a state number and decides whether it may replace what the centre shows.
    connect(_center_layout->strip(), SIGNAL(videoSelected(CVideoView*, CVideoView*, int)), this,
            SLOT(videoShowinCenter(CVideoView*, CVideoView*, int)));
    connect(_center_layout->strip(), SIGNAL(rightClicked(CVideoView*)), this, SLOT(videoRightClick(CVideoView*)));
    CVideoView* center = _center_layout->centerView();
    connect(center, SIGNAL(click(CVideoView*)), this, SLOT(videoCenterVClick(CVideoView*)));
    connect(center, SIGNAL(doubleClick(CVideoView*)), this, SLOT(videoCenterDoubleClick(CVideoView*)));
    connect(center, SIGNAL(rightClick(CVideoView*)), this, SLOT(videoRightClick(CVideoView*)));
    connect(center, SIGNAL(sig_status_selected(CVideoView*)), this, SLOT(slot_status_selected_videopage(CVideoView*)));
    connect(_center_layout->screenView(), SIGNAL(doubleClick(CVideoView*)), this,
            SLOT(videoCenterDoubleClick(CVideoView*)));

    _gallery_layout = new CVideoOneByOneLayout(this);
    connect(_gallery_layout, SIGNAL(pageArrowsChanged(bool, bool)), this, SLOT(onPageArrows(bool, bool)));
    // _is_center_layout, _current_layout and the layout installed on the widget describe the same
    // choice and have to agree. switchVideoLayout changes the three together.
    _is_center_layout = true;
    _sub_remote = true;
    _current_layout = _center_layout;
    _center_layout->initLayout();
    setLayout(_center_layout->layout());

    // Created without a parent, so Qt does not delete it with the page; the destructor closes and
    // deletes it.
    _float_videos = new CFloatVideos;
    _float_videos->setOwner(this);
    connect(_float_videos, SIGNAL(sig_esc_key_press()), this, SIGNAL(sigVideoEcsKeyPrss()));
    connect(_float_videos->strip(), SIGNAL(videoSelected(CVideoView*, CVideoView*, int)), this,
            SLOT(videoShowinCenter(CVideoView*, CVideoView*, int)));
    connect(_float_videos, SIGNAL(sig_timer(int)), this, SLOT(slot_timer(int)));
    connect(_float_videos->miniView(), SIGNAL(rightClick(CVideoView*)), this, SLOT(videoRightClick(CVideoView*)));
    connect(_float_videos->maxView(), SIGNAL(rightClick(CVideoView*)), this, SLOT(videoRightClick(CVideoView*)));

    _focus_record.clear();
    _lock_record.clear();
    _lecturer_record.clear();
    setMouseTracking(true);

    // The timer repeats until stopped, and each timeout runs the sweep in handleTimeout. The sweep
    // also catches tiles that became visible or hidden since the last one.
    _sub_timer = new QTimer(this);
    connect(_sub_timer, SIGNAL(timeout()), this, SLOT(handleTimeout()));
    _sub_timer->start(kSweepMs);

    const CAppSettings* settings = CAppSettings::instance();
    // Read once here. streamLevelOf passes them to the level rule in the order centre, gallery,
    // thumbnail, so the order of these three matters there.
    _center_level = settings->getCenterQuality();
    _gallery_level = settings->getGalleryQuality();
    _thumbnail_level = settings->getThumbnailQuality();

    // The page connects its own signals to its own slots. When the engine calls a listener method
    // from another thread, Qt queues the signal and the slot runs in the page's thread, where
    // widgets may be used. Queued arguments must be known to Qt's meta-type system, and the string
    // form of connect compares type names as text, so they have to be spelled as in the class
    // declaration.
    connect(this, SIGNAL(sig_onCameraStatusNotify(kovi::orv::CameraStatus, const kovi::DeviceId&)), this,
            SLOT(slot_onCameraStatusNotify(kovi::orv::CameraStatus, const kovi::DeviceId&)));
    connect(this, SIGNAL(sig_onCameraDataNotify(int, const kovi::String&, const kovi::DeviceId&)), this,
            SLOT(slot_onCameraDataNotify(int, const kovi::String&, const kovi::DeviceId&)));
    connect(this, SIGNAL(sig_onPublishCameraNotify(const kovi::orv::Camera&)), this,
            SLOT(slot_onPublishCameraNotify(const kovi::orv::Camera&)));
    connect(this, SIGNAL(sig_onUnpublishCameraNotify(const kovi::orv::Camera&)), this,
            SLOT(slot_onUnpublishCameraNotify(const kovi::orv::Camera&)));
    connect(this, SIGNAL(sig_onSubscribeResult(Result, const kovi::DeviceId&)), this,
            SLOT(slot_onSubscribeResult(Result, const kovi::DeviceId&)));
    connect(this, SIGNAL(sig_onUnsubscribeResult(Result, const kovi::DeviceId&)), this,
            SLOT(slot_onUnsubscribeResult(Result, const kovi::DeviceId&)));
    connect(this, SIGNAL(sig_onPublishLocalResult(Result, const kovi::DeviceId&)), this,
            SLOT(slot_onPublishLocalResult(Result, const kovi::DeviceId&)));
    connect(this, SIGNAL(sig_onUnpublishLocalResult(Result, const kovi::DeviceId&)), this,
            SLOT(slot_onUnpublishLocalResult(Result, const kovi::DeviceId&)));
    connect(this, SIGNAL(sig_onCameraPlugin(const kovi::orv::Camera&)), this,
            SLOT(slot_onCameraPlugin(const kovi::orv::Camera&)));
    connect(this, SIGNAL(sig_onCameraPlugout(const kovi::orv::Camera&)), this,
            SLOT(slot_onCameraPlugout(const kovi::orv::Camera&)));
    connect(_float_videos, SIGNAL(sig_floatWnd_closed()), this, SLOT(slot_floatWndClose()));
}

// Tears down in dependency order: callbacks first, then the timer, then the layouts' hold on the
// tiles, then the tiles and finally the windows. Each step removes something that could still
// reach an object deleted by a later one.
CVideoPage::~CVideoPage()
{
    // No engine callback may reach the page from here on.
    if (_module)
        _module->setListener(nullptr);
    if (_camera_device)
        _camera_device->setListener(nullptr);
    // A sweep after this point would walk tiles that are about to be deleted.
    _sub_timer->stop();
    // The layouts and the float window hold plain pointers to the tiles, so they let go of them
    // before the tiles are deleted below.
    _current_layout->clearVideos(true);
    if (_is_float_mode)
        _float_videos->clearVideos(true);
    {
        QMutexLocker lock(&_videos_mutex);
        for (CVideoView* v : _videos) {
            if (!v->deviceId().isEmpty()) {
                v->setHasVideo(false);
                v->setDeviceId(QString());
            }
            delete v;
        }
        _videos.clear();
        // The indexes hold the same pointers as _videos and are emptied under the same lock, so no
        // deleted tile remains reachable through them.
        _user_tiles.clear();
        _user_tile_count = 0;
        _tiles_with_video.clear();
        _tiles_with_device.clear();
    }
    _camera_device = nullptr;
    // Disconnected before close, because a close signal would lead through slot_floatWndClose into
    // setFloatMode, which works with layouts and tiles that are already cleared.
    disconnect(_float_videos, nullptr, this, nullptr);
    _float_videos->close();
    delete _float_videos;
    _float_videos = nullptr;
    delete layout();
    delete _center_layout;
    _center_layout = nullptr;
}

// ---- helpers ----

bool CVideoPage::isSelfUser(const QString& userId) const
{
    // Without a room window, or for an empty id, nobody counts as the own user.
    return _room_wnd && !userId.isEmpty() && userId == _room_wnd->getSelfUserId();
}

// Falls back to the id itself while there is no room window to ask for a name.
QString CVideoPage::displayName(const QString& userId) const
{
    return _room_wnd ? _room_wnd->getDisplayName(userId) : userId;
}

bool CVideoPage::ownScreenShared() const
{
    return _room_wnd && _room_wnd->isScreenSharing();
}

// Ends the rendering into the view but leaves its device id and video flag as they are. Callers
// reset those themselves, because some attach another stream to the same view right afterwards.
void CVideoPage::detachView(CVideoView* view)
{
    if (_module && view && view->renderView())
        _module->detachRender(view->renderView());
}

// Gives a page tile to a user and keeps _user_tiles and _user_tile_count in step; an empty id
// takes the tile out of the index. For a user with two tiles, blanking one leaves a list of one
// and lowers the count by one. It takes no lock, so it can be called with _videos_mutex held, as
// findOrCreateVideo and deleteVideos do.
void CVideoPage::setTileUser(CVideoView* view, const QString& userId)
{
    const QString old = view->userId();
    if (old == userId)
        return;
    if (!old.isEmpty()) {
        auto it = _user_tiles.find(old);
        if (it != _user_tiles.end() && it->removeOne(view)) {
            --_user_tile_count;
            // A user's empty list is erased, so every key in _user_tiles stands for at least one
            // tile. The code for a single remaining tile relies on this when it takes the first
            // entry unchecked.
            if (it->isEmpty())
                _user_tiles.erase(it);
        }
    }
    view->setUserId(userId);
    if (!userId.isEmpty()) {
        _user_tiles[userId].append(view);
        ++_user_tile_count;
    }
}

// Picks the tile that stands first in page order: of two tiles at positions 5 and 2, the one at 2.
// An empty list gives null, and with several tiles one that is not in _videos is passed over.
CVideoView* CVideoPage::firstOf(const QList<CVideoView*>& tiles) const
{
    // A user seldom has a second tile; only then does the page order decide.
    if (tiles.size() <= 1)
        return tiles.value(0, nullptr);
    CVideoView* first = nullptr;
    int best = -1;
    for (CVideoView* v : tiles) {
        const int at = _videos.indexOf(v);
        if (at >= 0 && (best < 0 || at < best)) {
            best = at;
            first = v;
        }
    }
    return first;
}

// Must be called after a tile's camera flag or camera id changes, since the sweep may walk just
// this set. A tile with an id but no camera flag stays in it, because the sweep can still ask for
// the centre user's stream by that id.
void CVideoPage::noteTileDevice(CVideoView* view)
{
    if (view->hasDevice() || !view->getDeviceId().empty())
        _tiles_with_device.insert(view);
    else
        _tiles_with_device.remove(view);
}

// Takes in only tiles that the user index lists. The centre and float views carry a user id too,
// but they are not page tiles and would distort the choice of a default centre.
void CVideoPage::tileVideoChanged(CVideoView* view, bool hasVideo)
{
    if (!hasVideo)
        _tiles_with_video.remove(view);
    else if (_user_tiles.value(view->userId()).contains(view))
        _tiles_with_video.insert(view);
}

QList<CVideoView*> CVideoPage::blankFree() const
{
    // Blank tiles (spares left by a duplicate stream) count for nothing.
    QList<CVideoView*> out;
    for (CVideoView* v : _videos)
        if (!v->userId().isEmpty())
            out << v;
    return out;
}

// Reuses the user's first tile that has no device or already shows the wanted one; a tile showing
// another device does not fit. For a user whose only tile shows camera a, a request for camera b
// creates a second tile. An empty deviceId, as addUserVideo passes, matches just tiles without a
// device.
CVideoView* CVideoPage::findOrCreateVideo(const QString& userId, const QString& deviceId)
{
    CVideoView* view = nullptr;
    {
        QMutexLocker lock(&_videos_mutex);
        QList<CVideoView*> fitting;
        for (CVideoView* v : _user_tiles.value(userId))
            if (v->deviceId().isEmpty() || v->deviceId() == deviceId)
                fitting << v;
        view = firstOf(fitting);
        if (!view) {
            view = new CVideoView(this, false);
            // A child widget that was not hidden explicitly would appear together with the page,
            // outside any layout. The tile stays hidden until a layout places it.
            view->hide();
            _videos.append(view);
            setTileUser(view, userId);
            connect(view, SIGNAL(click(CVideoView*)), this, SLOT(videoCenterVClick(CVideoView*)));
        }
    }
    // Set again on each lookup, for reused tiles as well, since AdjustItemIndex puts the own tile
    // first by this flag.
    view->setSelf(isSelfUser(userId));
    return view;
}

CVideoView* CVideoPage::findVideoByUserId(const QString& userId) const
{
    return firstOf(_user_tiles.value(userId));
}

// Takes each tile out of the page's containers and then deletes it; the other way round would
// leave dangling pointers for the next sweep. The layouts are not handled here, so the caller has
// to remove the tiles from them beforehand.
void CVideoPage::deleteVideos(const QList<CVideoView*>& views)
{
    QMutexLocker lock(&_videos_mutex);
    for (CVideoView* v : views) {
        setTileUser(v, QString());
        _tiles_with_video.remove(v);
        _tiles_with_device.remove(v);
        _videos.removeAll(v);
        delete v;
    }
}

// Lets attachRemoteVideo keep one picture per user: it looks at all tiles of the user, not just
// the first.
bool CVideoPage::hasRenderingVideo(const QString& userId)
{
    QMutexLocker lock(&_videos_mutex);
    for (CVideoView* v : _user_tiles.value(userId))
        if (v->isInUse())
            return true;
    return false;
}

// Marks the user's first tile and does nothing if the user has no tile yet. The id is stored even
// when has is false, so the tile still knows which camera it belonged to.
void CVideoPage::setTileDevice(const QString& userId, bool has, const std::string& deviceId)
{
    QMutexLocker lock(&_videos_mutex);
    if (CVideoView* v = firstOf(_user_tiles.value(userId))) {
        v->setHasDevice(has);
        v->setPublishedDeviceId(deviceId);
        noteTileDevice(v);
    }
}

std::string CVideoPage::ownerIdOf(const std::string& deviceId)
{
    return _module ? _module->getOwnerId(deviceId) : std::string();
}

int CVideoPage::cameraCount()
{
    std::vector<Camera> cameras;
    if (_camera_device)
        _camera_device->getCameras(cameras);
    return int(cameras.size());
}

int CVideoPage::userCameraCount(const std::string& userId)
{
    std::vector<Camera> cameras;
    if (_camera_device)
        _camera_device->getUserCameras(userId, cameras);
    return int(cameras.size());
}

// The own stream is not subscribed, as it is rendered locally after publishing. An empty id or a
// missing module ends the call without effect.
void CVideoPage::subscribeVideo(const std::string& deviceId)
{
    if (!_module || deviceId.empty())
        return;
    const std::string owner = _module->getOwnerId(deviceId);
    if (_module->isSelf(owner))
        return;
    // A subscription sets the stream's level: asking again for the centre's stream
    // (a sweep while its tile is off the strip's page) must not lower it.
    _module->subscribe(deviceId, streamLevelOf(fromEngine(owner)));
}

// Only the user in the centre view counts as the centre user, and an empty id does not, even if
// the centre is empty as well. The rule then picks one of the three levels by layout and by this
// flag.
int CVideoPage::streamLevelOf(const QString& userId) const
{
    const bool centreUser = !userId.isEmpty() && userId == _center_layout->centerView()->userId();
    return videorules::subscribeLevel(_is_center_layout, centreUser, {_center_level, _gallery_level, _thumbnail_level});
}

void CVideoPage::unsubscribeVideo(const std::string& deviceId)
{
    if (!_module || deviceId.empty() || _module->isSelf(_module->getOwnerId(deviceId)))
        return;
    _module->unsubscribe(deviceId);
}

// An unknown id yields a default-constructed Camera, so the caller has to check the result's id.
Camera CVideoPage::publishedCameraOf(const std::string& deviceId) const
{
    for (const Camera& c : _remote_cameras)
        if (c.id == deviceId)
            return c;
    return Camera();
}

// Once _stopped is set, onSelcetedWnd no longer changes any view and the sweep collects nothing.
// The own user's screen, focus and lecturer marks are withdrawn through the room window.
void CVideoPage::stopVideo()
{
    _stopped = true;
    if (_room_wnd)
        clearRoomMarksOfUser(toEngine(_room_wnd->getSelfUserId()));
}

// ---- joins and leaves ----

void CVideoPage::addUserVideo(const std::string& userId)
{
    // With tiles disabled or an empty id nothing is created and just the sweep is restarted.
    // Otherwise the user gets a tile without video, and a stream arriving later finds this tile
    // through findOrCreateVideo.
    if (_tiles_enabled && !userId.empty()) {
        const QString uid = fromEngine(userId);
        CVideoView* view = findOrCreateVideo(uid, QString());
        view->setHasVideo(false);
        view->setUserName(displayName(uid));
        setTileUser(view, uid);
        // The newest user becomes the default, which retargetFloatViews falls back to when there
        // is neither a focus nor a lock.
        _default_record.userId = userId;
        _default_record.state = 0;
        const QString self = _room_wnd ? _room_wnd->getSelfUserId() : QString();
        _center_layout->strip()->setSelfId(self);
        _float_videos->strip()->setSelfId(self);
        if (_is_float_mode) {
            _float_videos->addVideo(view);
            // The float window appears from the second tile on; removeUserVideos hides it again
            // when one or none is left.
            if (userTileCount() > 1) {
                _float_videos->show();
                _float_videos->activateWindow();
            }
        } else {
            _current_layout->addVideo(view);
            // The first tile in the strip is selected at once, so the centre is not empty until
            // somebody else joins.
            if (_is_center_layout && _center_layout->strip()->count() == 1)
                _center_layout->strip()->SelcetVideo(uid, 0);
        }
        // While the own screen is shared, a newcomer gets a tile but does not change who is in the
        // centre.
        if (ownScreenShared())
            return;
        // A focus announced before its user's tile existed (the room data come ahead
        // of the participants when a room is entered) is applied now.
        if (_focus_record.userId == userId && _screen_record.isEmpty())
            setFocusVideo(_focus_record.deviceId, _focus_record.userId, _focus_record.userName);
        // The lecturer does not count as a fixed centre, so with two users the strip first picks
        // the other one. The lecturer selection is then made again, because that pick may have
        // replaced it.
        if (hasNoFixedCenter() && (_is_float_mode || _is_center_layout)) {
            (_is_float_mode ? _float_videos->strip() : _center_layout->strip())->selectOtherOfTwo();
            if (!_lecturer_record.isEmpty())
                setLecturerVideo(_lecturer_record.deviceId, _lecturer_record.userId, _lecturer_record.userName);
        }
        updateCenterButton();
    }
    restartSubscriptionTimer();
}

// Asks the room window to withdraw the marks and leaves the page's records alone. The records are
// still needed here to tell which marks belong to the user, so clearRecordsOfUser has to run
// afterwards.
void CVideoPage::clearRoomMarksOfUser(const std::string& userId)
{
    if (!_room_wnd)
        return;
    if (!_screen_record.isEmpty() && _screen_record.userId == userId)
        _room_wnd->clearScreenSharing();
    if (!_focus_record.isEmpty() && _focus_record.userId == userId)
        _room_wnd->cancelFocusVideo();
    if (!_lecturer_record.isEmpty() && _lecturer_record.userId == userId)
        _room_wnd->cancelLecturer();
}

// Takes the user of the focus, else of the lock, else of the default record. With a focus on A and
// a lock on B the float window shows A. If that user has no tile, the views keep what they show.
void CVideoPage::retargetFloatViews()
{
    const CenterSourceRecord& r = !_focus_record.isEmpty() ? _focus_record
                                  : !_lock_record.isEmpty() ? _lock_record
                                                            : _default_record;
    if (CVideoView* tile = findVideoByUserId(fromEngine(r.userId)))
        showInFloatViews(tile);
}

// The small and the large float view are switched together, so both show the same user;
// updateAudioIcon depends on that when it checks just the small one.
void CVideoPage::showInFloatViews(CVideoView* tile)
{
    for (CVideoView* v : {_float_videos->miniView(), _float_videos->maxView()})
        onSelcetedWnd(v, tile->deviceId(), tile->userId(), tile->userName());
    _float_videos->setSpeakerName(tile->userName());
}

// Runs in a fixed order: room marks, page records, removal from the layout, detaching of renders,
// deletion, and then whatever depends on the number of tiles left. Counting earlier would still
// include the leaving user.
void CVideoPage::removeUserVideos(const std::string& userId)
{
    if (_tiles_enabled) {
        const QString uid = fromEngine(userId);
        clearRoomMarksOfUser(userId);
        clearRecordsOfUser(userId);
        QList<CVideoView*> removed;
        if (_is_float_mode) {
            _float_videos->removeUserVideos(uid, removed);
            if (hasNoFixedCenter())
                _float_videos->strip()->selectOtherOfTwo();
            else
                retargetFloatViews();
        } else {
            _current_layout->removeUserVideos(uid, removed);
            if (_is_center_layout && hasNoFixedCenter()) {
                CVideosBar* strip = _center_layout->strip();
                strip->selectOtherOfTwo();
                // Goes back a page when the shown one is no longer full. With five tiles per page
                // and six in the strip, the sixth alone fills page two; after it leaves, 0 of 5
                // are shown and the strip returns to the first page.
                if (strip->shownCount() < strip->perPage() && strip->first() > 0)
                    strip->LeftPage();
            }
        }
        // Tiles of the user outside every layout (blank spares) go too.
        for (CVideoView* v : _user_tiles.value(uid))
            if (!removed.contains(v))
                removed << v;
        // Each render is detached while its view still exists, because the engine must not draw
        // into a deleted widget. Giving the tile an empty user also takes it out of the user
        // count, which is read below.
        for (CVideoView* v : removed) {
            if (v->isInUse())
                detachView(v);
            v->setHasVideo(false);
            v->setDeviceId(QString());
            setTileUser(v, QString());
            v->setUserName(QString());
        }
        deleteVideos(removed);
        const int left = userTileCount();
        if (_is_float_mode && left <= 1)
            _float_videos->hide();
        // A gallery of fewer than two tiles is given up by asking the room window for its video
        // layout.
        if (left < 2 && !_is_center_layout && _room_wnd)
            _room_wnd->showVideoLayout();
        // With one tile left the centre shows that user directly, without a strip selection.
        // Taking the first index entry is valid because users without tiles have no entry.
        if (left == 1 && _is_center_layout) {
            CVideoView* only = _user_tiles.constBegin()->first();
            onSelcetedWnd(_center_layout->centerView(), only->deviceId(), only->userId(), only->userName());
        }
        updateCenterButton();
    }
    restartSubscriptionTimer();
}

// ---- cameras of others ----

void CVideoPage::slot_onPublishCameraNotify(const Camera& camera)
{
    // This slot uses _room_wnd and _module without further tests, so the check has to come first.
    // The own camera is just reported to the room window; a remote one is remembered and
    // subscribed, and its picture is attached when the result reaches slot_onSubscribeResult.
    if (!checkWorking("CVideoPage::slot_onPublishCameraNotify"))
        return;
    _room_wnd->onUserCameraStatus(camera.id, true);
    const std::string owner = _module->getOwnerId(camera.id);
    if (_module->isSelf(owner))
        return;
    {
        QMutexLocker lock(&_cameras_mutex);
        _remote_cameras.push_back(camera);
    }
    // The level given here is provisional: attachRemoteVideo sets the one that fits the layout
    // once the render is attached.
    _module->subscribe(camera.id, 1);
}

void CVideoPage::slot_onSubscribeResult(Result result, const kovi::DeviceId& id)
{
    // A failed subscription changes nothing. On success the tile is marked as having a camera
    // before the picture is attached, so the mark is there even when remote video is switched off
    // and the stream is given back at once.
    if (!checkWorking("CVideoPage::slot_onSubscribeResult"))
        return;
    if (result != 0)
        return;
    const QString owner = fromEngine(_module->getOwnerId(id));
    setTileDevice(owner, true, id);
    if (_sub_remote || isSelfUser(owner))
        attachRemoteVideo(id);
    else
        unsubscribeVideo(id);
    _room_wnd->onUserCameraPublish(id, true);
}

// Serves remote streams and, despite its name, the own camera after publishing. It finds or
// creates the tile, attaches the render, hands the tile to the active presentation, sets the
// stream level and also fills a centre or float view that was waiting for this user's picture.
void CVideoPage::attachRemoteVideo(const std::string& deviceId)
{
    const QString userId = fromEngine(_module->getOwnerId(deviceId));
    // A user who already has a picture keeps it, so a repeated subscription result neither creates
    // a second tile nor attaches a render twice.
    if (userId.isEmpty() || hasRenderingVideo(userId))
        return;
    const QString name = displayName(userId);
    const QString did = fromEngine(deviceId);
    CVideoView* tile = findOrCreateVideo(userId, did);
    // Zero means success. On any other result the tile remains a name tile and just the mix record
    // call at the end is made.
    if (_module->attachRender(deviceId, tile->renderView()) == 0) {
        tile->setHasVideo(true);
        tile->setDeviceId(did);
        setTileUser(tile, userId);
        tile->setUserName(name);
        tile->setHasDevice(true);
        tile->setPublishedDeviceId(deviceId);
        noteTileDevice(tile);
        if (_is_float_mode) {
            _float_videos->addVideo(tile);
            // The float views are filled only if they already show this user without a picture;
            // views on another user are left alone.
            for (CVideoView* v : {_float_videos->miniView(), _float_videos->maxView()}) {
                if (v->deviceId().isEmpty() && v->userId() == userId) {
                    _module->attachRender(deviceId, v->renderView());
                    v->setDeviceId(did);
                    v->setHasVideo(true);
                }
            }
            _module->setStreamLevel(deviceId, _thumbnail_level);
        } else {
            _current_layout->addVideo(tile);
            if (_is_center_layout) {
                _module->setStreamLevel(deviceId, streamLevelOf(userId));
            } else {
                _module->setStreamLevel(deviceId, _gallery_level);
                AdjustItemIndex(tile);
            }
        }
        if (_is_center_layout && !_is_float_mode) {
            AdjustItemIndex(tile);
            // During an own screen share the centre is not touched: the stream goes into the mix
            // record and the method ends here.
            if (ownScreenShared()) {
                _room_wnd->attachToMixRecord(deviceId);
                return;
            }
            CVideoView* center = _center_layout->centerView();
            // The centre is already on this user but has just the name. The same stream gets a
            // second render there, and its level rises from what the tile needs to the centre
            // level.
            if (center->deviceId().isEmpty() && center->userId() == userId) {
                _module->attachRender(deviceId, center->renderView());
                _module->setStreamLevel(deviceId, _center_level);
                center->setDeviceId(did);
                center->setHasVideo(true);
                _default_record.userId = toEngine(userId);
                _default_record.state = 0;
            }
        }
    }
    _room_wnd->attachToMixRecord(deviceId);
}

// The camera leaves _remote_cameras before the unsubscription is requested. When that result
// arrives, slot_onUnsubscribeResult no longer finds the camera and can tell a closed camera from a
// stream that was merely given up.
void CVideoPage::slot_onUnpublishCameraNotify(const Camera& camera)
{
    if (!checkWorking("CVideoPage::slot_onUnpublishCameraNotify"))
        return;
    _room_wnd->onUserCameraStatus(camera.id, false);
    const std::string owner = _module->getOwnerId(camera.id);
    if (!_module->isSelf(owner)) {
        setTileDevice(fromEngine(owner), false, camera.id);
        {
            QMutexLocker lock(&_cameras_mutex);
            _remote_cameras.remove_if([&](const Camera& c) { return c.id == camera.id; });
        }
        _module->unsubscribe(camera.id);
        detachRemoteVideo(camera.id);
        _room_wnd->onUserCameraPublish(camera.id, false);
    }
    const std::string current = _camera_device ? _camera_device->getCurrentCamera().id : std::string();
    qDebug() << "defaultCamera.id" << fromEngine(current) << "unpublished camera id:" << fromEngine(camera.id) << "last published camera"
             << fromEngine(_published_camera.id);
    // The remembered own camera is forgotten once it is unpublished, so later code does not select
    // or compare with it.
    if (_published_camera.id == camera.id)
        _published_camera.id.clear();
}

// Also follows an unsubscription made by the sweep, where the user's camera is still on. The room
// window hears that the camera is gone only if the id is no longer in _remote_cameras.
void CVideoPage::slot_onUnsubscribeResult(Result result, const kovi::DeviceId& id)
{
    if (!checkWorking("CVideoPage::slot_onUnsubscribeResult"))
        return;
    if (result != 0)
        return;
    detachRemoteVideo(id);
    bool stillPublished = false;
    {
        QMutexLocker lock(&_cameras_mutex);
        for (const Camera& c : _remote_cameras)
            stillPublished = stillPublished || c.id == id;
    }
    if (!stillPublished)
        _room_wnd->onUserCameraPublish(id, false);
}

// Takes a stream out of the active presentation and out of the centre or float views. Either the
// layout hands back a surplus tile of the user, which is blanked, or the tile that showed the
// stream stays as a name tile.
void CVideoPage::detachRemoteVideo(const std::string& deviceId)
{
    const QString userId = fromEngine(_module->getOwnerId(deviceId));
    const QString did = fromEngine(deviceId);
    CVideoView* spare = nullptr;
    if (!userId.isEmpty())
        spare = _is_float_mode ? _float_videos->removeVideoByDuplicateId(did, userId)
                               : _current_layout->removeVideoByDuplicateId(did, userId);
    else
        spare = _is_float_mode ? _float_videos->removeVideo(did) : _current_layout->removeVideo(did);
    // These views hold renders of their own beside the tile's, so each one showing the device has
    // to be detached separately.
    QList<CVideoView*> views;
    if (_is_float_mode)
        views << _float_videos->miniView() << _float_videos->maxView();
    if (_is_center_layout)
        views << _center_layout->centerView();
    for (CVideoView* v : views) {
        if (v->deviceId() == did) {
            detachView(v);
            v->setDeviceId(QString());
            v->setHasVideo(false);
        }
    }
    // A spare loses its user as well, so blankFree and the sweep pass over it and it no longer
    // counts as a user tile.
    if (spare) {
        detachView(spare);
        spare->setHasVideo(false);
        spare->setDeviceId(QString());
        setTileUser(spare, QString());
        spare->setUserName(QString());
    } else {
        CVideoView* tile = nullptr;
        for (CVideoView* v : _videos) {
            if (v->deviceId() == did) {
                tile = v;
                break;
            }
        }
        if (tile) {
            detachView(tile);
            tile->setHasVideo(false);
            tile->setDeviceId(QString());
            AdjustItemIndex(tile);
            // A name tile sorts behind the tiles with video in the strip.
            if (_is_center_layout && !_is_float_mode)
                _center_layout->strip()->addVideo(tile);
            // The tile's own render has just been detached, so this path ends without the
            // device-wide detach at the bottom, which serves the cases with a spare or without any
            // tile.
            _room_wnd->detachFromMixRecord(deviceId);
            return;
        }
    }
    _room_wnd->detachFromMixRecord(deviceId);
    _module->detachRenders(deviceId);
}

// Keeps the own tile at position 0, tiles with a camera next and name tiles behind, by a single
// swap. In self, A with camera, B without, C with camera, the target for C is 1 plus one other
// camera, so it swaps with B and stands at 2. A tile whose picture and camera flag disagree is in
// transition and is not moved.
void CVideoPage::AdjustItemIndex(CVideoView* view)
{
    if (!view || view->isInUse() != view->hasDevice())
        return;
    CVideoView* other = nullptr;
    {
        QMutexLocker lock(&_videos_mutex);
        qDebug() << "CVideoPage::AdjustItemIndex"
                 << "start";
        const int from = _videos.indexOf(view);
        int target = 0;
        if (!view->isSelf()) {
            target = 1;
            // Counting starts at 1 because position 0 belongs to the own user and must not push
            // the target further back.
            for (int i = 1; i < _videos.size(); ++i)
                if (_videos[i] != view && _videos[i]->hasDevice())
                    ++target;
        }
        if (from >= 0 && from != target) {
            // A tile with a camera is not moved towards the end; only a tile without one may go
            // back. If self, A, B, C have B and C with cameras and A has just lost its own, the
            // target for A is 3 and it swaps with C.
            const bool cameraAhead = view->hasDevice() && from < target;
            // The target can equal the list size, for example 3 when a foreign tile stands at
            // position 0 and both others have cameras. That is past the end, so nothing is
            // swapped.
            if (!cameraAhead && target < _videos.size()) {
                other = _videos[target];
                _videos.swapItemsAt(from, target);
            }
        }
        qDebug() << "CVideoPage::AdjustItemIndex"
                 << "end";
    }
    // The gallery mirrors the page order and repeats the swap. This happens after the lock is
    // released, and not in the speaker layout or float mode, whose strips keep their own order.
    if (other && !_is_center_layout && !_is_float_mode)
        _gallery_layout->swapVideos(view, other);
}

// ---- the own camera ----

bool CVideoPage::openLocaCamera(bool isOn)
{
    // Returns true only when the engine call itself gives a non-zero result. The refusals by
    // control mode or by a camera ban return false after informing the user, the same value as
    // success.
    if (!_room_wnd)
        return false;
    if (_room_wnd->isControlMode() && !_room_wnd->isHost()) {
        _room_wnd->showTips(get_string_var(QStringLiteral("orv3.meeting.tip.control_mode_lack_right")), 3000);
        // The button may already show the wanted state, so it is set back to the opposite of the
        // request.
        _room_wnd->updateCameraState(!isOn);
        return false;
    }
    if (_room_wnd->isCamerasForbidden() && !_room_wnd->isHost()) {
        qDebug() << "is mute ";
        // Under the ban the own camera is unpublished whichever way the button was pressed; the
        // tip is shown only for an attempt to switch it on.
        if (_module)
            _module->unpublishLocalCamera();
        _room_wnd->updateCameraState(false);
        if (isOn)
            _room_wnd->showTips(QString::fromUtf8("主持人开启了禁用视频"), 3000);
        return false;
    }
    if (!_module)
        return false;
    const std::string current = _camera_device ? _camera_device->getCurrentCamera().id : std::string();
    // The capture format is written to the settings before publishing, so the choice is in place
    // when the camera is opened.
    if (isOn) {
        const CAppSettings::CaptureFormat f = CAppSettings::instance()->getCaptureFormat();
        CameraCapability wanted;
        wanted.width = uint32(f.width);
        wanted.height = uint32(f.height);
        wanted.fps = f.fps;
        wanted.reserved = f.fourth;
        SetCapOption(current, wanted);
    } else if (_camera_device && !_published_camera.id.empty()) {
        // On closing, the camera that is really published may differ from the selected one. In
        // that case the engine is asked for the published id and the menu is rebuilt before the
        // unpublish call.
        const Camera published = _camera_device->getCamera(_published_camera.id);
        if (!published.id.empty() && (published.status == 2 || published.status == 3) && published.id != current) {
            qDebug() << "close wrong camera"
                     << "published camera:" << fromEngine(published.id) << "default camera:" << fromEngine(current);
            _module->getPublishedCameraId(current, _published_camera);
            refreshVideoSetMenu(_published_camera, true);
            qDebug() << "changed default camera" << fromEngine(_camera_device->getCurrentCamera().id);
        }
    }
    const Result r = isOn ? _module->publishLocalCamera() : _module->unpublishLocalCamera();
    _room_wnd->showDeviceError(r, 1);
    return r != 0;
}

// On success the own camera takes the same way into the tiles as a remote stream. Afterwards the
// published camera is compared with the selected one, and if they differ the device menu is
// rebuilt.
void CVideoPage::slot_onPublishLocalResult(Result result, const kovi::DeviceId& id)
{
    if (!checkWorking("CVideoPage::slot_onPublishLocalResult"))
        return;
    if (result == 0) {
        _room_wnd->updateCameraState(true);
        attachRemoteVideo(id);
    }
    setTileDevice(fromEngine(_module->getOwnerId(id)), true, id);
    _room_wnd->showDeviceError(result, 1);
    if (!_camera_device)
        return;
    _published_camera = _camera_device->getCamera(id);
    const Camera current = _camera_device->getCurrentCamera();
    if (current.id != _published_camera.id) {
        qDebug() << "defaultCamera.id" << fromEngine(current.id) << "published camera id:" << fromEngine(_published_camera.id);
        _module->getPublishedCameraId(id, _published_camera);
        refreshVideoSetMenu(_published_camera, true);
    }
}

void CVideoPage::slot_onUnpublishLocalResult(Result result, const kovi::DeviceId& id)
{
    if (!checkWorking("CVideoPage::slot_onUnpublishLocalResult"))
        return;
    if (result != 0)
        return;
    detachRemoteVideo(id);
    _room_wnd->updateCameraState(false);
    if (_camera_device && _camera_device->getCurrentCamera().id != id) {
        Camera copy = _camera_device->getCurrentCamera();
        _module->getPublishedCameraId(id, copy);
        _published_camera = _camera_device->getCamera(copy.id);
    }
}

void CVideoPage::slot_onCameraStatusNotify(CameraStatus status, const kovi::DeviceId& fromId)
{
    if (!checkWorking("CVideoPage::slot_onCameraStatusNotify"))
        return;
    std::vector<Camera> cameras;
    if (_camera_device)
        _camera_device->getCameras(cameras);
    // Local means listed by the camera device or owned by the own user according to the module.
    // The second test covers an id that the device list does not contain.
    const bool local = std::any_of(cameras.begin(), cameras.end(), [&](const Camera& c) { return c.id == fromId; }) ||
                       (_module && _module->isSelf(_module->getOwnerId(fromId)));
    // The own camera button follows the own cameras only.
    if (!local)
        return;
    _room_wnd->updateCameraState(status == CameraStatusRunning);
    if (status != CameraStatusRunning)
        return;
    const CAppSettings* s = CAppSettings::instance();
    const int max = s->maxVideoBitrate();
    const int min = s->minVideoBitrate();
    // The settings are used only if both are positive and max is above min; they are multiplied by
    // 1000. With min 300 and max 900 the call gets 300000 and 900000, while 600 and 600 fall back
    // to 500000 and 800000.
    if (max > 0 && min > 0 && max > min)
        _module->setVideoBitrate(fromId, min * 1000, max * 1000);
    else
        _module->setVideoBitrate(fromId, 500000, 800000);
}

void CVideoPage::slot_onCameraDataNotify(int, const kovi::String&, const kovi::DeviceId&) {}

void CVideoPage::slot_onCameraPlugin(const Camera& item)
{
    qDebug() << "onCameraPlugin = " << fromEngine(item.id);
    // When a device is plugged in, the camera being published is selected again, so the selection
    // stays with the one in use.
    if (_camera_device && !_published_camera.id.empty())
        _camera_device->selectCamera(_published_camera.id);
    refreshVideoSetMenu(item, true);
}

void CVideoPage::slot_onCameraPlugout(const Camera& item)
{
    qDebug() << "onCameraPlugout = " << fromEngine(item.id);
    refreshVideoSetMenu(item, false);
}

// The status is updated only when the query returns 0; after a failed query the empty list would
// look as if there were no camera.
void CVideoPage::updateCameraButton()
{
    if (!_camera_device || !_room_wnd)
        return;
    std::vector<Camera> cameras;
    if (_camera_device->getCameras(cameras) == 0)
        _room_wnd->updateLocalVideoStatus(!cameras.empty());
}

// Neither argument is used: the menu is filled from the device's present list, whatever was
// plugged in or out. Before the menu has been opened the cast gives null and just the camera
// button is updated.
void CVideoPage::refreshVideoSetMenu(const Camera&, bool)
{
    updateCameraButton();
    auto* menu = qobject_cast<CVideoSetMenu*>(_camera_menu);
    if (!menu || !_camera_device)
        return;
    std::vector<Camera> cameras;
    _camera_device->getCameras(cameras);
    menu->setCameras(cameras, _camera_device->getCurrentCamera().id, _published_camera.id);
}

void CVideoPage::showVideoSetMenu(QMenu* menu, QWidget* anchor)
{
    if (!menu)
        return;
    _camera_menu = menu;
    // The menu is filled before its position is computed, since the size hint used for that
    // depends on the entries.
    refreshVideoSetMenu(Camera(), true);
    connect(menu, SIGNAL(switchCamera(kovi::DeviceId&)), this, SLOT(switchCamera(kovi::DeviceId&)));
    // Places the menu above the anchor with a gap of 10: for a hinted height of 200 its top edge
    // lies 210 above the anchor's.
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, -menu->minimumSizeHint().height() - 10)) : QPoint();
    // exec blocks until the menu closes. The connection exists just for that time, so reopening
    // the same menu does not stack connections and switch the camera several times.
    menu->exec(at);
    disconnect(menu, SIGNAL(switchCamera(kovi::DeviceId&)), this, SLOT(switchCamera(kovi::DeviceId&)));
}

void CVideoPage::switchCamera(kovi::DeviceId& id)
{
    if (!_camera_device || !_module)
        return;
    const Camera current = _camera_device->getCurrentCamera();
    // A target camera that is busy or open is refused with an error and the present selection
    // stays.
    if (_module->isCameraBusy(id) || _module->isCameraOpen(id)) {
        if (_room_wnd)
            _room_wnd->showDeviceError(1020, 1);
        return;
    }
    if (id != current.id) {
        // The running camera is closed before the other one is selected. The new camera is not
        // opened here.
        if (_module->isCameraBusy(current.id) || _module->isCameraOpen(current.id))
            openLocaCamera(false);
        _camera_device->selectCamera(id);
    }
}

int CVideoPage::openUserVideo(const std::string& userId, bool on)
{
    if (!_module || !_camera_device)
        return 1015;
    if (_module->isSelf(userId)) {
        openLocaCamera(on);
        return 0;
    }
    // Switching off is requested for each of the user's cameras. Switching on is requested for
    // those of kind 1 or, if there is none, for the first in the list. The return value is the
    // same in both cases and does not tell whether a request was sent.
    std::vector<Camera> cameras;
    _camera_device->getUserCameras(userId, cameras);
    if (!on) {
        for (const Camera& c : cameras)
            _module->remoteCloseCamera(c);
    } else {
        bool any = false;
        for (const Camera& c : cameras) {
            if (c.kind == 1) {
                _module->remoteOpenCamera(c);
                any = true;
            }
        }
        if (!any && !cameras.empty())
            _module->remoteOpenCamera(cameras.front());
    }
    return 1004;
}

void CVideoPage::applyDefaultCaptureFormat(int width, int height, int fps, int fourth)
{
    if (!_camera_device)
        return;
    CameraCapability wanted;
    wanted.width = uint32(width);
    wanted.height = uint32(height);
    wanted.fps = fps;
    wanted.reserved = fourth;
    SetCapOption(_camera_device->getCurrentCamera().id, wanted);
}

// Picks a supported mode close to the request and writes it to the settings; the camera device
// itself is not changed here. The choice is remembered per device id, so later calls for that
// device apply the remembered mode without asking the device again. A zero width or height, an
// empty id or a missing device ends the call.
void CVideoPage::SetCapOption(const std::string& deviceId, CameraCapability wanted)
{
    qDebug() << "SetCapOption DeviceId = " << fromEngine(deviceId) << ",CameraCapability= " << wanted.width << ","
             << wanted.height << "," << wanted.fps;
    if (wanted.width == 0 || wanted.height == 0 || !_camera_device || deviceId.empty())
        return;
    const auto apply = [](const CameraCapability& c, const char* tag) {
        CAppSettings::instance()->setVideoCaptureParams(int(c.width), int(c.height), c.fps, c.reserved);
        qDebug() << tag << c.width << "," << c.height << "," << c.fps;
    };
    auto cached = _cap_cache.find(deviceId);
    if (cached != _cap_cache.end()) {
        apply(cached->second, "set option1 =");
        return;
    }
    std::vector<CameraCapability> modes;
    _camera_device->getCapabilities(deviceId, modes);
    // An empty list is not remembered, so the next call asks the device again.
    if (modes.empty()) {
        qDebug() << "caps size ==0";
        return;
    }
    bool found = false;
    const CameraCapability chosen = videorules::chooseCaptureFormat(modes, wanted, &found);
    // Whether the rule found a match affects just the log text; the chosen mode is applied and
    // remembered in either case.
    apply(chosen, found ? "set option2 =" : "set option4 =");
    _cap_cache[deviceId] = chosen;
    qDebug() << "SetCapOption e";
}

// ---- engine listener ----

void CVideoPage::onCameraStatusNotify(CameraStatus status, const kovi::DeviceId& fromId)
{
    // The listener methods do nothing but emit. They may run in an engine thread, so work on tiles
    // or widgets belongs in the slots, which Qt runs in the page's thread.
    emit sig_onCameraStatusNotify(status, fromId);
}

void CVideoPage::onCameraDataNotify(int level, const kovi::String& description, const kovi::DeviceId& fromId)
{
    emit sig_onCameraDataNotify(level, description, fromId);
}

void CVideoPage::onPublishCameraNotify(const Camera& camera)
{
    emit sig_onPublishCameraNotify(camera);
}

void CVideoPage::onUnpublishCameraNotify(const Camera& camera)
{
    emit sig_onUnpublishCameraNotify(camera);
}

void CVideoPage::onSubscribeResult(Result result, const kovi::DeviceId& fromId)
{
    emit sig_onSubscribeResult(result, fromId);
}

void CVideoPage::onUnsubscribeResult(Result result, const kovi::DeviceId& fromId)
{
    emit sig_onUnsubscribeResult(result, fromId);
}

void CVideoPage::onPublishLocalResult(Result result, const kovi::DeviceId& fromId)
{
    emit sig_onPublishLocalResult(result, fromId);
}

void CVideoPage::onUnpublishLocalResult(Result result, const kovi::DeviceId& fromId)
{
    emit sig_onUnpublishLocalResult(result, fromId);
}

void CVideoPage::onCameraPlugin(const Camera& item)
{
    emit sig_onCameraPlugin(item);
}

void CVideoPage::onCameraPlugout(const Camera& item)
{
    emit sig_onCameraPlugout(item);
}

// ---- small slots ----

void CVideoPage::videoCenterVClick(CVideoView*)
{
    // Clicks on the centre view and on every tile made by findOrCreateVideo end here, so the
    // signal does not tell which one was clicked.
    emit videoPageActived();
}

void CVideoPage::videoCenterDoubleClick(CVideoView*)
{
    emit videoPageDoubleClick();
}

void CVideoPage::videoRightClick(CVideoView* view)
{
    emit sigvideoRightClickded(view);
}

void CVideoPage::slot_status_selected_videopage(CVideoView* view)
{
    if (_room_wnd)
        _room_wnd->slot_staus_selected(view);
}

void CVideoPage::slot_pre_page()
{
    _current_layout->prevPage();
}

void CVideoPage::slot_next_page()
{
    _current_layout->nextPage();
}

// Arrow changes from the gallery are ignored while the speaker layout is shown; switchVideoLayout
// has turned the room window's page buttons off for it.
void CVideoPage::onPageArrows(bool left, bool right)
{
    if (!_room_wnd || _is_center_layout)
        return;
    _room_wnd->setPageButtons(left, right);
    _room_wnd->updatePageButtons();
}

void CVideoPage::slot_timer(int kind)
{
    // Kind 0 pauses the sweep, and kind 1 starts it again with an immediate run. Other kinds have
    // no effect.
    if (kind == 0)
        _sub_timer->stop();
    else if (kind == 1)
        restartSubscriptionTimer();
}

void CVideoPage::slot_floatWndClose()
{
    if (!checkWorking("CVideoPage::slot_floatWndClose"))
        return;
    // Closing the floating window leaves float mode; the meeting goes on.
    setFloatMode(false, 0);
}

void CVideoPage::mouseDoubleClickEvent(QMouseEvent* event)
{
    // In the speaker layout the centre and screen views report their double clicks themselves, so
    // the page emits here just for the gallery.
    if (!_is_center_layout)
        emit videoPageDoubleClick();
    QWidget::mouseDoubleClickEvent(event);
}

// ---- centre records ----

bool CVideoPage::hasNoFixedCenter(std::string* userId) const
{
    // Screen share, focus and lock fix the centre; a lecturer does not, so the default choice may
    // still override it. The out parameter is written only when the result is false, and then
    // comes from the focus or else the lock, not from the screen share.
    if (_screen_record.isEmpty() && _focus_record.isEmpty() && _lock_record.isEmpty())
        return true;
    if (userId)
        *userId = !_focus_record.isEmpty() ? _focus_record.userId : _lock_record.userId;
    return false;
}

// Chooses who fills the centre when nothing is fixed, and reports the number of user tiles. A
// single tile wins even if it is the own one. Otherwise it is the first other user with video,
// else the last other user: for self, A, B without video the result is B, and once A shows video
// it is A.
std::string CVideoPage::defaultCenterCandidate(int& count)
{
    QMutexLocker lock(&_videos_mutex);
    count = _user_tile_count;
    if (count == 0)
        return std::string();
    if (count == 1)
        return toEngine(_user_tiles.constBegin().key());
    const QString self = _room_wnd ? _room_wnd->getSelfUserId() : QString();
    // The first other user who shows video: the walk from the front is needed only
    // when somebody else shows video at all (tiles with video stand in front).
    const bool otherWithVideo = std::any_of(_tiles_with_video.cbegin(), _tiles_with_video.cend(),
                                            [&](const CVideoView* v) { return v->userId() != self; });
    if (otherWithVideo) {
        for (CVideoView* v : _videos)
            if (!v->userId().isEmpty() && v->userId() != self && _tiles_with_video.contains(v))
                return toEngine(v->userId());
    }
    // Else the last other user in tile order.
    for (int i = _videos.size() - 1; i >= 0; --i) {
        const QString uid = _videos.at(i)->userId();
        if (!uid.isEmpty() && uid != self)
            return toEngine(uid);
    }
    // Reached when all the tiles belong to the own user; callers treat the empty id as no
    // candidate.
    return std::string();
}

// The array order is the precedence: screen 4, focus 3, lock 2, lecturer 1. A lock on A together
// with a lecturer B gives A and 2. With no record set, the default candidate is returned with
// state 0 and also stored in _default_record.
void CVideoPage::currentCenterUser(std::string& userId, int& state)
{
    for (const CenterSourceRecord* r : {&_screen_record, &_focus_record, &_lock_record, &_lecturer_record}) {
        if (!r->isEmpty()) {
            userId = r->userId;
            state = r == &_screen_record ? 4 : r == &_focus_record ? 3 : r == &_lock_record ? 2 : 1;
            return;
        }
    }
    int count = 0;
    userId = defaultCenterCandidate(count);
    _default_record.userId = userId;
    state = 0;
}

void CVideoPage::selectCenterUser(CVideosBar* strip)
{
    std::string user;
    int state = 0;
    currentCenterUser(user, state);
    strip->SelcetVideo(fromEngine(user), state);
}

void CVideoPage::chooseDefaultCenter()
{
    int count = 0;
    const std::string candidate = defaultCenterCandidate(count);
    // With fewer than three tiles even a lecturer gives way to the default candidate, so two
    // people see each other. From three tiles on the lecturer is selected.
    if (!_lecturer_record.isEmpty()) {
        if (count < 3)
            setDefaultVideo("", candidate, "");
        else
            setLecturerVideo("", _lecturer_record.userId, "");
    } else if (!candidate.empty()) {
        setDefaultVideo("", candidate, "");
    }
}

namespace {

// The strips of the float window (in float mode) and of the speaker layout select
// the user; the later one's tile is the result.
CVideoView* selectInStrips(bool floatMode, bool centerLayout, CFloatVideos* floating, CVideoOneCenterLayout* center,
                           const QString& userId, int state)
{
    // Stays null in the gallery without float mode, where neither strip is in use; setLockVideo
    // and setLecturerVideo then look for the tile in the gallery.
    CVideoView* tile = nullptr;
    if (floatMode)
        tile = floating->strip()->SelcetVideo(userId, state);
    if (centerLayout)
        tile = center->strip()->SelcetVideo(userId, state);
    return tile;
}

}  // namespace

// The record is stored before the strips select, because videoShowinCenter reads the shared device
// from _screen_record for state 4.
CVideoView* CVideoPage::setScreenRecord(const std::string& deviceId, const std::string& userId,
                                        const std::string& userName)
{
    _screen_record = CenterSourceRecord{deviceId, userId, userName, 4};
    return selectInStrips(_is_float_mode, _is_center_layout, _float_videos, _center_layout, fromEngine(userId), 4);
}

// A focus that arrives during a screen share is stored but not shown, and null is returned;
// clearScreenRecord applies it when the share ends.
CVideoView* CVideoPage::setFocusVideo(const std::string& deviceId, const std::string& userId,
                                      const std::string& userName)
{
    _focus_record = CenterSourceRecord{deviceId, userId, userName, 3};
    if (!_screen_record.isEmpty())
        return nullptr;
    return selectInStrips(_is_float_mode, _is_center_layout, _float_videos, _center_layout, fromEngine(userId), 3);
}

CVideoView* CVideoPage::setLockVideo(const std::string& deviceId, const std::string& userId,
                                     const std::string& userName)
{
    _lock_record = CenterSourceRecord{deviceId, userId, userName, 2};
    CVideoView* tile = selectInStrips(_is_float_mode, _is_center_layout, _float_videos, _center_layout, fromEngine(userId), 2);
    // In the gallery the selection there supplies the result, replacing the one from the strips.
    if (!_is_center_layout)
        tile = _gallery_layout->selectUserVideo(fromEngine(userId), 2);
    return tile;
}

// An empty user is ignored and leaves the former record in place; clearLecturerVideo is the way to
// remove it. In the gallery the user's tile is marked with state 1 directly, as no strip is shown.
CVideoView* CVideoPage::setLecturerVideo(const std::string& deviceId, const std::string& userId,
                                         const std::string& userName)
{
    if (userId.empty())
        return nullptr;
    _lecturer_record = CenterSourceRecord{deviceId, userId, userName, 1};
    CVideoView* tile = selectInStrips(_is_float_mode, _is_center_layout, _float_videos, _center_layout, fromEngine(userId), 1);
    if (!_is_center_layout) {
        tile = findVideoByUserId(fromEngine(userId));
        if (tile) {
            tile->setSelectState(1);
            _gallery_layout->onVideoSelected(tile);
        }
    }
    return tile;
}

// An empty user is ignored, so an empty candidate leaves the centre as it is. In the gallery
// without float mode just the record changes.
CVideoView* CVideoPage::setDefaultVideo(const std::string& deviceId, const std::string& userId,
                                        const std::string& userName)
{
    if (userId.empty())
        return nullptr;
    _default_record = CenterSourceRecord{deviceId, userId, userName, 0};
    return selectInStrips(_is_float_mode, _is_center_layout, _float_videos, _center_layout, fromEngine(userId), 0);
}

// Needed before a weaker choice can take over: videoShowinCenter drops a non-zero state below the
// current one. After a focus with state 3, a lecturer with state 1 would be refused unless the
// centre was set back to 0 first.
void CVideoPage::resetCenterStates()
{
    if (_is_center_layout) {
        _center_layout->centerView()->setSelectState(0);
        _center_layout->centerView()->setCenterState(0);
    }
}

void CVideoPage::clearFocusVideo()
{
    _focus_record.clear();
    resetCenterStates();
    chooseDefaultCenter();
}

void CVideoPage::clearLockVideo()
{
    _lock_record.clear();
    resetCenterStates();
    chooseDefaultCenter();
}

void CVideoPage::clearLecturerVideo()
{
    if (CVideoView* tile = findVideoByUserId(fromEngine(_lecturer_record.userId))) {
        tile->setSelectState(0);
        tile->setSelected(false);
        tile->update();
    }
    if (_is_float_mode) {
        _float_videos->strip()->RightPage();
        _float_videos->strip()->LeftPage();
    }
    // Cleared last, since the user id in the record is needed above to find the marked tile.
    _lecturer_record.clear();
}

// After a share the stored focus comes back if there is one; otherwise a default centre is chosen.
// The centre state is reset first, because 4 would block the focus state 3.
void CVideoPage::clearScreenRecord()
{
    _screen_record.clear();
    resetCenterStates();
    if (_focus_record.isEmpty())
        chooseDefaultCenter();
    else
        setFocusVideo("", _focus_record.userId, "");
}

// Drops every record naming the user, and chooses a new default only if no screen share, focus or
// lock of somebody else remains.
void CVideoPage::clearRecordsOfUser(const std::string& userId)
{
    for (CenterSourceRecord* r : {&_lecturer_record, &_lock_record, &_focus_record, &_screen_record})
        if (!r->isEmpty() && r->userId == userId)
            r->clear();
    if (hasNoFixedCenter())
        chooseDefaultCenter();
}

std::string CVideoPage::deviceIdOfUser(const std::string& userId) const
{
    // The user's last tile in page order.
    const QList<CVideoView*> tiles = _user_tiles.value(fromEngine(userId));
    CVideoView* last = nullptr;
    int best = -1;
    for (CVideoView* v : tiles) {
        // A single tile needs no search in the page order; position 0 already beats the start
        // value of -1. A user without a tile, or whose tile shows no stream, gives an empty id.
        const int at = tiles.size() == 1 ? 0 : _videos.indexOf(v);
        if (at > best) {
            best = at;
            last = v;
        }
    }
    return last ? toEngine(last->deviceId()) : std::string();
}

// Receives a selected tile with its state and applies it to the float views and the centre view.
// The centre accepts state 0 at any time and other states only if they are not weaker than the
// current one: with a focus at 3, a lock at 2 is dropped, while a share at 4 passes.
void CVideoPage::videoShowinCenter(CVideoView*, CVideoView* view, int st)
{
    if (!_module) {
        qDebug() << "videoShowinCenter no working.";
        return;
    }
    if (!view)
        return;
    const QString did = view->deviceId();
    const QString uid = view->userId();
    const QString name = view->userName();
    if (_is_float_mode && (st == 1 || st == 0)) {
        showInFloatViews(view);
        for (CVideoView* v : {_float_videos->miniView(), _float_videos->maxView()})
            v->setAudioTipVisible(st == 0);
    }
    if (_is_center_layout) {
        CVideoView* center = _center_layout->centerView();
        const int cur = center->getSelectState();
        if (st == 0 || st >= cur) {
            center->setSelectState(st);
            switch (st) {
            case 1:
                center->setCenterState(1);
                // With exactly two tiles a lecturer does not replace the person in the centre. The
                // centre keeps its user, and only the quality and the video flag are brought up to
                // date.
                if (userTileCount() == 2) {
                    if (CVideoView* tile = findVideoByUserId(center->userId())) {
                        if (!tile->deviceId().isEmpty())
                            UpdateCenterVideoQuality(tile->deviceId());
                    }
                    center->setHasVideo(!center->deviceId().isEmpty());
                } else {
                    onSelcetedWnd(center, did, uid, name);
                    UpdateCenterVideoQuality(did);
                }
                break;
            case 3: {
                // The host and the focused user get the full centre state; for others the focus
                // button is shown instead.
                const bool mine = _room_wnd && (_room_wnd->isHost() || isSelfUser(uid));
                if (mine)
                    center->setCenterState(3);
                else
                    center->showSetFocusButton(3);
                onSelcetedWnd(center, did, uid, name);
                UpdateCenterVideoQuality(did);
                break;
            }
            case 2:
                // Written here as well, so a lock selected in a strip without going through
                // setLockVideo is remembered with the tile's present device.
                _lock_record = CenterSourceRecord{toEngine(did), toEngine(uid), toEngine(name), 2};
                if (_room_wnd)
                    _room_wnd->setLockView(view);
                center->setCenterState(2);
                updateCenterButton();
                onSelcetedWnd(center, did, uid, name);
                UpdateCenterVideoQuality(did);
                break;
            case 4:
                center->setCenterState(4);
                // A share is shown in the separate screen view, with the device taken from the
                // record and not from the selected tile, which may carry the same user's camera.
                if (!_screen_record.isEmpty()) {
                    onSelcetedWnd(_center_layout->screenView(), fromEngine(_screen_record.deviceId), fromEngine(_screen_record.userId),
                                  name);
                    _center_layout->showScreenView(true);
                }
                break;
            default:
                center->setCenterState(st);
                onSelcetedWnd(center, did, uid, name);
                UpdateCenterVideoQuality(did);
                break;
            }
        }
    }
    if (_room_wnd)
        _room_wnd->attachToMixRecord(toEngine(did));
}

// Switches one view to another stream: detach the old, attach the new, then set the ids and the
// flag. An empty deviceId leaves the user's name without a picture. The targets are the centre,
// float and screen views, so setUserId is called directly; setTileUser would enter them into the
// index of page tiles. The userName argument is just logged, and the shown name is looked up
// again.
void CVideoPage::onSelcetedWnd(CVideoView* target, const QString& deviceId, const QString& userId,
                               const QString& userName)
{
    qDebug() << "onSelcetedWnd wnd vid=" << deviceId << ",uid=" << userId << ",uname=" << userName;
    if (_stopped) {
        qDebug() << "onSelcetedWnd is stoped";
        return;
    }
    if (!_module) {
        qDebug() << "onSelcetedWnd no working.";
        return;
    }
    if (!target)
        return;
    // A view that already renders this stream gets just its quality refreshed; attaching again
    // would interrupt the picture for nothing.
    if (!deviceId.isEmpty() && target->deviceId() == deviceId && target->isInUse()) {
        UpdateCenterVideoQuality(deviceId);
        qDebug() << "same before.";
        return;
    }
    // The old stream is detached first, so that two streams do not draw into the same render view.
    if (!target->deviceId().isEmpty())
        detachView(target);
    if (deviceId.isEmpty()) {
        target->setHasVideo(false);
    } else {
        _module->attachRender(toEngine(deviceId), target->renderView());
    }
    target->setDeviceId(deviceId);
    target->setUserId(userId);
    target->setUserName(displayName(userId));
    if (!deviceId.isEmpty())
        target->setHasVideo(true);
    target->update();
}

void CVideoPage::updateLecturWnd()
{
    CVideoView* tile = findVideoByUserId(fromEngine(_lecturer_record.userId));
    if (_lecturer_record.isEmpty() || !tile)
        return;
    if (_is_float_mode)
        showInFloatViews(tile);
    // With two tiles the lecturer is not moved into the centre, but the stream shown there still
    // gets the centre level.
    if (userTileCount() == 2) {
        const QString centerDevice = _center_layout->centerView()->deviceId();
        if (!centerDevice.isEmpty())
            UpdateCenterVideoQuality(centerDevice);
    }
    qDebug() << "CVideoPage::updateLecturWnd"
             << "username:" << tile->userName() << ",uid=" << tile->userId();
}

// Up to two tiles there is nothing to choose, so the button is hidden, except in the focus state
// 3. With more tiles it appears only if it has a text.
void CVideoPage::updateCenterButton()
{
    QPushButton* button = _center_layout->centerView()->centerButton();
    if (userTileCount() <= 2) {
        if (!button->isHidden() && _center_layout->centerView()->getSelectState() != 3)
            button->hide();
    } else if (!button->text().isEmpty()) {
        button->show();
    }
}

// Sets the streams of the other tiles to the thumbnail level and then raises the given one,
// provided some tile shows it. An empty id just lowers the tiles. In the plain gallery it does
// nothing, as the levels there come from applyGalleryLevel.
void CVideoPage::UpdateCenterVideoQuality(const QString& deviceId)
{
    qDebug() << "CVideoPage::UpdateCenterVideoQuality"
             << "videoid:" << deviceId;
    if (!_module || (!_is_float_mode && !_is_center_layout))
        return;
    bool shown = false;
    for (CVideoView* v : _videos) {
        if (v->deviceId().isEmpty())
            continue;
        if (v->deviceId() != deviceId)
            _module->setStreamLevel(toEngine(v->deviceId()), _thumbnail_level);
        else
            shown = true;
    }
    if (shown && !deviceId.isEmpty())
        _module->setStreamLevel(toEngine(deviceId), _center_level);
}

// Starts the interval afresh and sweeps at once, so a change in tiles takes effect without waiting
// for the next timeout.
void CVideoPage::restartSubscriptionTimer()
{
    _sub_timer->start(kSweepMs);
    handleTimeout();
}

void CVideoPage::SubAllRemoteVideos(bool bSub)
{
    // With the flag off the sweep gives back the others' streams, and slot_onSubscribeResult
    // returns those whose result comes later. The own picture stays.
    _sub_remote = bSub;
    handleTimeout();
}

// Compares visibility with rendering, collects the ids to subscribe and unsubscribe under the
// lock, and calls the engine after releasing it. The new pictures are attached later by
// slot_onSubscribeResult, so a tile without a picture may be asked for again by the next sweep.
void CVideoPage::handleTimeout()
{
    if (!_module)
        return;
    std::vector<std::string> subscribe, unsubscribe;
    {
        QMutexLocker lock(&_videos_mutex);
        const QString centerUser = _center_layout->centerView()->userId();
        const QString miniUser = _float_videos->miniView()->userId();
        const std::string miniDevice = _float_videos->miniView()->getDeviceId();
        // Only tiles with a camera (or a camera id kept) can be asked for anything,
        // unless the float window's mini view has a stream to keep; with few of them
        // the walk takes just those, in page order.
        QList<CVideoView*> walk;
        // Both ways must lead to the same requests. The short walk is possible because a tile
        // outside _tiles_with_device has nothing to ask for, except in float mode, where the small
        // view's stream is requested through its user's tile.
        if ((_is_float_mode && !miniDevice.empty()) || _tiles_with_device.size() > kShortSweep) {
            walk = _videos;
        } else if (!_tiles_with_device.isEmpty()) {
            std::vector<std::pair<int, CVideoView*>> order;
            // Positions are the first part of each pair, so sorting restores the page order that a
            // set does not keep.
            for (CVideoView* v : _tiles_with_device)
                order.emplace_back(int(_videos.indexOf(v)), v);
            std::sort(order.begin(), order.end());
            for (const auto& o : order)
                walk << o.second;
        }
        for (CVideoView* v : walk) {
            if (_stopped)
                break;
            if (v->userId().isEmpty())
                continue;  // a blank spare
            if (_sub_remote) {
                // The order of the branches matters: the centre user and the small float view's
                // user are matched before the branch that gives up hidden streams, so their
                // streams survive while their tiles are off the visible page.
                if (v->isVisible() && v->hasDevice() && !v->isInUse()) {
                    subscribe.push_back(v->getDeviceId());
                } else if (!v->isVisible() && v->userId() == centerUser && !v->getDeviceId().empty()) {
                    subscribe.push_back(v->getDeviceId());
                } else if (!v->isVisible() && _is_float_mode && v->userId() == miniUser) {
                    if (!miniDevice.empty())
                        subscribe.push_back(miniDevice);
                } else if (!v->isVisible() && !v->isSelected() && v->hasDevice() && v->isInUse()) {
                    // The id of the running stream is stored before it is given up, so the tile
                    // can ask for the same stream when it becomes visible again.
                    v->setPublishedDeviceId(toEngine(v->deviceId()));
                    noteTileDevice(v);
                    unsubscribe.push_back(v->getDeviceId());
                }
            } else if (v->isInUse() && v->hasDevice() && !isSelfUser(v->userId())) {
                // Remote video is switched off: whatever is still rendering is given back, whether
                // visible or not, except the own picture.
                unsubscribe.push_back(v->getDeviceId());
            }
        }
    }
    // The page's lock is not held while the engine is asked.
    for (const std::string& id : subscribe)
        subscribeVideo(id);
    for (const std::string& id : unsubscribe)
        unsubscribeVideo(id);
}

// ---- layouts, float mode, shared screen ----

void CVideoPage::applyGalleryLevel()
{
    if (!_module)
        return;
    QMutexLocker lock(&_videos_mutex);
    for (CVideoView* v : _videos)
        if (!v->deviceId().isEmpty())
            _module->setStreamLevel(toEngine(v->deviceId()), _gallery_level);
}

void CVideoPage::markLecturerTile()
{
    if (_lecturer_record.isEmpty())
        return;
    if (CVideoView* tile = findVideoByUserId(fromEngine(_lecturer_record.userId))) {
        tile->setSelectState(1);
        tile->setSelected(true);
    }
}

// The constructor already connects the strip's selection once. Without UniqueConnection a second
// connect would run videoShowinCenter twice for each selection; the disconnect also removes the
// constructor's connection.
void CVideoPage::connectFloatStrip(bool on)
{
    CVideosBar* strip = _float_videos->strip();
    if (on) {
        connect(strip, SIGNAL(videoSelected(CVideoView*, CVideoView*, int)), this,
                SLOT(videoShowinCenter(CVideoView*, CVideoView*, int)), Qt::UniqueConnection);
        connect(strip, SIGNAL(rightClicked(CVideoView*)), this, SLOT(videoRightClick(CVideoView*)),
                Qt::UniqueConnection);
    } else {
        disconnect(strip, SIGNAL(videoSelected(CVideoView*, CVideoView*, int)), this,
                   SLOT(videoShowinCenter(CVideoView*, CVideoView*, int)));
        disconnect(strip, SIGNAL(rightClicked(CVideoView*)), this, SLOT(videoRightClick(CVideoView*)));
    }
}

// Moves the tiles from one layout to another, or rebuilds the same one if toggle is false. The
// centre user and state are read first, because the layouts are emptied on the way, and are
// selected again at the end.
void CVideoPage::switchVideoLayout(bool floatMode, bool toggle)
{
    std::string centerUser;
    int centerState = 0;
    currentCenterUser(centerUser, centerState);
    CVideoView* remembered = findVideoByUserId(fromEngine(centerUser));

    if (_is_center_layout) {
        // The page's order follows the strip the user saw.
        const QList<CVideoView*> order =
            (floatMode ? _float_videos->strip() : _center_layout->strip())->videoList().toList();
        QMutexLocker lock(&_videos_mutex);
        // Brings the strip's order to the front of _videos by swaps, searching from i on because
        // earlier places are settled. With A, B, C on the page and C, A, B in the strip, C swaps
        // with A giving C, B, A, and then A swaps with B giving C, A, B.
        for (int i = 0; i < order.size() && i < _videos.size(); ++i) {
            const int at = _videos.indexOf(order[i], i);
            if (at > i)
                _videos.swapItemsAt(i, at);
        }
    }
    _current_layout->clearVideos(true);
    // QWidget does not accept a new layout while it has one, so the old one is deleted before
    // setLayout is called below.
    delete layout();
    if (toggle)
        _is_center_layout = !_is_center_layout;

    const QList<CVideoView*> tiles = blankFree();
    if (_is_center_layout) {
        _current_layout = _center_layout;
        _center_layout->initLayout();
        setLayout(_center_layout->layout());
        if (_room_wnd) {
            _room_wnd->setPageButtons(false, false);
            _room_wnd->updatePageButtons();
        }
        if (floatMode) {
            setFloatWindow(true, 0);
            if (!ownScreenShared())
                _center_layout->centerView()->show();
        } else {
            _center_layout->addVideos(tiles);
        }
        if (remembered)
            _center_layout->strip()->SelcetVideo(remembered->userId(), centerState);
        // The gallery's right clicks are connected only while it is shown; the other branch
        // connects them again.
        disconnect(_gallery_layout, SIGNAL(videoRightClick(CVideoView*)), this, SLOT(videoRightClick(CVideoView*)));
    } else {
        // The centre view is not part of the gallery and would otherwise remain visible on top of
        // it.
        _center_layout->centerView()->hide();
        if (_is_float_mode)
            setFloatWindow(false, 0);
        _current_layout = _gallery_layout;
        _gallery_layout->initLayout();
        setLayout(_gallery_layout->layout());
        _gallery_layout->addVideos(tiles);
        applyGalleryLevel();
        if (remembered)
            _gallery_layout->onVideoSelected(remembered, centerState);
        restartSubscriptionTimer();
        connect(_gallery_layout, SIGNAL(videoRightClick(CVideoView*)), this, SLOT(videoRightClick(CVideoView*)),
                Qt::UniqueConnection);
    }
    // With state 1 the selected user is the lecturer and already carries the mark. In other states
    // the lecturer's tile has to be marked separately.
    if (centerState != 1)
        markLecturerTile();
    updateGeometry();
    if (_room_wnd)
        _room_wnd->resetRecordLayout();
}

// Handles just the float window during a layout switch. Unlike setFloatMode it does not move tiles
// back into the page's layout or restart the sweep; switchVideoLayout takes care of the tiles.
void CVideoPage::setFloatWindow(bool on, int screen)
{
    if (on) {
        _is_float_mode = true;
        _float_videos->setScreen(screen);
        _float_videos->addVideos(blankFree());
        connectFloatStrip(true);
        selectCenterUser(_float_videos->strip());
        updateLecturWnd();
        if (userTileCount() > 1)
            _float_videos->show();
    } else {
        _is_float_mode = false;
        _float_videos->hide();
        _float_videos->clearVideos(true);
        connectFloatStrip(false);
    }
}

// The complete change into or out of float mode, including the return of the tiles and a new
// sweep. A repeated request for the present mode does nothing.
void CVideoPage::setFloatMode(bool on, int screen)
{
    if (on == _is_float_mode)
        return;
    if (on) {
        // The tiles are taken from the strip, in the order the user saw, before the layout is
        // cleared; an empty strip, as in the gallery, falls back to the page order.
        QList<CVideoView*> tiles = _center_layout->strip()->videoList().toList();
        if (tiles.isEmpty())
            tiles = blankFree();
        // Set before the strip selects, since selectInStrips and videoShowinCenter serve the float
        // window only in float mode.
        _is_float_mode = true;
        _current_layout->clearVideos(false);
        _float_videos->setScreen(screen);
        _float_videos->addVideos(tiles);
        connectFloatStrip(true);
        applyGalleryLevel();
        updateLecturWnd();
        selectCenterUser(_float_videos->strip());
        if (tiles.size() > 1) {
            _float_videos->show();
            activateWindow();
        }
    } else {
        _is_float_mode = false;
        // Copied before clearVideos empties the strip; the page's layout gets its tiles back from
        // this list.
        const QList<CVideoView*> tiles = _float_videos->strip()->videoList().toList();
        _float_videos->hide();
        _float_videos->clearVideos(true);
        connectFloatStrip(false);
        _current_layout->addVideos(tiles);
        if (_is_center_layout)
            selectCenterUser(_center_layout->strip());
    }
    markLecturerTile();
    restartSubscriptionTimer();
}

// Changes just the window's visibility. The mode and the placing of the tiles stay as they are.
void CVideoPage::showFloatVideos(bool show)
{
    if (show)
        _float_videos->show();
    else
        _float_videos->hide();
}

void CVideoPage::showFloatMode(int, bool on)
{
    setFloatMode(on, _room_wnd ? _room_wnd->getCurrentScreenNum() : 0);
    _center_layout->centerView()->refreshRender();
}

CVideosBar* CVideoPage::floatVideosBar()
{
    return _float_videos->strip();
}

void CVideoPage::addScreenVideo(IMScreen* screen, const std::string& deviceId)
{
    qDebug() << "add render deviceId = " << fromEngine(deviceId);
    if (!screen)
        return;
    const std::string owner = screen->getOwnerId(deviceId);
    const QString name = displayName(fromEngine(owner));
    QString tip = name + get_string_var(QStringLiteral("orv3.meeting.tip.is_sharing_screen"));
    // The shared screen has a view in the speaker layout only, so the gallery is left first and
    // the tip says so.
    if (!_is_center_layout) {
        switchVideoLayout(_room_wnd && _room_wnd->isFullScreen(), true);
        tip += get_string_var(QStringLiteral("orv3.meeting.tip.auto_switch_mode"));
    }
    CVideoView* view = _center_layout->screenView();
    const std::string shown = toEngine(view->deviceId());
    if (!shown.empty() && shown != deviceId) {
        // One share at a time: the one shown so far leaves the view and the mix.
        screen->detachRender(view->renderView());
        if (_room_wnd)
            _room_wnd->detachFromMixRecord(shown);
    }
    qDebug() << "add render 1";
    screen->attachRender(deviceId, view->renderView());
    qDebug() << "add render 2";
    // The view gets its id and flag before setScreenRecord, because that selection can come back
    // to onSelcetedWnd, which should recognise the stream as already shown. The share's render
    // belongs to the screen module, while onSelcetedWnd would attach through the video module.
    view->setDeviceId(fromEngine(deviceId));
    view->setHasVideo(true);
    view->setUserId(fromEngine(owner));
    view->setUserName(name);
    setScreenRecord(deviceId, owner, "");
    _center_layout->showScreenView(true);
    if (_room_wnd) {
        _room_wnd->showTips(tip, 3000);
        _room_wnd->attachToMixRecord(deviceId);
    }
    qDebug() << "add render deviceId end = " << fromEngine(deviceId);
}

void CVideoPage::removeScreenVideo(IMScreen* screen, const std::string& deviceId)
{
    CVideoView* view = _center_layout->screenView();
    if (view->deviceId() != fromEngine(deviceId))
        return;  // another share, or this one already gone: the shown share stays
    // The view keeps the share's render in any layout: it is freed in any layout.
    if (screen)
        screen->detachRender(view->renderView());
    view->setDeviceId(QString());
    if (_is_center_layout) {
        view->hide();
        view->setHasVideo(false);
        _center_layout->showScreenView(false);
        // The centre view is in front again after the share, so its stream is raised back to the
        // centre level.
        UpdateCenterVideoQuality(_center_layout->centerView()->deviceId());
    }
    view->setHasVideo(false);
    // Comes after the view has been freed, as it selects the next centre user, either the stored
    // focus or a default.
    clearScreenRecord();
    if (_room_wnd)
        _room_wnd->detachFromMixRecord(deviceId);
}

void CVideoPage::updateUserName(const QString& userId)
{
    const QString name = displayName(userId);
    for (CVideoView* tile : _user_tiles.value(userId)) {
        tile->setUserName(name);
        tile->update();
    }
    // The centre and float views keep their own copy of the name, so updating the tiles alone
    // would leave the old name there.
    if (_is_center_layout) {
        CVideoView* center = _center_layout->centerView();
        if (center->userId() == userId) {
            center->setUserName(name);
            center->update();
        }
        if (_is_float_mode) {
            for (CVideoView* v : {_float_videos->miniView(), _float_videos->maxView()}) {
                if (v->userId() == userId) {
                    v->setUserName(name);
                    v->update();
                }
            }
        }
    }
}

void CVideoPage::updateAudioIcon(const QString& userId, bool open)
{
    for (CVideoView* tile : _user_tiles.value(userId))
        tile->setAudioTipVisible(!open);
    // Checking the small view is enough for both, as the two float views are switched to the same
    // user together.
    if (_float_videos->miniView()->userId() == userId) {
        _float_videos->miniView()->setAudioTipVisible(!open);
        _float_videos->maxView()->setAudioTipVisible(!open);
    }
}

void CVideoPage::updateStreamStats()
{
    if (!_room_wnd)
        return;
    QMutexLocker lock(&_videos_mutex);
    for (CVideoView* v : _videos) {
        if (!v->isInUse()) {
            v->setStatsVisible(false);
            continue;
        }
        const MediaStats stats = _room_wnd->getStreamStats(toEngine(v->deviceId()));
        // With neither upload nor download there is nothing to report, so the text is hidden
        // instead of showing zeros.
        if (stats.uploadRate == 0 && stats.downloadRate == 0) {
            v->setStatsVisible(false);
            continue;
        }
        const QStringList texts = videorules::streamStatsTexts(stats.uploadRate, stats.downloadRate, stats.fps,
                                                               stats.width, stats.height);
        // value yields an empty string if the rule returned fewer than two texts, where an index
        // would be out of range.
        v->setStreamStats(texts.value(0), texts.value(1));
    }
}

void CVideoPage::hideStreamStats()
{
    QMutexLocker lock(&_videos_mutex);
    for (CVideoView* v : _videos)
        v->setStatsVisible(false);
}
