#include "iconrenderer.h"

#include "glyphpainter.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The colour the theme draws its glyphs' text-coloured parts in.
const char theme_text_colour[] = "#232629";

// Reads the entry's SVG into the renderer, with the theme's text colour
// replaced when the entry asks for it.
bool load_svg(const ImageEntry& entry, const QString& themeDir, const QColor& colour, QSvgRenderer* svg,
              QString* error)
{
    const QString path = themeDir + '/' + entry.source;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("line %1: no icon %2").arg(entry.line).arg(path);
        return false;
    }
    QByteArray text = file.readAll();
    if (entry.textOnly && colour.isValid())
        text.replace(theme_text_colour, colour.name(QColor::HexRgb).toLatin1());
    if (!svg->load(text)) {
        *error = QStringLiteral("line %1: cannot read %2").arg(entry.line).arg(path);
        return false;
    }
    return true;
}

// Draws the SVG over the whole image, keeping its proportions and centred, and
// tints it unless the entry keeps the SVG's own colours.
void draw_svg(QSvgRenderer* svg, const ImageEntry& entry, const QColor& colour, QImage* image)
{
    QPainter painter(image);
    QSizeF drawn = svg->viewBoxF().size();
    if (drawn.isEmpty())
        drawn = image->size();
    drawn.scale(image->size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, QRectF((image->width() - drawn.width()) / 2, (image->height() - drawn.height()) / 2,
                                 drawn.width(), drawn.height()));
    if (colour.isValid() && !entry.textOnly) {
        // Tint: the glyph's coverage, filled with the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image->rect(), colour);
    }
}

QImage transparent_image(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The glyph alone on a transparent square of `side` px, in `colour`; an invalid
// colour keeps the SVG's own colours.
QImage glyph_layer(const ImageEntry& entry, const QString& themeDir, int side, const QColor& colour,
                   QString* error)
{
    QImage layer = transparent_image(QSize(side, side));
    if (entry.source.startsWith('@')) {
        QPainter painter(&layer);
        if (!paint_glyph(&painter, entry.source.mid(1), side, colour.isValid() ? colour : QColor(Qt::white))) {
            *error = QStringLiteral("line %1: no painted glyph \"%2\"").arg(entry.line).arg(entry.source);
            return QImage();
        }
        return layer;
    }
    QSvgRenderer svg;
    if (!load_svg(entry, themeDir, colour, &svg, error))
        return QImage();
    draw_svg(&svg, entry, colour, &layer);
    return layer;
}

} // namespace

QImage render_entry(const ImageEntry& entry, const QString& themeDir, int scale, QString* error)
{
    const QSize size = entry.size * scale;
    QImage image = transparent_image(size);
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

QVector<QImage> render_frames(const ImageEntry& entry, const QString& themeDir, QString* error)
{
    const QColor colour = entry.colours.isEmpty() ? QColor() : entry.colours.first();
    QSvgRenderer svg;
    if (entry.source.startsWith('@') || !load_svg(entry, themeDir, colour, &svg, error)) {
        if (error->isEmpty())
            *error = QStringLiteral("line %1: an animation comes from an SVG strip").arg(entry.line);
        return {};
    }
    // The theme's animations are strips of square frames, top to bottom.
    const QSizeF box = svg.viewBoxF().size();
    const int count = box.width() > 0 ? qMax(1, qRound(box.height() / box.width())) : 1;
    const int side = entry.size.width();
    QImage strip = transparent_image(QSize(side, side * count));
    draw_svg(&svg, entry, colour, &strip);
    QVector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage frame = transparent_image(entry.size);
        QPainter painter(&frame);
        const int s = qRound(side * entry.scale);
        painter.drawImage(QRect((side - s) / 2, (entry.size.height() - s) / 2, s, s), strip,
                          QRect(0, i * side, side, side));
        painter.end();
        frames.append(frame.convertToFormat(QImage::Format_ARGB32));
    }
    return frames;
}
