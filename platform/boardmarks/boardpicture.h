// The picture of a board: its background and every pen stroke of its marks, in the
// order they were made.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace boardmarks {

// background as Whiteboard::color (0: white); width and height as board_size takes them.
QImage draw_board(int width, int height, std::uint32_t background, const std::vector<std::string>& marks);
// The pen strokes of marks drawn over a picture, their points in the picture's pixels.
void draw_strokes(QImage& picture, const std::vector<std::string>& marks);

// Writes a board's picture as a BMP file into folder (made owner-only when missing)
// under a name of its own ("whiteboard_<date>_<time>.bmp", never a name a remote
// participant chose), owner-only, without following a planted link. kOk with the
// file's path, kErrInvalidArgument when the folder cannot be made, kErrNotPermitted
// when it is not the user's own folder, kErrWrongState when writing fails.
int save_board_picture(const QImage& picture, const std::string& folder, std::string* path);

}  // namespace boardmarks
