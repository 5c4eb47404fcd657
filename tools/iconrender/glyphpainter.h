// Glyphs the icon theme lacks, painted from geometry: filled and grid-filled
// shapes, the pointer markers, arrows and waves of the annotation tools.
#pragma once

#include <QColor>
#include <QStringList>

class QPainter;

// The names after "@" that a table may use as a source.
QStringList painted_glyph_names();

// Paints the glyph `name` into the square (0, 0, side, side) of the painter in
// `colour`; false for an unknown name.
bool paint_glyph(QPainter* painter, const QString& name, int side, const QColor& colour);
