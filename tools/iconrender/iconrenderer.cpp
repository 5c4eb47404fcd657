#include "iconrenderer.h"

#include "glyphpainter.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The colour the theme draws its glyphs' text-coloured parts in.
const char theme_text_colour[] = "#232629";

// The glyph alone on a transparent square of `side` px, in `colour`; an invalid
// colour keeps the SVG's own colours.
QImage glyph_layer(const ImageEntry& entry, const QString& themeDir, int side, const QColor& colour,
                   QString* error)
{
    QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    if (entry.source.startsWith('@')) {
        if (!paint_glyph(&painter, entry.source.mid(1), side, colour.isValid() ? colour : QColor(Qt::white))) {
            *error = QStringLiteral("line %1: no painted glyph \"%2\"").arg(entry.line).arg(entry.source);
            return QImage();
        }
        return layer;
    }
    const QString path = themeDir + '/' + entry.source;
    if (!QFile::exists(path)) {
        *error = QStringLiteral("line %1: no icon %2").arg(entry.line).arg(path);
        return QImage();
    }
    QFile file(path);
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    if (entry.textOnly && colour.isValid())
        text.replace(theme_text_colour, colour.name(QColor::HexRgb).toLatin1());
    QSvgRenderer svg(text);
    if (!svg.isValid()) {
        *error = QStringLiteral("line %1: cannot read %2").arg(entry.line).arg(path);
        return QImage();
    }
    // Keep the drawing's proportions, centred in the square.
    QSizeF drawn = svg.viewBoxF().size();
    if (drawn.isEmpty())
        drawn = QSizeF(side, side);
    drawn.scale(side, side, Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF((side - drawn.width()) / 2, (side - drawn.height()) / 2, drawn.width(), drawn.height()));
    if (colour.isValid() && !entry.textOnly) {
        // Tint: the glyph's coverage, filled with the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(layer.rect(), colour);
    }
    return layer;
}

} // namespace

QImage render_entry(const ImageEntry& entry, const QString& themeDir, int scale, QString* error)
{
    const QSize size = entry.size * scale;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int cells = qMax(1, entry.colours.size());
    const int cellWidth = size.width() / cells;
    QPainter painter(&image);
    for (int i = 0; i < cells; ++i) {
        const QRect cell(i * cellWidth, 0, cellWidth, size.height());
        if (entry.backdrop.isValid())
            painter.fillRect(cell, entry.backdrop);
        const int side = qRound(qMin(cell.width(), cell.height()) * entry.scale);
        const QImage layer =
            glyph_layer(entry, themeDir, side, entry.colours.isEmpty() ? QColor() : entry.colours.at(i), error);
        if (layer.isNull())
            return QImage();
        painter.drawImage(cell.x() + (cell.width() - side) / 2, cell.y() + (cell.height() - side) / 2, layer);
    }
    painter.end();
    // PNG files carry straight (not premultiplied) 8-bit RGBA.
    return image.convertToFormat(QImage::Format_ARGB32);
}
