// The table that says which image is made from what: one line per image,
// "target size colours source [options]", read by the icon renderer.
// colours: "-" (the SVG's own), "#rrggbb[,#rrggbb...]" (the glyph tinted, one
// square per colour side by side; "#aarrggbb" for a see-through one) or
// "~#rrggbb" (the theme's text colour replaced, accent colours kept).
// options: "backdrop=#aarrggbb" fills each square, "scale=0.6" shrinks the glyph;
// for a ".gif" target (an animation from a strip of frames) "matte=#rrggbb" and
// "delay=ms".
#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QVector>

struct ImageEntry {
    QString target;          // path of the image, relative to the output folder
    QSize size;              // pixel size of the whole image
    QVector<QColor> colours; // one per state square, side by side; empty: the source's own colours
    bool textOnly = false;   // "~colour": only the theme's text colour is replaced, accents stay
    QString source;          // an SVG of the theme (relative to it) or "@shape", painted from geometry
    QColor backdrop;         // fills each square behind the glyph when valid
    qreal scale = 1.0;       // share of the square the glyph takes, centred
    QColor matte;            // animations: the colour edges are blended over (GIF has no partial alpha)
    int delayMs = 60;        // animations: time per frame
    int line = 0;            // line of the table, for messages
};

// Reads the table text; a line it cannot read gives an error naming the line
// and no entries. Blank lines and lines starting with '#' are skipped.
bool parse_image_table(const QString& text, QVector<ImageEntry>* entries, QString* error);
