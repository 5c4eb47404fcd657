#include "modules/cwhiteboard.h"

#include <vector>

using namespace kovi::orv;

CWhiteBoard::CWhiteBoard(QWidget* parent, IMWhiteboardModule* module) : CDetailMod(parent, module)
{
    hide();
}

void CWhiteBoard::removeAllBoards()
{
    m_open = false;
}

void CWhiteBoard::removeBoardsOf(const User&) {}
