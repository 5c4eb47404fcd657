// Microphone and speaker drop-down of the main bar: lists the devices and reports
// the one the user picks; it never talks to the engine itself.
#pragma once

#include "orv/orvtypes.h"

#include <QMenu>
#include <vector>

class QListWidgetItem;

namespace Ui {
class audioSetMenu;
}

class CAudioSetMenu : public QMenu {
    Q_OBJECT
public:
    explicit CAudioSetMenu(QWidget* parent);
    ~CAudioSetMenu() override;

    // Refills the microphone list (the engine's placeholder is left out) and marks
    // the current device.
    void setMicrophones(const std::vector<kovi::orv::Microphone>& list, const kovi::DeviceId& currentId);
    void setSpeakers(const std::vector<kovi::orv::Speaker>& list, const kovi::DeviceId& currentId);

    kovi::DeviceId currentMicrophone() const { return m_currentMicrophone; }
    kovi::DeviceId currentSpeaker() const { return m_currentSpeaker; }
    QSize sizeHint() const override;

public slots:
    void itemClicked_Mic(QListWidgetItem* item);
    void itemClicked_Speaker(QListWidgetItem* item);
    void setClicked();

signals:
    void switchMicrophone(kovi::DeviceId& id);
    void switchSpeaker(kovi::DeviceId& id);
    void clickAudioSet();

private:
    Ui::audioSetMenu* ui;
    std::vector<kovi::orv::Microphone> m_microphones;
    std::vector<kovi::orv::Speaker> m_speakers;
    kovi::DeviceId m_currentMicrophone;
    kovi::DeviceId m_currentSpeaker;
};
