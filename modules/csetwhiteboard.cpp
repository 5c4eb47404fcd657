#include "modules/csetwhiteboard.h"

CSetWhiteboard::CSetWhiteboard(QWidget* parent, RoomWindow* room) : QDialog(parent), m_room(room)
{
    hide();
}
