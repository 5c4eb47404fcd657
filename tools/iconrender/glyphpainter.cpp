/*
 * Paints named shapes with QPainter from coordinates that are fractions of the square's side, so a
 * glyph keeps its proportions at other pixel sizes. paint_glyph finds the name in one static table
 * of lambdas, saves the painter's state, turns antialiasing on and runs the entry. The entries set
 * their own pens and brushes and share the helpers above the table for the box, outline, grid,
 * wave and arrow geometry. painted_glyph_names reads the same table, so a new entry there is
 * listed and paintable at once.
 */
#include "glyphpainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>
#include <map>

namespace {

using Painter = std::function<void(QPainter*, qreal side, const QColor&)>;

// The width is a sixteenth of the side but at least one pixel: side 64 gives 4, while side 12
// would give 0.75 and is raised to 1.
QPen outline_pen(qreal side, const QColor& colour)
{
    QPen pen(colour, qMax(1.0, side / 16.0));
    // QPen bevels its joins by default, which would cut the corners off the rectangles and the
    // diamond.
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QColor faded(QColor colour)
{
    // Scales the opacity the colour already has, so a see-through colour gets fainter still: 0.8
    // becomes 0.4.
    colour.setAlphaF(colour.alphaF() * 0.5);
    return colour;
}

// The square a shape sits in: the middle 70 % of the glyph.
QRectF shape_box(qreal side)
{
    // For side 100 the margin is 15 and the box runs from 15 to 85. Outlines are centred on the
    // box's edge, so the margin also holds their outer half.
    const qreal m = side * 0.15;
    return QRectF(m, m, side - 2 * m, side - 2 * m);
}

// Lines every sixth of the box, clipped to the shape.
void paint_grid(QPainter* p, const QPainterPath& shape, const QRectF& box, const QColor& colour, qreal width)
{
    // The clip must end with this function: the callers outline the same shape afterwards, and the
    // clip would cut away the outer half of that line.
    p->save();
    p->setClipPath(shape);
    p->setPen(QPen(colour, width));
    // Five lines each way; the box's own edges are left to the outline. A box 60 wide gets lines
    // at offsets 10, 20, 30, 40 and 50.
    for (int i = 1; i < 6; ++i) {
        const qreal x = box.left() + box.width() * i / 6.0;
        const qreal y = box.top() + box.height() * i / 6.0;
        p->drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
        p->drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    }
    p->restore();
}

QPainterPath wave(qreal side)
{
    const QRectF box = shape_box(side);
    QPainterPath path(QPointF(box.left(), box.center().y()));
    const qreal step = box.width() / 4.0;
    // Both control points of a segment lie this far from the middle line, and such a cubic reaches
    // three quarters of that. With side 100 the box is 70 high, amp is 21 and the crest stands
    // 15.75 from the middle.
    const qreal amp = box.height() * 0.3;
    for (int i = 0; i < 4; ++i) {
        const qreal x = box.left() + i * step;
        // y grows downwards, so the even segments rise and the odd ones dip; each ends on the
        // middle line, where the next one starts.
        const qreal dir = (i % 2 == 0) ? -1.0 : 1.0;
        path.cubicTo(QPointF(x + step * 0.35, box.center().y() + dir * amp),
                     QPointF(x + step * 0.65, box.center().y() + dir * amp),
                     QPointF(x + step, box.center().y()));
    }
    return path;
}

// An arrow head with its tip at `tip`, pointing along `angle` degrees.
QPolygonF arrow_head(const QPointF& tip, qreal angle, qreal size)
{
    QTransform t;
    t.translate(tip.x(), tip.y());
    // QTransform applies the last call to the points first: the head turns about its tip at the
    // origin and is then moved. In the other order the tip itself would swing away from its place.
    t.rotate(angle);
    return t.map(QPolygonF({QPointF(0, 0), QPointF(-size, -size * 0.55), QPointF(-size, size * 0.55)}));
}

void paint_arrow_line(QPainter* p, qreal side, const QColor& colour, bool bothEnds)
{
    const QRectF box = shape_box(side);
    const QPointF from = box.bottomLeft();
    const QPointF to = box.topRight();
    const qreal head = side * 0.28;
    p->setPen(QPen(colour, qMax(1.0, side / 16.0), Qt::SolidLine, Qt::FlatCap));
    // Unit vector along the shaft. The side must be above zero, or the length divided by is zero.
    const QPointF dir = (to - from) / QLineF(from, to).length();
    // The shaft stops 0.8 of a head short of the tip, so its blunt end stays hidden in the head,
    // whose base is a full head length back; the overlap of 0.2 leaves no gap.
    p->drawLine(bothEnds ? from + dir * head * 0.8 : from, to - dir * head * 0.8);
    p->setPen(Qt::NoPen);
    p->setBrush(colour);
    // The box is square, so the diagonal rises at 45 degrees; positive angles turn clockwise on
    // screen, hence -45 here and 135 for the opposite end.
    p->drawPolygon(arrow_head(to, -45.0, head));
    if (bothEnds)
        p->drawPolygon(arrow_head(from, 135.0, head));
}

const std::map<QString, Painter>& painters()
{
    // Built on the first call and kept. The map is ordered by key, so the names come out sorted
    // rather than in the order written here.
    static const std::map<QString, Painter> table = {
        {"rect-outline",
         [](QPainter* p, qreal s, const QColor& c) {
             // Only the pen is set, and drawRect also fills with the current brush, so the outline
             // shapes rely on the caller's painter having none.
             p->setPen(outline_pen(s, c));
             p->drawRect(shape_box(s));
         }},
        {"ellipse-outline",
         [](QPainter* p, qreal s, const QColor& c) {
             p->setPen(outline_pen(s, c));
             p->drawEllipse(shape_box(s));
         }},
        {"rect-filled",
         [](QPainter* p, qreal s, const QColor& c) { p->fillRect(shape_box(s), c); }},
        {"rect-grid",
         [](QPainter* p, qreal s, const QColor& c) {
             const QRectF box = shape_box(s);
             QPainterPath shape;
             shape.addRect(box);
             paint_grid(p, shape, box, c, qMax(1.0, s / 35.0));
             // Drawn after the grid so that the wider outline covers the ends of the lines: for
             // side 140 it is 8.75 wide against 4.
             p->setPen(outline_pen(s, c));
             p->drawRect(box);
         }},
        {"ellipse-filled",
         [](QPainter* p, qreal s, const QColor& c) {
             p->setPen(Qt::NoPen);
             p->setBrush(c);
             p->drawEllipse(shape_box(s));
         }},
        {"ellipse-grid",
         [](QPainter* p, qreal s, const QColor& c) {
             const QRectF box = shape_box(s);
             QPainterPath shape;
             shape.addEllipse(box);
             paint_grid(p, shape, box, c, qMax(1.0, s / 35.0));
             p->setPen(outline_pen(s, faded(c)));
             p->drawEllipse(box);
         }},
        {"diamond",
         [](QPainter* p, qreal s, const QColor& c) {
             const QRectF box = shape_box(s);
             p->setPen(outline_pen(s, c));
             p->drawPolygon(QPolygonF({QPointF(box.center().x(), box.top()), QPointF(box.right(), box.center().y()),
                                       QPointF(box.center().x(), box.bottom()), QPointF(box.left(), box.center().y())}));
         }},
        {"block-arrow",
         [](QPainter* p, qreal s, const QColor& c) {
             const QRectF b = shape_box(s);
             // The head takes the right 45 % of the box and the shaft the middle 40 % of its
             // height. With side 100 the head starts at x 53.5 and the shaft runs from y 36 to 64.
             const qreal midX = b.left() + b.width() * 0.55;
             p->setPen(Qt::NoPen);
             p->setBrush(c);
             p->drawPolygon(QPolygonF({QPointF(b.left(), b.top() + b.height() * 0.3),
                                       QPointF(midX, b.top() + b.height() * 0.3), QPointF(midX, b.top()),
                                       QPointF(b.right(), b.center().y()), QPointF(midX, b.bottom()),
                                       QPointF(midX, b.top() + b.height() * 0.7),
                                       QPointF(b.left(), b.top() + b.height() * 0.7)}));
         }},
        {"arrow-line", [](QPainter* p, qreal s, const QColor& c) { paint_arrow_line(p, s, c, false); }},
        {"arrow-line-both", [](QPainter* p, qreal s, const QColor& c) { paint_arrow_line(p, s, c, true); }},
        {"wave-thin",
         [](QPainter* p, qreal s, const QColor& c) {
             p->setPen(QPen(c, qMax(1.0, s / 18.0), Qt::SolidLine, Qt::RoundCap));
             p->drawPath(wave(s));
         }},
        {"wave-thick",
         [](QPainter* p, qreal s, const QColor& c) {
             // The round caps reach a twelfth of the side past the box, which the 15 % margin
             // still holds.
             p->setPen(QPen(c, s / 6.0, Qt::SolidLine, Qt::RoundCap));
             p->drawPath(wave(s));
         }},
        {"marker-ring",
         [](QPainter* p, qreal s, const QColor& c) {
             const QPointF centre(s / 2.0, s / 2.0);
             p->setPen(QPen(c, s / 14.0));
             // The ring must stay hollow, so the brush is set only for the dot that follows. The
             // ring's outer edge lies at about 0.436 of the side from the centre, inside the
             // square.
             p->setBrush(Qt::NoBrush);
             p->drawEllipse(centre, s * 0.40, s * 0.40);
             p->setPen(Qt::NoPen);
             p->setBrush(c);
             p->drawEllipse(centre, s * 0.16, s * 0.16);
         }},
        {"marker-glow",
         [](QPainter* p, qreal s, const QColor& c) {
             const QPointF centre(s / 2.0, s / 2.0);
             QRadialGradient glow(centre, s / 2.0);
             // The last stop is the glyph's own colour at zero opacity, so the halo runs out at
             // the circle's edge without a visible rim.
             QColor edge = c;
             edge.setAlpha(0);
             QColor halo = c;
             halo.setAlphaF(c.alphaF() * 0.45);
             glow.setColorAt(0.0, c);
             // Solid up to 35 % of the radius, a quick drop to the halo by 45 %, then a slow fade:
             // with side 100 these lie 17.5 and 22.5 pixels from the centre.
             glow.setColorAt(0.35, c);
             glow.setColorAt(0.45, halo);
             glow.setColorAt(1.0, edge);
             p->setPen(Qt::NoPen);
             p->setBrush(glow);
             p->drawEllipse(centre, s / 2.0, s / 2.0);
         }},
    };
    return table;
}

} // namespace

QStringList painted_glyph_names()
{
    QStringList names;
    for (const auto& entry : painters())
        names << entry.first;
    return names;
}

bool paint_glyph(QPainter* painter, const QString& name, int side, const QColor& colour)
{
    const auto it = painters().find(name);
    if (it == painters().end())
        return false;
    // An unknown name has returned before this, leaving the painter untouched; for a known one the
    // pen, brush and hints the entry sets are undone by the restore.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    it->second(painter, side, colour);
    painter->restore();
    return true;
}
