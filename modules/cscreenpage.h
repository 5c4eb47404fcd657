// Screen-share module page: publishes the own screen or window, subscribes the
// shares of others and hands them to the video page, switches annotation, and lists
// the shareable sources with their thumbnails for the share picker.
#pragma once

#include "modules/cdetailmod.h"
#include "orv/imscreen.h"
#include "shell/enginetypes.h"

#include <QMap>
#include <QString>
#include <string>
#include <vector>

class CVideoView;

class CScreenPage : public CDetailMod<kovi::orv::IMScreen, kovi::orv::IMScreen::IListener> {
    Q_OBJECT
public:
    CScreenPage(QWidget* roomWindow, kovi::orv::IMScreen* module);
    ~CScreenPage() override;

    void onRoomLeft() override {}

    // A share is active as far as this client knows: the own one (asked for and not
    // refused) or a subscribed remote one.
    bool isSharing() const { return m_localSharing || m_remoteSharing; }
    // The room clears the remote share's mark when the video page drops its owner.
    void setSharing(bool sharing) { m_remoteSharing = sharing; }
    bool isLocalSharing() const { return m_localSharing; }
    bool isRemoteSharing() const { return m_remoteSharing; }
    // The share annotation works on: the last own publish or remote subscribe.
    std::string currentDeviceId() const { return _curDeviceId; }
    // The remote share this page has subscribed; empty when none.
    std::string subscribedScreenId() const { return m_remoteDeviceId; }

    // Lists the shareable sources, writes their thumbnails and adds (thumbnail path,
    // source) to items; the engine's code when the listing fails, else 0.
    int GetAllItems(QMap<QString, kovi::orv::ScreenWindow>& items);
    // The thumbnail of one source at path: 0 when a picture was taken.
    int CaptuterImages(const kovi::orv::ScreenWindow& source, const std::string& path);
    int captureMonitorImage(const kovi::orv::ScreenWindow& source, const std::string& path);
    int captureWindowImage(const kovi::orv::ScreenWindow& source, const std::string& path);
    // The folder the thumbnails are written to (the user's own, 0700), with a final "/".
    static QString thumbnailFolder();

    void onScreenStatusNotify(kovi::orv::ScreenStatus status, const kovi::DeviceId& fromId) override;
    void onScreenDataNotify(int level, const kovi::String& description, const kovi::DeviceId& fromId) override;
    void onPublishScreenNotify(const kovi::orv::ScreenWindow& camera) override;
    void onUnpublishScreenNotify(const kovi::orv::ScreenWindow& camera) override;
    void onSubscribeScreenResult(Result result, const kovi::DeviceId& fromId) override;
    void onUnsubscribeScreenResult(Result result, const kovi::DeviceId& fromId) override;
    void onPublishScreenResult(Result result, const kovi::DeviceId& fromId) override;
    void onUnpublishScreenResult(Result result, const kovi::DeviceId& fromId) override;

public slots:
    void slot_onScreenStatusNotify(kovi::orv::ScreenStatus status, const kovi::DeviceId& fromId);
    void slot_onScreenDataNotify(int level, const kovi::String& description, const kovi::DeviceId& fromId);
    void slot_onPublishScreenNotify(const kovi::orv::ScreenWindow& camera);
    void slot_onUnpublishScreenNotify(const kovi::orv::ScreenWindow& camera);
    void slot_onSubscribeScreenResult(Result result, const kovi::DeviceId& fromId);
    void slot_onUnsubscribeScreenResult(Result result, const kovi::DeviceId& fromId);
    void slot_onPublishScreenResult(Result result, const kovi::DeviceId& fromId);
    void slot_onUnpublishScreenResult(Result result, const kovi::DeviceId& fromId);

    // Starts (value true) or stops the own share of screen.
    void openLocaScreen(bool value, kovi::orv::ScreenWindow screen);
    void showAnnotation(bool on);

signals:
    void sig_onScreenStatusNotify(kovi::orv::ScreenStatus status, const kovi::DeviceId& fromId);
    void sig_onScreenDataNotify(int level, const kovi::String& description, const kovi::DeviceId& fromId);
    void sig_onPublishScreenNotify(const kovi::orv::ScreenWindow& camera);
    void sig_onUnpublishScreenNotify(const kovi::orv::ScreenWindow& camera);
    void sig_onSubscribeScreenResult(Result result, const kovi::DeviceId& fromId);
    void sig_onUnsubscribeScreenResult(Result result, const kovi::DeviceId& fromId);
    void sig_onPublishScreenResult(Result result, const kovi::DeviceId& fromId);
    void sig_onUnpublishScreenResult(Result result, const kovi::DeviceId& fromId);

private:
    // A subscribed remote share is shown in the video page and becomes the current one.
    void showRemoteShare(const std::string& deviceId);
    // A remote share ended: when it was the one shown, the video page drops it and its
    // marks go, and another share still subscribed is shown.
    void removeRemoteShare(const std::string& deviceId);

    CVideoView* m_annotationView;  // only the render target of a remote annotation
    std::string _curDeviceId;
    std::string m_localDeviceId;   // the own published share, empty when none
    std::string m_remoteDeviceId;  // the shown remote share, empty when none
    std::vector<std::string> m_remoteShares;  // the subscribed remote shares, the shown one last
    bool m_localSharing = false;
    bool m_remoteSharing = false;
};
