// Camera drop-down of the main bar: the local cameras, the published (or else the
// current) one marked; a click on another camera asks to switch to it.
#pragma once

#include "orv/orvtypes.h"

#include <QMenu>

#include <vector>

namespace Ui {
class videoSetMenu;
}
class QListWidgetItem;

class CVideoSetMenu : public QMenu {
    Q_OBJECT
public:
    explicit CVideoSetMenu(QWidget* parent);
    ~CVideoSetMenu() override;

    void setCameras(const std::vector<kovi::orv::Camera>& cameras, const kovi::DeviceId& currentId,
                    const kovi::DeviceId& publishedId);
    Ui::videoSetMenu* form() const { return ui; }

signals:
    void switchCamera(kovi::DeviceId& id);
    void clickVideoSet();

public slots:
    void itemClicked(QListWidgetItem* item);
    void setClicked();

private:
    Ui::videoSetMenu* ui;
    std::vector<kovi::orv::Camera> m_cameras;
    kovi::DeviceId m_currentId;
};
