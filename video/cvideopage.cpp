#include "video/cvideopage.h"

#include "shell/cappsettings.h"
#include "video/cvideoview.h"

using namespace kovi::orv;

CVideoPage::CVideoPage(QWidget* parent, IMVideo* module) : CDetailMod(parent, module)
{
    connect(this, SIGNAL(sig_onCameraStatusNotify(kovi::orv::CameraStatus, const kovi::DeviceId&)), this,
            SLOT(slot_onCameraStatusNotify(kovi::orv::CameraStatus, const kovi::DeviceId&)));
    connect(this, SIGNAL(sig_onPublishCameraNotify(const kovi::orv::Camera&)), this,
            SLOT(slot_onPublishCameraNotify(const kovi::orv::Camera&)));
    connect(this, SIGNAL(sig_onUnpublishCameraNotify(const kovi::orv::Camera&)), this,
            SLOT(slot_onUnpublishCameraNotify(const kovi::orv::Camera&)));
    connect(this, SIGNAL(sig_onPublishLocalResult(Result, const kovi::DeviceId&)), this,
            SLOT(slot_onPublishLocalResult(Result, const kovi::DeviceId&)));
    // Pointer movement over the video goes on to the room window, which keeps its bars up with it.
    setMouseTracking(true);
}

CVideoPage::~CVideoPage()
{
    qDeleteAll(m_videos);
}

void CVideoPage::applyDefaultCaptureFormat(int width, int height, int fps, int fourth)
{
    ICameraDevice* device = _module ? _module->getCameraDevice() : nullptr;
    if (!device || width == 0 || height == 0 || device->getCurrentCamera().id.empty())
        return;
    // Choosing among the camera's own modes comes with the camera handling.
    CAppSettings::instance()->setVideoCaptureParams(width, height, fps, fourth);
}

void CVideoPage::addUserVideo(const std::string& userId)
{
    if (userId.empty() || videoOfUser(userId))
        return;
    auto* view = new CVideoView(this, false);
    QString name;
    if (_room_wnd)
        name = _room_wnd->getDisplayName(QString::fromStdString(userId));
    view->setUserId(QString::fromStdString(userId));
    view->setUserName(name);
    m_videos.append(view);
}

void CVideoPage::removeUserVideos(const std::string& userId)
{
    for (int i = m_videos.size() - 1; i >= 0; --i)
        if (m_videos[i]->userId().toStdString() == userId)
            delete m_videos.takeAt(i);
}

CVideoView* CVideoPage::videoOfUser(const std::string& userId) const
{
    for (CVideoView* v : m_videos)
        if (v->userId().toStdString() == userId)
            return v;
    return nullptr;
}

std::string CVideoPage::ownerIdOf(const std::string& deviceId)
{
    return _module ? _module->getOwnerId(deviceId) : std::string();
}

void CVideoPage::updateAudioIcon(const QString&, bool) {}

void CVideoPage::updateUserName(const QString& userId, const User& user)
{
    if (CVideoView* v = videoOfUser(userId.toUtf8().toStdString()))
        v->setUserName(QString::fromUtf8(user.userName.c_str()));
}

bool CVideoPage::openLocaCamera(bool isOn)
{
    if (!_module || !_room_wnd)
        return false;
    if (isOn && _room_wnd->isControlMode() && !_room_wnd->isHost()) {
        _room_wnd->updateCameraState(false);
        return false;
    }
    const Result r = isOn ? _module->publishLocalCamera() : _module->unpublishLocalCamera();
    if (r != 0) {
        _room_wnd->showDeviceError(r, 1);
        return true;
    }
    return false;
}

void CVideoPage::onCameraStatusNotify(CameraStatus status, const kovi::DeviceId& fromId)
{
    emit sig_onCameraStatusNotify(status, fromId);
}

void CVideoPage::onCameraDataNotify(int, const kovi::String&, const kovi::DeviceId&) {}

void CVideoPage::onPublishCameraNotify(const Camera& camera)
{
    emit sig_onPublishCameraNotify(camera);
}

void CVideoPage::onUnpublishCameraNotify(const Camera& camera)
{
    emit sig_onUnpublishCameraNotify(camera);
}

void CVideoPage::onSubscribeResult(Result, const kovi::DeviceId&) {}
void CVideoPage::onUnsubscribeResult(Result, const kovi::DeviceId&) {}

void CVideoPage::onPublishLocalResult(Result result, const kovi::DeviceId& fromId)
{
    emit sig_onPublishLocalResult(result, fromId);
}

void CVideoPage::onUnpublishLocalResult(Result, const kovi::DeviceId&) {}

void CVideoPage::slot_onCameraStatusNotify(CameraStatus status, const kovi::DeviceId&)
{
    if (!checkWorking("CVideoPage::slot_onCameraStatusNotify"))
        return;
    _room_wnd->updateCameraState(status == CameraStatusRunning);
}

void CVideoPage::slot_onPublishCameraNotify(const Camera& camera)
{
    if (!checkWorking("CVideoPage::slot_onPublishCameraNotify"))
        return;
    _room_wnd->onUserCameraStatus(camera.id, true);
}

void CVideoPage::slot_onUnpublishCameraNotify(const Camera& camera)
{
    if (!checkWorking("CVideoPage::slot_onUnpublishCameraNotify"))
        return;
    _room_wnd->onUserCameraStatus(camera.id, false);
}

void CVideoPage::slot_onPublishLocalResult(Result result, const kovi::DeviceId&)
{
    if (!checkWorking("CVideoPage::slot_onPublishLocalResult"))
        return;
    _room_wnd->showDeviceError(result, 1);
}

void CVideoPage::subscribeVideo(const std::string& deviceId)
{
    if (_module && !deviceId.empty())
        _module->subscribe(deviceId, 1);
}

void CVideoPage::unsubscribeVideo(const std::string& deviceId)
{
    if (_module && !deviceId.empty())
        _module->unsubscribe(deviceId);
}
