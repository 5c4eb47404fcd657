// The board windows of the engine over Janus: the program's canvases (handles from
// kFirstBoardWindow on, apart from the in-process engine's), the picture of the board
// a room object shows in each, drawn on the engine thread, and the pen of its user.
#pragma once

#include "orv/enginebackend.h"

#include <string>

namespace orvjanus {

class JanusWhiteboard;

const int kFirstBoardWindow = 1 << 20;

const kovi::orv::BoardWindowBackend& boardWindowBackend();

// Every room object's whiteboard module, made for good; a window's board is the one
// a joined module shows there.
void registerWhiteboard(JanusWhiteboard* boards);

// boardsMutex() held: the window's board is drawn again on the engine thread (once,
// however many changes come before), or the window hears it is no longer shown.
void queueBoardDraw(int window);
void tellBoardHidden(int window, const std::string& boardId);

}  // namespace orvjanus
