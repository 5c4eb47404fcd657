/*
 * Switches the own microphone under the room's rules, lets the host switch others' microphones,
 * runs the device menu and passes level samples to the room window. Engine callbacks reach the
 * listener methods, which re-emit them as signals, and the matching slots do the work on the GUI
 * thread. Requests go the other way, to the module or the audio device, and the outcome of an open
 * or close comes back later as an event. The level slot keeps the time of the last lecturer update
 * and its flags between calls, and plug events find the menu through m_menu.
 */
#include "modules/caudiopage.h"

#include "room/caudiosetmenu.h"
#include "shell/apputils.h"
#include "shell/enginetext.h"

#include <QDebug>
#include <QPoint>
#include <QPointer>

using namespace kovi::orv;

namespace {

const char* const kPlaceholderMicrophone = "fake_audio_device";

}  // namespace

// A list of the placeholder and one USB microphone gives 1. The placeholder alone gives 0, as an
// empty list does, and openMicrophone then reports a missing device.
int usable_microphone_count(const std::vector<Microphone>& list)
{
    int n = 0;
    for (const Microphone& m : list)
        if (m.name != kPlaceholderMicrophone)
            ++n;
    return n;
}

// The own entry goes in first and so wins a tie. With an own level of 40, user A at 40 and user B
// at 25, the result holds 40 for selfId and 25 for B, and A is left out.
LecturerLevels lecturer_levels(const AudioInfo& info, const std::string& selfId)
{
    LecturerLevels levels;
    levels.emplace(info.level, selfId);
    for (const auto& item : info.users)
        levels.emplace(item.second, item.first);  // a level already present keeps its user
    return levels;
}

CAudioPage::CAudioPage(QWidget* parent, IMAudio* module) : CDetailMod(parent, module)
{
    // The signals below are emitted on engine threads, so Qt queues their arguments, and queued
    // arguments need registered meta types.
    register_module_meta_types();
    hide();
    // Without a module the device stays null, and the methods below test m_device before using it.
    m_device = _module ? _module->getAudioDevice() : nullptr;
    if (m_device)
        m_device->setListener(static_cast<IAudioDevice::IListener*>(this));
    m_lastLecturerUpdate = Clock::now();
    m_menu = nullptr;
    m_updateRunning = false;
    m_firstLevel = true;

    // SIGNAL and SLOT are matched as text, so the types must be spelled here as in the class
    // declaration, with or without the namespace.
    connect(this, SIGNAL(sig_onMicrophoneStatusNotify(kovi::orv::MicrophoneStatus, const kovi::UserId&)), this,
            SLOT(slot_onMicrophoneStatusNotify(kovi::orv::MicrophoneStatus, const kovi::UserId&)));
    connect(this, SIGNAL(sig_onAudioLevelMonitorNotify(const kovi::orv::AudioInfo&)), this,
            SLOT(slot_onAudioLevelMonitorNotify(const kovi::orv::AudioInfo&)));
    connect(this, SIGNAL(sig_onOpenMicrophoneResult(Result)), this, SLOT(slot_onOpenMicrophoneResult(Result)));
    connect(this, SIGNAL(sig_onCloseMicrophoneResult(Result)), this, SLOT(slot_onCloseMicrophoneResult(Result)));
    connect(this, SIGNAL(sig_onMicrophonePlugin(const Microphone&)), this,
            SLOT(slot_onMicrophonePlugin(const Microphone&)));
    connect(this, SIGNAL(sig_onMicrophonePlugout(const Microphone&)), this,
            SLOT(slot_onMicrophonePlugout(const Microphone&)));
    connect(this, SIGNAL(sig_onSpeakerPlugin(const Speaker&)), this, SLOT(slot_onSpeakerPlugin(const Speaker&)));
    connect(this, SIGNAL(sig_onSpeakerPlugout(const Speaker&)), this, SLOT(slot_onSpeakerPlugout(const Speaker&)));
}

// ---- the own microphone ----

bool CAudioPage::openMicrophone(bool isOn, bool isRemote)
{
    if (!_room_wnd)
        return false;
    // Control mode refuses only a participant's own request: the host passes, and so does an order
    // with isRemote set.
    if (_room_wnd->isControlMode() && !_room_wnd->isHost() && !isRemote) {
        _room_wnd->showTips(get_string_var("orv3.meeting.tip.control_mode_lack_right"), 3000);
        _room_wnd->updateMicrophoneState(!isOn);  // the toggled button springs back
        return false;
    }
    // Mute-all holds for remote orders too; only the host is exempt. The microphone is closed
    // whatever was asked, and the tip appears only for an attempt to open. The result is false
    // even for a close request.
    if (_room_wnd->isMuteAllActive() && !_room_wnd->isHost()) {
        qDebug() << "is mute ";
        if (_module)
            _module->closeMicrophone();
        _room_wnd->updateMicrophoneState(false);
        if (isOn)
            _room_wnd->showTips(QString::fromUtf8("主持人开启了全员静音"), 3000);
        return false;
    }
    if (!_module)
        return false;
    // Devices are counted only for opening, so a close still goes through when none is left.
    // Without m_device the count is skipped and the module decides.
    if (m_device && isOn) {
        std::vector<Microphone> list;
        m_device->getMicrophones(list);
        if (usable_microphone_count(list) == 0) {
            _room_wnd->showDeviceError(kErrNoDevice, 0);
            return false;
        }
    }
    // The return value tells only whether the request was accepted. The button follows later, when
    // the result slot reports success.
    const Result r = isOn ? _module->openMicrophone() : _module->closeMicrophone();
    _room_wnd->showDeviceError(r, 0);
    return r == 0;
}

bool CAudioPage::isMicrophoneOpen(std::string userId)
{
    if (!_module)
        return false;
    // The own status and another user's come from different calls, so the id is tested first. Any
    // status but MicrophoneStatusOpened counts as not open.
    const MicrophoneStatus s =
        _module->isSelf(userId) ? _module->getMicrophoneStatus() : _module->getUserMicrophoneStatus(userId);
    return s == MicrophoneStatusOpened;
}

void CAudioPage::openOtherAudio(std::string userId, bool open)
{
    if (!_module || !_room_wnd)
        return;
    // For anyone but the host the call is logged and nothing is sent; the caller gets no result
    // either way.
    if (!_room_wnd->isHost()) {
        qDebug() << "openOtherAudio refused, not the host:" << fromEngine(userId);
        return;
    }
    if (open)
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

// ---- the device menu ----

void CAudioPage::showDeviceMenu(CAudioSetMenu* menu, QWidget* button)
{
    if (!menu || !button)
        return;
    // Kept so that plug events can refresh the lists while the menu is up. The QPointer turns null
    // when the menu is destroyed.
    m_menu = menu;
    if (m_device) {
        std::vector<Microphone> microphones;
        m_device->getMicrophones(microphones);
        menu->setMicrophones(microphones, m_device->getCurrentMicrophone().id);
        std::vector<Speaker> speakers;
        m_device->getSpeakers(speakers);
        menu->setSpeakers(speakers, m_device->getCurrentSpeaker().id);
    }
    // The point lies above the button: with a size hint 120 high, the menu's top is 130 pixels
    // above the button's top, which leaves a gap of 10.
    const QPoint at = button->mapToGlobal(QPoint(0, -menu->sizeHint().height() - 10));
    connect(menu, SIGNAL(switchMicrophone(kovi::DeviceId&)), this, SLOT(switchMicrophone(kovi::DeviceId&)));
    connect(menu, SIGNAL(switchSpeaker(kovi::DeviceId&)), this, SLOT(switchSpeaker(kovi::DeviceId&)));
    // exec runs its own event loop, in which the menu can be deleted, so the guard is taken before
    // it. The disconnect afterwards keeps a reused menu from being connected twice and selecting a
    // device twice per choice.
    QPointer<CAudioSetMenu> guard(menu);
    menu->exec(at);
    // The room may have gone while the menu ran.
    if (guard)
        disconnect(menu, nullptr, this, nullptr);
}

CAudioSetMenu* CAudioPage::deviceMenu() const
{
    return m_menu;
}

void CAudioPage::switchMicrophone(kovi::DeviceId& id)
{
    if (m_device)
        m_device->selectMicrophone(id);
}

void CAudioPage::switchSpeaker(kovi::DeviceId& id)
{
    if (m_device)
        m_device->selectSpeaker(id);
}

void CAudioPage::refreshMicrophoneMenu()
{
    if (!m_menu || !m_device)
        return;
    std::vector<Microphone> list;
    m_device->getMicrophones(list);
    // The current id is read anew with the list, not kept from the time the menu opened.
    m_menu->setMicrophones(list, m_device->getCurrentMicrophone().id);
}

void CAudioPage::refreshSpeakerMenu()
{
    if (!m_menu || !m_device)
        return;
    std::vector<Speaker> list;
    m_device->getSpeakers(list);
    m_menu->setSpeakers(list, m_device->getCurrentSpeaker().id);
}

// ---- levels and the lecturer ----

bool CAudioPage::levelUpdateDue(int seconds)
{
    const Clock::time_point now = Clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastLecturerUpdate).count();
    // Integer division drops the fraction: for 3 seconds, an age of 3999 ms gives 3 and is not
    // due, while 4000 ms gives 4 and is. The stored time moves only on true, so asking early does
    // not delay the update.
    if (ms / 1000 > seconds) {
        m_lastLecturerUpdate = now;
        return true;
    }
    return false;
}

void CAudioPage::UpdateLarger(const AudioInfo& info)
{
    // _room_wnd is used untested, so call this only while the room window exists.
    const std::string self = _room_wnd->getSelfUserId().toUtf8().toStdString();
    _room_wnd->updateLecturer(lecturer_levels(info, self));
}

// ---- listener relay (engine threads) ----

void CAudioPage::onMicrophoneStatusNotify(MicrophoneStatus status, const kovi::UserId& fromId)
{
    // The page belongs to the GUI thread, so an emit from an engine thread is queued with copied
    // arguments and no widget is touched here.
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

void CAudioPage::onMicrophonePlugin(const Microphone& item)
{
    emit sig_onMicrophonePlugin(item);
}

void CAudioPage::onMicrophonePlugout(const Microphone& item)
{
    emit sig_onMicrophonePlugout(item);
}

void CAudioPage::onSpeakerPlugin(const Speaker& item)
{
    emit sig_onSpeakerPlugin(item);
}

void CAudioPage::onSpeakerPlugout(const Speaker& item)
{
    emit sig_onSpeakerPlugout(item);
}

void CAudioPage::onMicrophoneVolumeChanged(uint32 volume)
{
    qDebug() << "onMicrophoneVolumeChanged=" << volume;
}

void CAudioPage::onSpeakerVolumeChanged(uint32 volume)
{
    qDebug() << "onSpeakerVolumeChanged=" << volume;
}

// ---- engine events (GUI thread) ----

void CAudioPage::slot_onMicrophoneStatusNotify(MicrophoneStatus status, const kovi::UserId& fromId)
{
    // The event may have waited in the queue, so the page's state is checked at delivery.
    if (!checkWorking("CAudioPage::slot_onMicrophoneStatusNotify"))
        return;
    const bool open = status == MicrophoneStatusOpened;
    _room_wnd->onUserMicrophoneStatus(fromId, open);
    if (!open)
        _room_wnd->onLecturerMicrophoneClosed(fromId);
}

void CAudioPage::slot_onAudioLevelMonitorNotify(const AudioInfo& info)
{
    if (!checkWorking("CAudioPage::slot_onAudioLevelMonitorNotify"))
        return;
    _room_wnd->updateAudioLevels(info);
    // Levels are shown to everyone, but only the host goes on to the lecturer update. The flag is
    // cleared while host, so losing that role is logged once again.
    if (!_room_wnd->isHost()) {
        // Levels come several times a second: the log notes it once while not the host.
        if (!m_notHostNoted)
            qDebug() << " audio level ,but not master";
        m_notHostNoted = true;
        return;
    }
    m_notHostNoted = false;
    // Stops re-entry: a level notification that arrives while the lecturer update is still running
    // ends here.
    if (m_updateRunning)
        return;
    // The first sample handled as host only starts the clock, so the first lecturer update comes
    // about four seconds later.
    if (m_firstLevel) {
        m_lastLecturerUpdate = Clock::now();
        m_firstLevel = false;
    }
    m_updateRunning = true;
    if (levelUpdateDue(3))
        UpdateLarger(info);
    m_updateRunning = false;
}

void CAudioPage::slot_onOpenMicrophoneResult(Result result)
{
    if (!checkWorking("CAudioPage::slot_onOpenMicrophoneResult"))
        return;
    // A failed open leaves the button alone; the result goes to showDeviceError in either case.
    if (result == 0)
        _room_wnd->updateMicrophoneState(true);
    _room_wnd->showDeviceError(result, 0);
}

void CAudioPage::slot_onCloseMicrophoneResult(Result result)
{
    if (!checkWorking("CAudioPage::slot_onCloseMicrophoneResult"))
        return;
    if (result == 0)
        _room_wnd->updateMicrophoneState(false);
}

void CAudioPage::slot_onMicrophonePlugin(const Microphone& item)
{
    if (!checkWorking("CAudioPage::slot_onMicrophonePlugin"))
        return;
    qDebug() << "onMicrophonePlugin=" << fromEngine(item.id);
    refreshMicrophoneMenu();
}

void CAudioPage::slot_onMicrophonePlugout(const Microphone& item)
{
    if (!checkWorking("CAudioPage::slot_onMicrophonePlugout"))
        return;
    qDebug() << "onMicrophonePlugout=" << fromEngine(item.id);
    refreshMicrophoneMenu();
}

void CAudioPage::slot_onSpeakerPlugin(const Speaker& item)
{
    if (!checkWorking("CAudioPage::slot_onSpeakerPlugin"))
        return;
    qDebug() << "onSpeakerPlugin=" << fromEngine(item.id);
    refreshSpeakerMenu();
}

void CAudioPage::slot_onSpeakerPlugout(const Speaker& item)
{
    if (!checkWorking("CAudioPage::slot_onSpeakerPlugout"))
        return;
    qDebug() << "onSpeakerPlugout=" << fromEngine(item.id);
    refreshSpeakerMenu();
}
