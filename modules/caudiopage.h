// Audio module page: the own microphone under the room's rules, others' microphone
// states and the level monitor.
#pragma once

#include "modules/cdetailmod.h"
#include "orv/imaudio.h"
#include "shell/enginetypes.h"

#include <string>

class CAudioPage : public CDetailMod<kovi::orv::IMAudio, kovi::orv::IMAudio::IListener> {
    Q_OBJECT
public:
    CAudioPage(QWidget* parent, kovi::orv::IMAudio* module);

    void onRoomJoined() override {}
    void onRoomLeft() override {}

    // remote: the order comes from the host (control mode does not refuse it).
    void openMicrophone(bool on, bool remote);
    void setMutedByHost(bool allowed) { m_allowedByHost = allowed; }
    bool isMutedByHost() const { return !m_allowedByHost; }
    bool isMicrophoneOpen(const std::string& userId);
    void openOtherAudio(const std::string& userId, bool on);

    void startAudioLevelMonitor();
    void stopAudioLevelMonitor();
    bool isAudioLevelMonitoring();

    // Listener part (engine thread): each only emits the same-named signal.
    void onMicrophoneStatusNotify(kovi::orv::MicrophoneStatus status, const kovi::UserId& fromId) override;
    void onAudioLevelMonitorNotify(const kovi::orv::AudioInfo& info) override;
    void onOpenMicrophoneResult(Result result) override;
    void onCloseMicrophoneResult(Result result) override;

public slots:
    void openMicrophone(bool on) { openMicrophone(on, false); }
    void slot_onMicrophoneStatusNotify(kovi::orv::MicrophoneStatus status, const kovi::UserId& fromId);
    void slot_onAudioLevelMonitorNotify(const kovi::orv::AudioInfo& info);
    void slot_onOpenMicrophoneResult(Result result);
    void slot_onCloseMicrophoneResult(Result result);

signals:
    void sig_onMicrophoneStatusNotify(kovi::orv::MicrophoneStatus status, const kovi::UserId& fromId);
    void sig_onAudioLevelMonitorNotify(const kovi::orv::AudioInfo& info);
    void sig_onOpenMicrophoneResult(Result result);
    void sig_onCloseMicrophoneResult(Result result);

private:
    bool m_allowedByHost = true;
};
