/*
 * Turns the table text into ImageEntry values line by line and gives up at the first line that
 * does not fit. parse_image_table splits a line at white space and carries one ok flag through the
 * checks of target, size, colours, source and options, while the small parsers write straight into
 * the entry. An entry joins the list only after its checks have passed, so a half-filled one never
 * reaches the caller.
 */
#include "imagetable.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

bool parse_size(const QString& text, QSize* size)
{
    const QStringList parts = text.split('x');
    if (parts.size() > 2)
        return false;
    bool okW = false;
    // Starts true because a single number leaves the height unparsed: "32" means 32 by 32, "64x32"
    // is 64 wide and 32 high.
    bool okH = true;
    const int w = parts.at(0).toInt(&okW);
    const int h = parts.size() == 2 ? parts.at(1).toInt(&okH) : w;
    if (!okW || !okH || w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return false;
    *size = QSize(w, h);
    return true;
}

bool parse_colour(const QString& text, QColor* colour)
{
    // The form is checked first because QColor would also take colour names and shorter hex forms.
    static const QRegularExpression form(QStringLiteral("^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
    if (!form.match(text).hasMatch())
        return false;
    *colour = QColor(text); // "#aarrggbb" carries the opacity first
    return colour->isValid();
}

bool parse_options(const QString& text, ImageEntry* entry)
{
    for (const QString& option : text.split(',')) {
        const int eq = option.indexOf('=');
        // Refuses both a missing "=" and an empty key.
        if (eq <= 0)
            return false;
        const QString key = option.left(eq);
        const QString value = option.mid(eq + 1);
        if (key == QLatin1String("backdrop")) {
            if (!parse_colour(value, &entry->backdrop))
                return false;
        } else if (key == QLatin1String("scale")) {
            bool ok = false;
            entry->scale = value.toDouble(&ok);
            if (!ok || entry->scale <= 0.0 || entry->scale > 1.0)
                return false;
        } else if (key == QLatin1String("matte")) {
            // The matte is what edge pixels are blended over, so it has to be opaque itself.
            if (!parse_colour(value, &entry->matte) || entry->matte.alpha() != 255)
                return false;
        } else if (key == QLatin1String("delay")) {
            bool ok = false;
            entry->delayMs = value.toInt(&ok);
            if (!ok || entry->delayMs < 10 || entry->delayMs > 10000)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool parse_image_table(const QString& text, QVector<ImageEntry>* entries, QString* error)
{
    entries->clear();
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        ImageEntry entry;
        entry.line = i + 1;
        bool ok = fields.size() == 4 || fields.size() == 5;
        if (ok) {
            entry.target = fields.at(0);
            // Targets stay inside the output folder.
            ok = !entry.target.startsWith('/') && !entry.target.split('/').contains(QStringLiteral(".."));
        }
        ok = ok && parse_size(fields.at(1), &entry.size);
        // Runs even when the line has too few fields; value() then gives an empty string where
        // at() would be out of range.
        QString colours = fields.value(2);
        if (ok && colours.startsWith('~')) {
            entry.textOnly = true;
            colours.remove(0, 1);
            ok = !colours.contains(',');
        }
        if (ok && colours != QLatin1String("-")) {
            // After a bad colour the loop goes on without parsing, and the entry is dropped below.
            // Three colours at height 16 need a width of 48.
            for (const QString& c : colours.split(',')) {
                QColor colour;
                ok = ok && parse_colour(c, &colour);
                entry.colours.append(colour);
            }
            // Each state gets a square of the image's height.
            ok = ok && entry.size.width() == entry.size.height() * entry.colours.size();
        }
        if (ok) {
            entry.source = fields.at(3);
            ok = !entry.source.startsWith('/') && !entry.source.split('/').contains(QStringLiteral(".."));
        }
        // The field count is tested first, so the fifth field is read only when it exists.
        ok = ok && (fields.size() == 4 || parse_options(fields.at(4), &entry));
        if (!ok) {
            *error = QStringLiteral("line %1: cannot read \"%2\"").arg(i + 1).arg(line);
            entries->clear();
            return false;
        }
        entries->append(entry);
    }
    return true;
}
