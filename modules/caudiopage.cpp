#include "modules/caudiopage.h"

#include "room/roomwindow.h"
#include "shell/apputils.h"

#include <QDebug>

using namespace kovi::orv;

CAudioPage::CAudioPage(QWidget* parent, IMAudio* module) : CDetailMod(parent, module)
{
    hide();
    connect(this, SIGNAL(sig_onMicrophoneStatusNotify(kovi::orv::MicrophoneStatus, const kovi::UserId&)), this,
            SLOT(slot_onMicrophoneStatusNotify(kovi::orv::MicrophoneStatus, const kovi::UserId&)));
    connect(this, SIGNAL(sig_onAudioLevelMonitorNotify(const kovi::orv::AudioInfo&)), this,
            SLOT(slot_onAudioLevelMonitorNotify(const kovi::orv::AudioInfo&)));
    connect(this, SIGNAL(sig_onOpenMicrophoneResult(Result)), this, SLOT(slot_onOpenMicrophoneResult(Result)));
    connect(this, SIGNAL(sig_onCloseMicrophoneResult(Result)), this, SLOT(slot_onCloseMicrophoneResult(Result)));
}

void CAudioPage::openMicrophone(bool on, bool remote)
{
    if (!_module || !_room_wnd)
        return;
    if (_room_wnd->isControlMode() && !_room_wnd->isHost() && !remote) {
        _room_wnd->showTips(get_string_var("orv3.meeting.tip.control_mode_lack_right"), 3000);
        _room_wnd->updateMicrophoneState(_module->getMicrophoneStatus() == MicrophoneStatusOpened);
        return;
    }
    if (on && !m_allowedByHost && !_room_wnd->isHost()) {
        _module->closeMicrophone();
        _room_wnd->updateMicrophoneState(false);
        _room_wnd->showTips(QString::fromUtf8("主持人开启了全员静音"), 3000);
        return;
    }
    const Result r = on ? _module->openMicrophone() : _module->closeMicrophone();
    _room_wnd->showDeviceError(r, 0);
}

bool CAudioPage::isMicrophoneOpen(const std::string& userId)
{
    if (!_module)
        return false;
    const MicrophoneStatus s =
        _module->isSelf(userId) ? _module->getMicrophoneStatus() : _module->getUserMicrophoneStatus(userId);
    return s == MicrophoneStatusOpened;
}

void CAudioPage::openOtherAudio(const std::string& userId, bool on)
{
    if (!_module)
        return;
    if (on)
        _module->openRemoteMicrophone(userId);
    else
        _module->closeRemoteMicrophone(userId);
}

void CAudioPage::startAudioLevelMonitor()
{
    if (_module)
        _module->startAudioLevelMonitor();
}

void CAudioPage::stopAudioLevelMonitor()
{
    if (_module)
        _module->stopAudioLevelMonitor();
}

bool CAudioPage::isAudioLevelMonitoring()
{
    return _module && _module->isAudioLevelMonitoring();
}

void CAudioPage::onMicrophoneStatusNotify(MicrophoneStatus status, const kovi::UserId& fromId)
{
    emit sig_onMicrophoneStatusNotify(status, fromId);
}

void CAudioPage::onAudioLevelMonitorNotify(const AudioInfo& info)
{
    emit sig_onAudioLevelMonitorNotify(info);
}

void CAudioPage::onOpenMicrophoneResult(Result result)
{
    emit sig_onOpenMicrophoneResult(result);
}

void CAudioPage::onCloseMicrophoneResult(Result result)
{
    emit sig_onCloseMicrophoneResult(result);
}

void CAudioPage::slot_onMicrophoneStatusNotify(MicrophoneStatus status, const kovi::UserId& fromId)
{
    if (!checkWorking("CAudioPage::slot_onMicrophoneStatusNotify"))
        return;
    const bool open = status == MicrophoneStatusOpened;
    if (_module && _module->isSelf(fromId))
        _room_wnd->updateMicrophoneState(open);
    else
        _room_wnd->onUserMicrophoneStatus(fromId, open);
}

void CAudioPage::slot_onAudioLevelMonitorNotify(const AudioInfo&)
{
    if (!checkWorking("CAudioPage::slot_onAudioLevelMonitorNotify"))
        return;
}

void CAudioPage::slot_onOpenMicrophoneResult(Result result)
{
    if (!checkWorking("CAudioPage::slot_onOpenMicrophoneResult"))
        return;
    _room_wnd->showDeviceError(result, 0);
}

void CAudioPage::slot_onCloseMicrophoneResult(Result result)
{
    if (!checkWorking("CAudioPage::slot_onCloseMicrophoneResult"))
        return;
}
