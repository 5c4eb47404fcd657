/*
 * Compares colours channel by channel to find a coloured area or the synthetic camera's picture in
 * a grab, and reduces an image to a short text key. The camera search first takes the largest
 * connected area of the background colour, then scans that area's rectangle alone for mark pixels
 * and averages their positions. Both searches read converted copies, so the caller's image is left
 * as it was.
 */
#include "picturecheck.h"

#include <QCryptographicHash>

#include <vector>

#include <algorithm>
#include <cstdlib>

namespace orvtest {

bool near_colour(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QRect find_colour_area(const QImage& grab, QRgb colour, int tolerance)
{
    // RGB32 holds one QRgb per pixel, which makes the cast of a scan line below valid. A null grab
    // has size 0 x 0, so no loop runs and the result is an empty rectangle.
    const QImage image = grab.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // 0: not the colour, 1: the colour, not yet visited, 2: visited.
    std::vector<unsigned char> mask(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            mask[size_t(y) * w + x] = near_colour(line[x], colour, tolerance) ? 1 : 0;
    }
    QRect best;
    long bestCount = 0;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (mask[start] != 1)
            continue;
        // One area of touching pixels (4-neighbours), by a flood fill.
        long count = 0;
        // The bounds start inverted, so the first pixel taken from the stack sets all four.
        int left = w, right = -1, top = h, bottom = -1;
        stack.assign(1, start);
        // Pixels are marked when pushed, not when popped, so each enters the stack at most once.
        mask[start] = 2;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            ++count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next)
                if (n[0] >= 0 && n[0] < w && n[1] >= 0 && n[1] < h && mask[size_t(n[1]) * w + n[0]] == 1) {
                    mask[size_t(n[1]) * w + n[0]] = 2;
                    stack.push_back(n[1] * w + n[0]);
                }
        }
        // The strict comparison keeps the first area in scan order when two are equally large.
        if (count > bestCount) {
            bestCount = count;
            best = QRect(QPoint(left, top), QPoint(right, bottom));
        }
    }
    return best;
}

SyntheticPicture find_synthetic_picture(const QImage& grab, QRgb background, QRgb mark, int tolerance)
{
    SyntheticPicture out;
    out.area = find_colour_area(grab, background, tolerance);
    if (out.area.isEmpty())
        return out;
    const QImage image = grab.convertToFormat(QImage::Format_RGB32);
    long sumX = 0, sumY = 0, known = 0;
    for (int y = out.area.top(); y <= out.area.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = out.area.left(); x <= out.area.right(); ++x) {
            // The mark is tested first, so a pixel near both colours counts as mark and is counted
            // once in known.
            if (near_colour(line[x], mark, tolerance)) {
                ++out.markPixels;
                sumX += x;
                sumY += y;
                ++known;
            } else if (near_colour(line[x], background, tolerance)) {
                ++known;
            }
        }
    }
    // For a 320 x 180 area, 56448 known pixels of 57600 give 0.98.
    out.fill = double(known) / (double(out.area.width()) * double(out.area.height()));
    if (out.markPixels > 0)
        out.mark = QPoint(int(sumX / out.markPixels), int(sumY / out.markPixels));
    return out;
}

QString picture_key(const QImage& picture)
{
    if (picture.isNull())
        return QString();
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The size is hashed too: plain pictures of 20 x 10 and 10 x 20 pixels have the same bytes
    // otherwise.
    const QByteArray size = QByteArray::number(argb.width()) + 'x' + QByteArray::number(argb.height());
    hash.addData(size);
    for (int y = 0; y < argb.height(); ++y)
        hash.addData(reinterpret_cast<const char*>(argb.constScanLine(y)), argb.width() * 4);
    return QString::fromLatin1(hash.result().toHex().left(16));
}

}  // namespace orvtest
