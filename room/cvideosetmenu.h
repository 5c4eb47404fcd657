// Camera drop-down of the main bar.
#pragma once

#include "orv/orvtypes.h"

#include <QMenu>

class CVideoSetMenu : public QMenu {
    Q_OBJECT
public:
    explicit CVideoSetMenu(QWidget* parent);

signals:
    void switchCamera(kovi::DeviceId& id);
    void clickVideoSet();
};
