// Video module page: the participants' tiles, the own camera and subscriptions.
#pragma once

#include "modules/cdetailmod.h"
#include "orv/imvideo.h"
#include "shell/enginetypes.h"

#include <QList>
#include <QString>
#include <string>

class CVideoView;

class CVideoPage : public CDetailMod<kovi::orv::IMVideo, kovi::orv::IMVideo::IListener> {
    Q_OBJECT
public:
    CVideoPage(QWidget* parent, kovi::orv::IMVideo* module);
    ~CVideoPage() override;

    void onRoomJoined() override {}
    void onRoomLeft() override {}

    void applyDefaultCaptureFormat(int width, int height, int fps, int fourth);
    // A name tile for a participant who joined (the own user first).
    void addUserVideo(const std::string& userId);
    void removeUserVideos(const std::string& userId);
    QList<CVideoView*> videos() const { return m_videos; }
    CVideoView* videoOfUser(const std::string& userId) const;
    std::string ownerIdOf(const std::string& deviceId);
    void subscribeVideo(const std::string& deviceId);
    void unsubscribeVideo(const std::string& deviceId);
    void updateAudioIcon(const QString& userId, bool open);
    void updateUserName(const QString& userId, const kovi::orv::User& user);
    void updateCameraButton() {}
    void updateStreamStats() {}
    void hideStreamStats() {}
    // The room is being left: no tile is re-targeted from now on.
    void stopVideo() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }

    void onCameraStatusNotify(kovi::orv::CameraStatus status, const kovi::DeviceId& fromId) override;
    void onCameraDataNotify(int level, const kovi::String& description, const kovi::DeviceId& fromId) override;
    void onPublishCameraNotify(const kovi::orv::Camera& camera) override;
    void onUnpublishCameraNotify(const kovi::orv::Camera& camera) override;
    void onSubscribeResult(Result result, const kovi::DeviceId& fromId) override;
    void onUnsubscribeResult(Result result, const kovi::DeviceId& fromId) override;
    void onPublishLocalResult(Result result, const kovi::DeviceId& fromId) override;
    void onUnpublishLocalResult(Result result, const kovi::DeviceId& fromId) override;

public slots:
    void slot_onCameraStatusNotify(kovi::orv::CameraStatus status, const kovi::DeviceId& fromId);
    void slot_onPublishCameraNotify(const kovi::orv::Camera& camera);
    void slot_onUnpublishCameraNotify(const kovi::orv::Camera& camera);
    void slot_onPublishLocalResult(Result result, const kovi::DeviceId& fromId);
    // True when the engine refused the publish or unpublish.
    bool openLocaCamera(bool isOn);
    void SubAllRemoteVideos(bool bSub) { m_subRemote = bSub; }

signals:
    void sig_onCameraStatusNotify(kovi::orv::CameraStatus status, const kovi::DeviceId& fromId);
    void sig_onPublishCameraNotify(const kovi::orv::Camera& camera);
    void sig_onUnpublishCameraNotify(const kovi::orv::Camera& camera);
    void sig_onPublishLocalResult(Result result, const kovi::DeviceId& fromId);
    void videoPageActived();
    void videoPageDoubleClick();
    void sigvideoRightClickded(CVideoView* view);
    void sigVideoEcsKeyPrss();

private:
    QList<CVideoView*> m_videos;
    bool m_stopped = false;
    bool m_subRemote = true;
};
