// Dialog that creates a whiteboard.
#pragma once

#include <QDialog>

class IRoomPageHost;

class CSetWhiteboard : public QDialog {
    Q_OBJECT
public:
    CSetWhiteboard(QWidget* parent, IRoomPageHost* room);

private:
    IRoomPageHost* m_room;
};
