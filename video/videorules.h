// Placement, paging and sizing rules of the video tiles, their grid pages, strips and
// floating window, as plain functions of their inputs.
#pragma once

#include "orv/orvtypes.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

namespace videorules {

// A gallery page never holds more tiles than this, whatever the room allows.
const int kMaxTilesPerPage = 26;

// Columns of a gallery page holding the given number of tiles.
int galleryColumns(int tiles);

// Row and column of the tile at list index k on a page of the given columns.
struct Cell {
    int row = 0;
    int column = 0;
    bool operator==(const Cell& o) const { return row == o.row && column == o.column; }
};
Cell galleryCell(int index, int columns);

// One side of a page's capacity grid from the room's gallery size (1 or less: 3).
int gridSide(int value);
// Tiles a page holds: rows x cols of the capacity grid, at most kMaxTilesPerPage.
int pageCapacity(int rows, int cols);

// Which page arrows a gallery shows for the shown page index of count pages.
struct Arrows {
    bool left = false;
    bool right = false;
};
Arrows pageArrows(int index, int count);

// Tiles a page of a horizontal strip of the given width shows.
int stripPerPage(int width, int tileWidth);
// The first index of the shown strip page after a turn forwards or backwards.
// It is never negative, also with fewer tiles than fit a page.
int stripTurnForward(int first, int step, int count, int perPage);
int stripTurnBack(int first, int step, int count, int perPage);
bool onStripPage(int index, int first, int perPage);
// How many tiles the shown page of a strip holds.
int stripShownCount(int count, int first, int perPage);
// The page buttons a strip shows.
bool stripBackVisible(int first);
bool stripFrontVisible(int count, int first, int perPage);

// The floating window.
enum FloatMode { FloatHide = 0, FloatMini = 1, FloatMulti = 2, FloatMax = 3 };
const int kFloatUnit = 160;      // height a tile takes in the multi mode
const int kFloatWidth = 228;     // width of the hide, mini and multi modes
QSize floatHideSize();
QSize floatMaxSize();
QSize floatMiniSize(int multiWidth);
// Height of the multi mode for the tiles shown and the strip's page buttons shown.
int floatMultiHeight(int shownTiles, int pageButtonsShown, int buttonSize);
// Where the window first stands on a screen of that geometry.
QPoint floatDefaultCorner(const QRect& screen);
// The window moved left so that it ends at the screen's right edge when it pokes out.
QRect pullInsideRight(const QRect& window, const QRect& screen);

// Where a frame of frameSize is painted in area: with keepAspect the whole frame,
// scaled to fit and centred (bars on two sides); without, the area is filled and the
// frame's middle is cut to the area's shape. Nothing is ever stretched.
struct FramePlacement {
    QRect source;  // part of the frame
    QRect target;  // part of the area
};
FramePlacement placeFrame(const QSize& frameSize, const QRect& area, bool keepAspect);

// The capture format for a camera with these modes when `wanted` is asked for: the
// widest modes are kept; the walk stops at the first that has the wanted width or at
// least the wanted height, and of the modes before it the one nearest in shape wins
// (at the wanted frame rate, the mode's fourth value); with none before it, the wanted
// format itself. found tells which of the two it was.
kovi::orv::CameraCapability chooseCaptureFormat(std::vector<kovi::orv::CameraCapability> modes,
                                                const kovi::orv::CameraCapability& wanted, bool* found);

// The two statistics texts of a tile: "<kbit/s>kbps <fps>fps" from the larger of the
// two rates (bit/s) and "<width>x<height>".
QStringList streamStatsTexts(long uploadRate, long downloadRate, long fps, long width, long height);

// The level a stream is asked for when it is subscribed: the user the centre shows,
// in the speaker layout (also with the float window), gets the centre level, the
// strip's other tiles the thumbnail level; every tile of the gallery the gallery level.
struct StreamLevels {
    int center = 4;
    int gallery = 2;
    int thumbnail = 1;
};
int subscribeLevel(bool speakerLayout, bool centreUser, const StreamLevels& levels);

}  // namespace videorules
