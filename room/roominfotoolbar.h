// Room id, lock mark and network icon at the top left of the room window.
#pragma once

#include "room/toolbarbase.h"

class QLabel;
class QPushButton;

class RoomInfoToolBar : public ToolbarBase {
    Q_OBJECT
public:
    explicit RoomInfoToolBar(QWidget* parent);

    void setRoomId(const QString& id);
    void setLocked(bool locked);
    void setNetStateIcon(const QString& path);
    QLabel* netStateLabel() const { return m_netState; }
    QString roomIdText() const;
    bool isLocked() const;

private:
    QLabel* m_roomId;
    QPushButton* m_lock;
    QLabel* m_netState;
};
