/*
 * Computes where tiles, strip pages, the floating window and video frames go, and which capture
 * format, statistics texts and stream level apply. The functions keep no state, so callers hold
 * the page or first strip index and pass it in again. The strip functions must be given the same
 * count and perPage, or buttons and shown tiles will disagree.
 */
#include "video/videorules.h"

#include <algorithm>
#include <cmath>

namespace videorules {

// The limits are squares, so up to 16 tiles the grid has no more rows than columns. Five columns
// serve the rest: a full page of 26 takes six rows.
int galleryColumns(int tiles)
{
    if (tiles <= 1)
        return 1;
    if (tiles <= 4)
        return 2;
    if (tiles <= 9)
        return 3;
    if (tiles <= 16)
        return 4;
    return 5;
}

Cell galleryCell(int index, int columns)
{
    // Guards the division against 0 columns. Index 7 in 3 columns gives row 2, column 1.
    columns = std::max(1, columns);
    return Cell{index / columns, index % columns};
}

int gridSide(int value)
{
    return value <= 1 ? 3 : value;
}

int pageCapacity(int rows, int cols)
{
    // Sizes 0 and 0 give 3 x 3 = 9 tiles; 6 and 6 would give 36 and are cut to 26.
    return std::min(gridSide(rows) * gridSide(cols), kMaxTilesPerPage);
}

Arrows pageArrows(int index, int count)
{
    return Arrows{index - 1 >= 0, count - 1 >= index + 1};
}

int stripPerPage(int width, int tileWidth)
{
    const int n = tileWidth > 0 ? width / tileWidth : 0;
    // Two tile widths are held back and the result stays within 1 to 4: width 800 with 160-wide
    // tiles fits 5 and shows 3.
    return std::max(1, std::min(n - 2, 4));
}

int stripTurnForward(int first, int step, int count, int perPage)
{
    first += step;
    // Stepping back keeps the last page full: from 4 by 4 with 10 tiles, 4 a page, 8 becomes 6 and
    // tiles 6 to 9 show.
    if (first >= count || first + perPage >= count)
        first = count - perPage;
    return std::max(0, first);
}

int stripTurnBack(int first, int step, int count, int perPage)
{
    if (first > 0) {
        first -= step;
        if (first < 0)
            first = 0;
        else if (first + perPage >= count)
            first = count - perPage;
    }
    return std::max(0, first);
}

bool onStripPage(int index, int first, int perPage)
{
    return index >= first && index < first + perPage;
}

int stripShownCount(int count, int first, int perPage)
{
    // A partly filled last page: 10 tiles, first 8 and 4 a page leave 2.
    if (count < first + perPage && count >= perPage)
        return count - first;
    return std::min(perPage, count);
}

bool stripBackVisible(int first)
{
    return first > 0;
}

bool stripFrontVisible(int count, int first, int perPage)
{
    return count - first - perPage > 0;
}

QSize floatHideSize()
{
    return QSize(kFloatWidth, 60);
}

QSize floatMaxSize()
{
    return QSize(400, 256);
}

QSize floatMiniSize(int multiWidth)
{
    return QSize(multiWidth, 206);
}

int floatMultiHeight(int shownTiles, int pageButtonsShown, int buttonSize)
{
    return shownTiles * kFloatUnit + 40 + pageButtonsShown * buttonSize;
}

QPoint floatDefaultCorner(const QRect& screen)
{
    return QPoint(screen.x() + screen.width() - kFloatUnit - 80, screen.y() + kFloatUnit);
}

QRect pullInsideRight(const QRect& window, const QRect& screen)
{
    QRect r = window;
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    return r;
}

FramePlacement placeFrame(const QSize& frameSize, const QRect& area, bool keepAspect)
{
    FramePlacement p;
    if (frameSize.isEmpty() || area.isEmpty())
        return p;
    if (keepAspect) {
        // A 640x480 frame in a 320x180 area fits as 240x180 at x = 40, with bars left and right.
        const QSize fitted = frameSize.scaled(area.size(), Qt::KeepAspectRatio);
        p.source = QRect(QPoint(0, 0), frameSize);
        p.target = QRect(area.x() + (area.width() - fitted.width()) / 2,
                         area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
    } else {
        // Here the area's shape is fitted into the frame: 320x180 becomes 640x360 in a 640x480
        // frame, cut from y = 60.
        const QSize cut = area.size().scaled(frameSize, Qt::KeepAspectRatio);
        p.source = QRect((frameSize.width() - cut.width()) / 2, (frameSize.height() - cut.height()) / 2,
                         cut.width(), cut.height());
        p.target = area;
    }
    return p;
}

kovi::orv::CameraCapability chooseCaptureFormat(std::vector<kovi::orv::CameraCapability> modes,
                                                const kovi::orv::CameraCapability& wanted, bool* found)
{
    using kovi::orv::CameraCapability;
    std::stable_sort(modes.begin(), modes.end(),
                     [](const CameraCapability& a, const CameraCapability& b) { return a.width > b.width; });
    if (!modes.empty()) {
        const unsigned widest = modes.front().width;
        modes.erase(std::remove_if(modes.begin(), modes.end(),
                                   [widest](const CameraCapability& c) { return c.width < widest; }),
                    modes.end());
    }
    std::vector<CameraCapability> candidates;
    // The modes left share one width and, thanks to the stable sort, keep their listed order. For
    // 1280x720, modes 640x480 and 640x360 both become candidates, and 640x360 wins with distance
    // 0.
    for (const CameraCapability& c : modes) {
        if (c.width == wanted.width || c.height >= wanted.height)
            break;
        candidates.push_back(c);
    }
    if (found)
        *found = !candidates.empty();
    if (candidates.empty())
        return wanted;
    const double ratio = double(wanted.width) / double(wanted.height);
    const CameraCapability* best = nullptr;
    double bestDistance = 0;
    for (const CameraCapability& c : candidates) {
        const double d = std::fabs(ratio - double(c.width) / double(c.height));
        if (!best || d < bestDistance) {
            best = &c;
            bestDistance = d;
        }
    }
    CameraCapability chosen = *best;
    chosen.fps = wanted.fps;
    return chosen;
}

QStringList streamStatsTexts(long uploadRate, long downloadRate, long fps, long width, long height)
{
    // Whole-number division: 1536000 shows as 1500, and less than 1024 as 0.
    const long rate = std::max(uploadRate, downloadRate) / 1024;
    return {QStringLiteral("%1kbps %2fps").arg(rate).arg(fps), QStringLiteral("%1x%2").arg(width).arg(height)};
}

int subscribeLevel(bool speakerLayout, bool centreUser, const StreamLevels& levels)
{
    if (!speakerLayout)
        return levels.gallery;
    return centreUser ? levels.center : levels.thumbnail;
}

}  // namespace videorules
