/*
 * A dialog that starts hidden and keeps the room host it is given.
 */
#include "modules/csetwhiteboard.h"

CSetWhiteboard::CSetWhiteboard(QWidget* parent, IRoomPageHost* room) : QDialog(parent), m_room(room)
{
    hide();
}
