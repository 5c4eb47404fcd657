// Screen-share module page: the own share and the subscribed remote share.
#pragma once

#include "modules/cdetailmod.h"
#include "orv/imscreen.h"
#include "shell/enginetypes.h"

#include <QMap>
#include <QString>
#include <string>

class CScreenPage : public CDetailMod<kovi::orv::IMScreen, kovi::orv::IMScreen::IListener> {
    Q_OBJECT
public:
    CScreenPage(QWidget* parent, kovi::orv::IMScreen* module);

    void onRoomJoined() override {}
    void onRoomLeft() override {}

    bool isSharing() const { return m_sharing; }
    void setSharing(bool sharing) { m_sharing = sharing; }
    std::string subscribedScreenId() const { return m_subscribed; }

    void onScreenStatusNotify(kovi::orv::ScreenStatus status, const kovi::DeviceId& fromId) override;
    void onScreenDataNotify(int level, const kovi::String& description, const kovi::DeviceId& fromId) override;
    void onPublishScreenNotify(const kovi::orv::ScreenWindow& screen) override;
    void onUnpublishScreenNotify(const kovi::orv::ScreenWindow& screen) override;
    void onSubscribeScreenResult(Result result, const kovi::DeviceId& fromId) override;
    void onUnsubscribeScreenResult(Result result, const kovi::DeviceId& fromId) override;
    void onPublishScreenResult(Result result, const kovi::DeviceId& fromId) override;
    void onUnpublishScreenResult(Result result, const kovi::DeviceId& fromId) override;

public slots:
    void slot_onPublishScreenNotify(const kovi::orv::ScreenWindow& screen);
    void slot_onUnpublishScreenNotify(const kovi::orv::ScreenWindow& screen);

signals:
    void sig_onPublishScreenNotify(const kovi::orv::ScreenWindow& screen);
    void sig_onUnpublishScreenNotify(const kovi::orv::ScreenWindow& screen);

private:
    bool m_sharing = false;
    std::string m_subscribed;
};
