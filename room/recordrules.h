// Rules of the recordings: folder and file names, the size of the mixed picture and
// the centre and grid mix layouts, as plain functions of their inputs.
#pragma once

#include "orv/imstreamexporter.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

namespace recordrules {

// 0 local screen recording, 1 server mix recording, 2 cloud recording.
enum RecordMode { LocalScreen = 0, ServerMix = 1, Cloud = 2 };

// "none", "all", "self", "others" for the audio kinds 0 to 3; any other kind is
// taken as "none".
QString audioKindName(int kind);
int normalisedAudioKind(int kind);

// The audio source a local recording takes: with the microphone closed, "self"
// becomes "none" and "all" becomes "others".
int audioSourceFor(int kind, bool microphoneOpen);

// The room id as it may appear in a folder name: anything outside [0-9A-Za-z_-]
// becomes "_".
QString folderSafeRoomId(const QString& roomId);

// "MIX_<room>_yyyy-MM-dd_hh.mm.ss" (stamp: the controller's creation time) or
// "SCR_<room>_yyyy-MM-dd" (stamp: today).
QString recordFolderName(bool mix, const QString& roomId, const QDateTime& stamp);

// "hh_mm_ss_.qsf" or "hh_mm_ss_<kind>.mp4" (".mp3" for sound only).
QString recordFileName(bool mix, const QTime& time, int audioKind, bool audioOnly);

// The name itself when folder holds nothing of that name, otherwise the first of
// name + "_2", "_3", ... (before the extension) that is free.
QString distinctFileName(const QString& folder, const QString& name);

// A mix path the engine refuses: one holding a character from U+4E00 to U+9FA5.
bool hasChineseCharacters(const QString& path);

// The size of the mixed picture: capture width × 1.215 with the thumbnail column,
// × 1.01 without; height × 1.01; each truncated.
QSize mixOutputSize(int captureWidth, int captureHeight, bool thumbnails);

// One tile as the layouts see it.
struct LayoutTile {
    std::string deviceId;
    bool visible = true;
};

// The speaker layout: the main stream at the left (when centreId is not empty) and,
// with thumbnails, a column of the other visible tiles at the right, as many as fit
// inside the picture.
std::vector<kovi::orv::MixRegion> centerLayout(const std::string& centreId, bool thumbnails,
                                               const std::vector<LayoutTile>& tiles);

// The gallery layout: the visible tiles with a stream, row by row, in a grid of rows
// × cols cells; tiles beyond the grid get no region.
std::vector<kovi::orv::MixRegion> gridLayout(int rows, int cols, const std::vector<LayoutTile>& tiles);

// The cell size of a grid of n rows or columns, rounded to 4 decimals.
float gridCellSize(int n);

}  // namespace recordrules
