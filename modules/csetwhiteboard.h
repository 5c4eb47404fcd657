// Dialog that creates a whiteboard.
#pragma once

#include <QDialog>

class RoomWindow;

class CSetWhiteboard : public QDialog {
    Q_OBJECT
public:
    CSetWhiteboard(QWidget* parent, RoomWindow* room);

private:
    RoomWindow* m_room;
};
