#include "modules/cscreenpage.h"

using namespace kovi::orv;

CScreenPage::CScreenPage(QWidget* parent, IMScreen* module) : CDetailMod(parent, module)
{
    hide();
    connect(this, SIGNAL(sig_onPublishScreenNotify(const kovi::orv::ScreenWindow&)), this,
            SLOT(slot_onPublishScreenNotify(const kovi::orv::ScreenWindow&)));
    connect(this, SIGNAL(sig_onUnpublishScreenNotify(const kovi::orv::ScreenWindow&)), this,
            SLOT(slot_onUnpublishScreenNotify(const kovi::orv::ScreenWindow&)));
}

// The share's own status, data and results are handled with the share itself.
void CScreenPage::onScreenStatusNotify(ScreenStatus, const kovi::DeviceId&) {}
void CScreenPage::onScreenDataNotify(int, const kovi::String&, const kovi::DeviceId&) {}
void CScreenPage::onSubscribeScreenResult(Result, const kovi::DeviceId&) {}
void CScreenPage::onUnsubscribeScreenResult(Result, const kovi::DeviceId&) {}
void CScreenPage::onPublishScreenResult(Result, const kovi::DeviceId&) {}
void CScreenPage::onUnpublishScreenResult(Result, const kovi::DeviceId&) {}

void CScreenPage::onPublishScreenNotify(const ScreenWindow& screen)
{
    emit sig_onPublishScreenNotify(screen);
}

void CScreenPage::onUnpublishScreenNotify(const ScreenWindow& screen)
{
    emit sig_onUnpublishScreenNotify(screen);
}

void CScreenPage::slot_onPublishScreenNotify(const ScreenWindow&)
{
    if (!checkWorking("CScreenPage::slot_onPublishScreenNotify"))
        return;
}

void CScreenPage::slot_onUnpublishScreenNotify(const ScreenWindow&)
{
    if (!checkWorking("CScreenPage::slot_onUnpublishScreenNotify"))
        return;
}
