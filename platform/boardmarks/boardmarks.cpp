/*
 * Builds, extends and reads back the text form of pen strokes. A stroke begins with stroke_text,
 * grows by append_point or extend_stroke, and is turned into colour, width and points by
 * parse_stroke. The text itself is the only state, so the number of points is counted from it; the
 * byte total of a board belongs to the caller.
 */
#include "boardmarks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace boardmarks {

QSize board_size(int width, int height)
{
    const int w = width > 0 ? std::min(width, kMaxBoardSide) : kDefaultWidth;
    const int h = height > 0 ? std::min(height, kMaxBoardSide) : kDefaultHeight;
    return QSize(w, h);
}

QPoint on_board(const QSize& size, int x, int y)
{
    // Pixels run from 0 to size - 1: on an 800 x 600 board (900, -5) becomes (799, 0).
    return QPoint(std::max(0, std::min(x, size.width() - 1)), std::max(0, std::min(y, size.height() - 1)));
}

std::string stroke_text(std::uint32_t color, int width, int x, int y)
{
    // The longest result, with three 11 character numbers, takes 52 bytes with its terminator.
    char head[64];
    std::snprintf(head, sizeof head, "stroke %08x %d %d,%d", unsigned(color), width, x, y);
    return head;
}

namespace {

std::size_t pointsOf(const std::string& text)
{
    // Each point holds exactly one comma and the head of a stroke none, so commas count points.
    return std::size_t(std::count(text.begin(), text.end(), ','));
}

std::string pointText(int x, int y)
{
    return " " + std::to_string(x) + "," + std::to_string(y);
}

}  // namespace

bool append_point(std::string& text, int x, int y)
{
    if (pointsOf(text) >= kMaxStrokePoints)
        return false;
    text += pointText(x, y);
    return true;
}

std::vector<QPoint> extend_stroke(std::string& text, const QSize& board, const std::vector<QPoint>& points,
                                  std::size_t& boardBytes)
{
    std::vector<QPoint> taken;
    // Counted once and then kept in step, so that a long stroke is not scanned again for every
    // point.
    std::size_t count = pointsOf(text);
    for (const QPoint& p : points) {
        const QPoint at = on_board(board, p.x(), p.y());
        const std::string more = pointText(at.x(), at.y());
        // Stopping at the first point that does not fit keeps the points taken an unbroken run
        // from the start of the input.
        if (count >= kMaxStrokePoints || boardBytes + more.size() > kMaxBoardBytes)
            break;
        text += more;
        boardBytes += more.size();
        ++count;
        taken.push_back(at);
    }
    return taken;
}

bool parse_stroke(const std::string& text, Stroke& out)
{
    // On false, out may already hold a colour, a width and some points; use it only after true.
    out = Stroke();
    std::istringstream in(text);
    std::string word, color;
    if (!(in >> word) || word != "stroke" || !(in >> color >> out.width))
        return false;
    char* end = nullptr;
    out.color = std::uint32_t(std::strtoul(color.c_str(), &end, 16));
    // Characters left after the hex digits reject the mark: "ff00zz" stops at the first z.
    if (!end || *end || out.width < 1 || out.width > 64)
        return false;
    std::string pt;
    while (in >> pt && out.points.size() < kMaxStrokePoints) {
        int x = 0, y = 0;
        char comma = 0;
        std::istringstream p(pt);
        if (!(p >> x >> comma >> y) || comma != ',')
            return false;
        out.points.emplace_back(x, y);
    }
    return !out.points.empty();
}

}  // namespace boardmarks
