// Reads a QR bitmap back: its modules, sampled from the 4 x 4 pixel squares, and the
// text they carry, decoded by an independent reader (zbar).
#pragma once

#include <QImage>
#include <QString>
#include <QVector>

namespace qrtest {

// The dark modules of an image of modulePixels pixels a module without quiet zone,
// row by row; empty when the image is not square, not a whole number of modules, or
// a module's pixels are not all black or all white.
QVector<QVector<bool>> read_modules(const QImage& image, int modulePixels);

// The text of a module matrix, drawn with a quiet zone for the reader; empty when
// nothing decodes.
QString decode_modules(const QVector<QVector<bool>>& modules);

}  // namespace qrtest
