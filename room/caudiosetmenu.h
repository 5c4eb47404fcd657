// Microphone and speaker drop-down of the main bar.
#pragma once

#include "orv/orvtypes.h"

#include <QMenu>

class CAudioSetMenu : public QMenu {
    Q_OBJECT
public:
    explicit CAudioSetMenu(QWidget* parent);

signals:
    void switchMicrophone(kovi::DeviceId& id);
    void switchSpeaker(kovi::DeviceId& id);
    void clickAudioSet();
};
