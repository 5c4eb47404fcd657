// The room-parameter reply and the gallery grid size it sets.
#pragma once

#include "webclient/replyrecords.h"

#include <QString>

#include <atomic>

// Columns and rows of a gallery page; 0 until a complete room-parameter reply.
extern std::atomic<int> g_gallery_grid_cols;
extern std::atomic<int> g_gallery_grid_rows;

// The square grid side for at most maxUsers tiles: the integer square root, 0 for
// zero or negative counts.
int gallery_grid_side(int maxUsers);

bool parse_param_info(const QString& json, ParamInfo* out, QString* error);
