// Audio module page: the own microphone under the room's rules, the host's control
// of others' microphones, microphone states, the level monitor with the lecturer
// levels, and the device menu.
#pragma once

#include "modules/cdetailmod.h"
#include "modules/roomtypes.h"
#include "orv/iaudiodevice.h"
#include "orv/imaudio.h"
#include "shell/enginetypes.h"

#include <QPointer>
#include <chrono>
#include <string>
#include <vector>

class CAudioSetMenu;

// Microphones of a list that are real devices (not the engine's placeholder).
int usable_microphone_count(const std::vector<kovi::orv::Microphone>& list);

// The level sample of one notification, loudest first: the own level with selfId,
// then the listed participants; a level already present keeps its first user.
LecturerLevels lecturer_levels(const kovi::orv::AudioInfo& info, const std::string& selfId);

class CAudioPage : public CDetailMod<kovi::orv::IMAudio, kovi::orv::IMAudio::IListener>,
                   public kovi::orv::IAudioDevice::IListener {
    Q_OBJECT
public:
    // The spellings of the device records in the signal signatures.
    using Microphone = kovi::orv::Microphone;
    using Speaker = kovi::orv::Speaker;
    using Clock = std::chrono::steady_clock;

    CAudioPage(QWidget* parent, kovi::orv::IMAudio* module);

    void onRoomJoined() override {}
    void onRoomLeft() override {}

    kovi::orv::IAudioDevice* audioDevice() const { return m_device; }
    void setMutedByHost(bool allowed) { m_allowedByHost = allowed; }
    bool isMutedByHost() const { return !m_allowedByHost; }
    bool isMicrophoneOpen(std::string userId);
    // The host's control of another participant's microphone.
    void openOtherAudio(std::string userId, bool open);

    void startAudioLevelMonitor();
    void stopAudioLevelMonitor();
    bool isAudioLevelMonitoring();

    void showDeviceMenu(CAudioSetMenu* menu, QWidget* button);
    CAudioSetMenu* deviceMenu() const;

    // Whole seconds since the last lecturer update above seconds: the update is due
    // (and the time is taken as the new last update).
    bool levelUpdateDue(int seconds);
    Clock::time_point lastLecturerUpdate() const { return m_lastLecturerUpdate; }
    void setLastLecturerUpdate(Clock::time_point t) { m_lastLecturerUpdate = t; }

    // Listener parts (engine threads): each only emits the same-named signal.
    void onMicrophoneStatusNotify(kovi::orv::MicrophoneStatus status, const kovi::UserId& fromId) override;
    void onAudioLevelMonitorNotify(const kovi::orv::AudioInfo& info) override;
    void onOpenMicrophoneResult(Result result) override;
    void onCloseMicrophoneResult(Result result) override;
    void onMicrophonePlugin(const Microphone& item) override;
    void onMicrophonePlugout(const Microphone& item) override;
    void onSpeakerPlugin(const Speaker& item) override;
    void onSpeakerPlugout(const Speaker& item) override;
    void onMicrophoneVolumeChanged(kovi::orv::uint32 volume) override;
    void onSpeakerVolumeChanged(kovi::orv::uint32 volume) override;

public slots:
    // isRemote: the room window carries out the host's order (control mode does
    // not refuse it). True when the engine took the open or close request.
    bool openMicrophone(bool isOn, bool isRemote = false);

    void slot_onMicrophoneStatusNotify(kovi::orv::MicrophoneStatus status, const kovi::UserId& fromId);
    void slot_onAudioLevelMonitorNotify(const kovi::orv::AudioInfo& info);
    void slot_onOpenMicrophoneResult(Result result);
    void slot_onCloseMicrophoneResult(Result result);
    void slot_onMicrophonePlugin(const Microphone& item);
    void slot_onMicrophonePlugout(const Microphone& item);
    void slot_onSpeakerPlugin(const Speaker& item);
    void slot_onSpeakerPlugout(const Speaker& item);

signals:
    void sig_onMicrophoneStatusNotify(kovi::orv::MicrophoneStatus status, const kovi::UserId& fromId);
    void sig_onAudioLevelMonitorNotify(const kovi::orv::AudioInfo& info);
    void sig_onOpenMicrophoneResult(Result result);
    void sig_onCloseMicrophoneResult(Result result);
    void sig_onMicrophonePlugin(const Microphone& item);
    void sig_onMicrophonePlugout(const Microphone& item);
    void sig_onSpeakerPlugin(const Speaker& item);
    void sig_onSpeakerPlugout(const Speaker& item);

private slots:
    void switchMicrophone(kovi::DeviceId& id);
    void switchSpeaker(kovi::DeviceId& id);
    void UpdateLarger(const kovi::orv::AudioInfo& info);

private:
    void refreshMicrophoneMenu();
    void refreshSpeakerMenu();

    kovi::orv::IAudioDevice* m_device = nullptr;
    Clock::time_point m_lastLecturerUpdate;
    QPointer<CAudioSetMenu> m_menu;
    bool m_updateRunning = false;
    bool m_firstLevel = true;
    bool m_notHostNoted = false;  // the participant's levels are noted in the log once
    bool m_allowedByHost = true;
};
