// A looping GIF animation from frames with an alpha channel: GIF keeps one bit
// of transparency, so edges are blended over the colour the animation will be
// shown on (the matte).
#pragma once

#include <QColor>
#include <QImage>
#include <QVector>

class QIODevice;

// All frames have the size of the first; delayMs is rounded to hundredths of a second.
bool write_gif(const QVector<QImage>& frames, int delayMs, const QColor& matte, QIODevice* out);
