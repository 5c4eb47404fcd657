// Finding a known picture in a grab of a window: the synthetic camera's plain
// background with its moving round mark, or a plain colour area (a shared window's
// content), after the picture went through an encoder and a scaler. For tests that
// compare what one program shows of another's camera or share.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

namespace orvtest {

// Each channel of a within tolerance of b's (alpha ignored).
bool near_colour(QRgb a, QRgb b, int tolerance);

// The bounds of the largest area of touching pixels near colour in grab, so that
// controls of like colours elsewhere in the window do not count. Empty when no pixel
// is near it.
QRect find_colour_area(const QImage& grab, QRgb colour, int tolerance = 40);

// Where a picture of the synthetic camera shows in a grab.
struct SyntheticPicture {
    QRect area;             // the background's area; empty: not found
    QPoint mark{-1, -1};    // the centre of the mark's pixels in the area; (-1, -1): none
    int markPixels = 0;
    double fill = 0;        // the share of the area's pixels near the background or the mark
};
SyntheticPicture find_synthetic_picture(const QImage& grab, QRgb background, QRgb mark, int tolerance = 40);

// A short key of a picture's pixels, the same for equal pictures whatever their
// format (a label's pixmap in a program, the image file it was loaded from).
QString picture_key(const QImage& picture);

}  // namespace orvtest
