// The marks of a board as every participant keeps them: a pen stroke is the text
// "stroke <colour hex> <width> x,y x,y ...", colour as Whiteboard::color (red in the
// lowest byte, alpha in the highest), points in board pixels. Any other text is a
// mark that is kept but not drawn. Plain functions; nothing here throws.
#pragma once

#include <QPoint>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace boardmarks {

const int kMaxBoardSide = 4096;
const int kDefaultWidth = 800;
const int kDefaultHeight = 600;
// Points of one stroke; later points are left off.
const std::size_t kMaxStrokePoints = 20000;
// What a board held by the room server may hold: marks, and bytes of their text
// (points past it are left off, as past the stroke's limit).
const std::size_t kMaxBoardMarks = 2000;
const std::size_t kMaxBoardBytes = 1 << 20;

struct Stroke {
    std::uint32_t color = 0;
    int width = 0;
    std::vector<QPoint> points;
};

// The drawn size of a board of the given width and height (0 or less: the default).
QSize board_size(int width, int height);
// A point of the pointer kept on a board of that size.
QPoint on_board(const QSize& size, int x, int y);

// The text of a stroke that starts at (x, y).
std::string stroke_text(std::uint32_t color, int width, int x, int y);
// Appends (x, y) to a stroke's text unless it holds kMaxStrokePoints points already;
// whether it did.
bool append_point(std::string& text, int x, int y);
// Extends a stroke's text on a board of the given size by points, each kept on the
// board, while the stroke has room for points and the board for bytes (boardBytes:
// what the board's marks hold, counted on). The points it took, in order.
std::vector<QPoint> extend_stroke(std::string& text, const QSize& board, const std::vector<QPoint>& points,
                                  std::size_t& boardBytes);
// The stroke a text describes; false for any other text (a mark that is not drawn).
bool parse_stroke(const std::string& text, Stroke& out);

}  // namespace boardmarks
