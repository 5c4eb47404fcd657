// Board windows. There are no native windows here: the window a whiteboard is drawn
// in is an IBoardCanvas that the program registers, and the handle the registration
// gives is what Whiteboard::window and IMWhiteboardModule::attachBoardWindow carry.
// The engine draws the board shown in a window (its background and every pen stroke
// of every participant) and hands the picture to the canvas; the window's user draws
// with the pointer through the input calls below, and the strokes reach the others as
// annotations of the board.
#pragma once

#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

// One picture of a board. data is valid only during the call; pixels are 32-bit
// 0xAARRGGBB words in native byte order (QImage::Format_ARGB32), rows stride bytes apart.
struct BoardPicture {
    BoardId boardId;
    std::string name;
    int width = 0;
    int height = 0;
    int stride = 0;
    uint32 sequence = 0;  // counts the pictures of one window
    const unsigned char* data = nullptr;
};

// Implemented by the program; called on the engine's thread, never after
// BoardWindow::destroy returned. It must not wait for the GUI thread (copy the
// picture and post it), since destroy waits for a call in progress.
class IBoardCanvas {
public:
    // The board shown in the window, drawn afresh after every change.
    virtual void onBoardPicture(const BoardPicture& picture) = 0;
    // The board is no longer shown in the window (closed or removed here).
    virtual void onBoardHidden(const BoardId& boardId) = 0;
    virtual ~IBoardCanvas() = default;
};

class BoardWindow {
public:
    // A new window handle (> 0) for the canvas; 0 for a null canvas.
    static int create(IBoardCanvas* canvas);
    // Once it returns the canvas is not called again; the handle is dead.
    static void destroy(int window);

    // The pen of the window's user: colour as Whiteboard::color (red in the lowest
    // byte, alpha in the highest), width in board pixels (1 to 64).
    static Result setPen(int window, uint32 color, int width);
    // Pointer input in board pixels on the board shown in the window: a press
    // starts a stroke, moves extend it, the release ends it. kErrWrongState when no
    // board is shown there.
    static Result press(int window, int x, int y);
    static Result move(int window, int x, int y);
    static Result release(int window, int x, int y);
    // Takes back the user's last stroke on the shown board; clear takes back all of
    // the user's strokes (the board's owner clears every stroke).
    static Result undo(int window);
    static Result clear(int window);
    // Writes the shown board as a BMP picture into folder (made owner-only when
    // missing) under a name of the engine's own; the result arrives as
    // IMWhiteboardModule::IListener::onSaveBmpNotify with the file's path.
    static Result save(int window, const std::string& folder);
};

}  // namespace orv
}  // namespace kovi
