// Makes the image of one table entry: theme SVGs through QtSvg, tinted to the
// entry's colours, or glyphs painted from geometry.
#pragma once

#include "imagetable.h"

#include <QImage>
#include <QVector>

// The entry's image at `scale` times its size (2 for the high-DPI copy), or a
// null image and an error when the source cannot be read.
QImage render_entry(const ImageEntry& entry, const QString& themeDir, int scale, QString* error);

// The frames of an animation: the entry's SVG is a strip of square frames, top
// to bottom, each drawn in the middle of an image of the entry's size.
QVector<QImage> render_frames(const ImageEntry& entry, const QString& themeDir, QString* error);
