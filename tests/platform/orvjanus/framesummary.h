// What the media tests tell of a received picture: its size, the colour of its ground
// (the darkest of a few points, so that a light mark passing over one does not count)
// and a checksum that changes when anything in it moves.
#pragma once

#include "orv/ivideorenderview.h"

#include <QColor>
#include <QString>

#include <cstdint>

inline QString frameSummary(const kovi::orv::VideoFrame& f)
{
    if (!f.data || f.width <= 0 || f.height <= 0)
        return QString("empty");
    auto at = [&](int x, int y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(f.data + std::size_t(y) * std::size_t(f.stride));
        return QColor::fromRgb(row[x]);
    };
    QColor ground = at(f.width / 10, f.height / 10);
    for (const QColor& c : {at(f.width * 9 / 10, f.height / 10), at(f.width / 10, f.height * 9 / 10),
                            at(f.width * 9 / 10, f.height * 9 / 10)})
        if (c.red() + c.green() + c.blue() < ground.red() + ground.green() + ground.blue())
            ground = c;
    std::uint32_t sum = 0;
    for (int y = 0; y < f.height; y += 3) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(f.data + std::size_t(y) * std::size_t(f.stride));
        for (int x = 0; x < f.width; x += 3)
            sum = sum * 31u + (row[x] >> 4 & 0x0f0f0f);
    }
    return QString("%1x%2 %3 %4").arg(f.width).arg(f.height).arg(ground.name().mid(1)).arg(sum, 8, 16, QChar('0'));
}

// Whether a colour given as "rrggbb" is within tolerance of expected in each channel.
inline bool nearColour(const QString& rrggbb, QRgb expected, int tolerance = 24)
{
    const QColor c("#" + rrggbb);
    return c.isValid() && std::abs(c.red() - qRed(expected)) <= tolerance
           && std::abs(c.green() - qGreen(expected)) <= tolerance && std::abs(c.blue() - qBlue(expected)) <= tolerance;
}
