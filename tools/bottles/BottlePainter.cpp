/*
 * Paints a perfume bottle in a fixed 32 by 32 grid. paint maps the caller's box onto that grid.
 * bodyShape picks an outline, the height where the neck meets it and the neck width. paintBody
 * fills that outline with glass, liquid, label and glint, and paintCap then draws the collar and
 * cap above shape.top, overlapping the body's upper edge. sideLit and rimPen give every part the
 * same left-lit shading and light outline.
 */
#include "BottlePainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace bottles {

namespace {

// Grid row where every body outline ends; liquid levels are measured up from here.
constexpr qreal bottom = 30.0;
// Horizontal middle of the grid; the collar, caps, plate and ribbon are centred on it.
constexpr qreal centre = 16.0;

struct BodyShape
{
    QPainterPath path;
    qreal top; // where the neck meets the body
    // Width of the collar that paintCap draws centred on centre.
    qreal neckWidth;
};

// The subpath is closed so the outline stroke also joins the last point back to the first.
QPainterPath polygonPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// Each case returns the outline with top set at or near its upper edge, which is where paintCap
// seats the collar; the heart uses 15, near the dip between its lobes.
BodyShape bodyShape(Body body)
{
    QPainterPath path;
    switch (body) {
    case Body::Flacon: path.addRoundedRect(QRectF(7, 13, 18, 17), 2.5, 2.5); return {path, 13, 6};
    case Body::Column: path.addRoundedRect(QRectF(10.5, 10, 11, 20), 3, 3); return {path, 10, 5};
    case Body::Sphere: path.addEllipse(QRectF(7.5, 13, 17, 17)); return {path, 13, 5};
    case Body::Egg:
        path.moveTo(16, 10.5);
        path.cubicTo(22, 10.5, 24, 19, 24, 23);
        path.cubicTo(24, 28, 20.5, 30, 16, 30);
        path.cubicTo(11.5, 30, 8, 28, 8, 23);
        path.cubicTo(8, 19, 10, 10.5, 16, 10.5);
        return {path, 10.5, 4};
    case Body::Pyramid: return {polygonPath({{11, 13}, {21, 13}, {26, 30}, {6, 30}}), 13, 6};
    case Body::Fan: return {polygonPath({{5.5, 13}, {26.5, 13}, {21, 30}, {11, 30}}), 13, 6};
    case Body::Heart:
        path.moveTo(16, 30);
        path.cubicTo(10, 25, 6, 22, 6, 18);
        path.cubicTo(6, 14.5, 9, 13, 11.5, 13);
        path.cubicTo(13.5, 13, 15.2, 14.2, 16, 15.5);
        path.cubicTo(16.8, 14.2, 18.5, 13, 20.5, 13);
        path.cubicTo(23, 13, 26, 14.5, 26, 18);
        path.cubicTo(26, 22, 22, 25, 16, 30);
        return {path, 15, 4};
    case Body::Octagon:
        return {
            polygonPath({{11, 12}, {21, 12}, {25.5, 16.5}, {25.5, 25.5}, {21, 30}, {11, 30}, {6.5, 25.5}, {6.5, 16.5}}),
            12, 6};
    case Body::Squat: path.addRoundedRect(QRectF(4.5, 19, 23, 11), 3, 3); return {path, 19, 7};
    case Body::Drop:
        path.moveTo(16, 10);
        path.cubicTo(19, 15, 25, 19, 25, 23.5);
        path.cubicTo(25, 27.5, 21, 30, 16, 30);
        path.cubicTo(11, 30, 7, 27.5, 7, 23.5);
        path.cubicTo(7, 19, 13, 15, 16, 10);
        return {path, 11, 3.5};
    case Body::Bell:
        path.moveTo(12.5, 11);
        path.lineTo(19.5, 11);
        path.cubicTo(20, 20, 26, 22, 26, 28);
        path.quadTo(26, 30, 24, 30);
        path.lineTo(8, 30);
        path.quadTo(6, 30, 6, 28);
        path.cubicTo(6, 22, 12, 20, 12.5, 11);
        return {path, 11, 5};
    case Body::Pebble: path.addEllipse(QRectF(4.5, 17, 23, 13)); return {path, 17, 5};
    }
    // Reached only for a value outside the enum: an empty path, top on the floor and no neck.
    return {path, bottom, 0};
}

// Linear blend of each channel, alpha included: t = 0 gives a, t = 1 gives b, and mix(black,
// white, 0.45) gives 0.45 in each colour channel.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Light from the left: a bright edge, the colour, a darker edge.
QLinearGradient sideLit(const QColor &colour, qreal left, qreal right)
{
    // The gradient runs along x only, from the part's left to its right edge, so every row of a
    // part is shaded alike.
    QLinearGradient g(left, 0, right, 0);
    g.setColorAt(0.0, mix(colour, Qt::white, 0.45));
    g.setColorAt(0.35, colour);
    g.setColorAt(1.0, mix(colour, Qt::black, 0.45));
    return g;
}

// Outlines stay lighter than the colour so dark glass still reads on black.
QPen rimPen(const QColor &colour, qreal width)
{
    // Halfway to white with alpha 230, so black glass still gets a mid-grey outline.
    QColor rim = mix(colour, Qt::white, 0.5);
    rim.setAlpha(230);
    return QPen(rim, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void paintBody(QPainter &p, const BodyShape &shape, const Style &style)
{
    const QRectF bounds = shape.path.boundingRect();

    // A pale translucent fill of the whole outline keeps the empty part above the liquid visible.
    QColor emptyGlass = mix(style.glass, Qt::white, 0.35);
    emptyGlass.setAlpha(120);
    p.setPen(Qt::NoPen);
    p.setBrush(emptyGlass);
    p.drawPath(shape.path);

    // The clip trims the liquid, label and glint rectangles to the outline; restore removes it
    // before the outline is stroked.
    p.save();
    p.setClipPath(shape.path);
    // Level is clamped to 0..1 first; a Flacon (top 13) at 0.75 gives 30 - 17 * 0.75 = 17.25.
    const qreal surface = bottom - (bottom - bounds.top()) * std::clamp(style.level, 0.0, 1.0);
    p.setBrush(sideLit(style.glass, bounds.left(), bounds.right()));
    p.drawRect(QRectF(bounds.left(), surface, bounds.width(), bottom - surface));

    // Band and plate sit halfway up the liquid column, (17.25 + 30) / 2 = 23.625 in that example;
    // the ribbon ignores this and spans the full height.
    const qreal middle = (std::max(surface, bounds.top()) + bottom) / 2;
    p.setBrush(sideLit(style.labelColour, bounds.left(), bounds.right()));
    switch (style.label) {
    case Label::None: break;
    case Label::Band: p.drawRect(QRectF(bounds.left(), middle - 1.75, bounds.width(), 3.5)); break;
    case Label::Plate: p.drawRoundedRect(QRectF(centre - 4.5, middle - 2.5, 9, 5), 1, 1); break;
    case Label::Ribbon: p.drawRect(QRectF(centre - 1.5, bounds.top(), 3, bounds.height())); break;
    }

    // The glint of the glass on the lit side.
    p.setBrush(QColor(255, 255, 255, 150));
    // A strip 1.6 wide, 2 units in from the left, from 2.5 below the top to 3 above the floor.
    p.drawRoundedRect(QRectF(bounds.left() + 2, bounds.top() + 2.5, 1.6, bounds.height() - 5.5), 0.8, 0.8);
    p.restore();

    // Stroked last and unclipped so the full line width shows over the fills.
    p.setBrush(Qt::NoBrush);
    p.setPen(rimPen(style.glass, 1.0));
    p.drawPath(shape.path);
}

// Every cap takes the smaller of its own height and room, so tall bodies get shorter caps: a
// Column (top 10) has base 7.5 and room 6.5, so a Tower shrinks from 9 to 6.5.
void paintCap(QPainter &p, const BodyShape &shape, const Style &style)
{
    const qreal base = shape.top - 2.5; // bottom of the cap, top of the collar
    const qreal room = base - 1; // the cap stays inside the grid

    // Collar between body and cap.
    p.setPen(Qt::NoPen);
    const QRectF collar(centre - shape.neckWidth / 2, base, shape.neckWidth, 3.3);
    p.setBrush(sideLit(mix(style.capColour, Qt::black, 0.2), collar.left(), collar.right()));
    p.drawRect(collar);

    QPainterPath cap;
    // Span of the cap's gradient; each case sets its own, 9 is the Cube's.
    qreal width = 9;
    switch (style.cap) {
    case Cap::Cube: {
        const qreal h = std::min<qreal>(6, room);
        cap.addRoundedRect(QRectF(centre - 4.5, base - h, 9, h), 1.2, 1.2);
        break;
    }
    case Cap::Ball: {
        const qreal d = std::min<qreal>(7, room);
        width = d;
        cap.addEllipse(QRectF(centre - d / 2, base - d, d, d));
        break;
    }
    case Cap::Tower: {
        const qreal h = std::min<qreal>(9, room);
        width = 6;
        cap.addRoundedRect(QRectF(centre - 3, base - h, 6, h), 1, 1);
        break;
    }
    case Cap::Crystal: {
        const qreal h = std::min<qreal>(8, room);
        width = 11;
        // Six points: widest 11 at 0.45 of the height, narrowing to 4 at the base and 5 at the
        // top.
        cap = polygonPath({{centre - 5.5, base - h * 0.45},
                           {centre - 2.5, base - h},
                           {centre + 2.5, base - h},
                           {centre + 5.5, base - h * 0.45},
                           {centre + 2, base},
                           {centre - 2, base}});
        break;
    }
    // Hose and bulb are painted at once rather than added to cap, so they lie under the pump drawn
    // afterwards; the bulb is fixed at x 2.5 to 8, left of the body.
    case Cap::Atomiser: {
        const qreal h = std::min<qreal>(4, room);
        width = 5;
        cap.addRoundedRect(QRectF(centre - 2.5, base - h, 5, h), 0.8, 0.8);
        // A hose from the pump to the squeeze bulb on the left.
        QPainterPath hose;
        hose.moveTo(centre - 2.5, base - h / 2);
        hose.cubicTo(centre - 6, base - h / 2 - 1.5, 9.5, base - 3.5, 7, base - 2);
        p.setPen(QPen(mix(style.capColour, Qt::white, 0.3), 1.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hose);
        const QRectF bulb(2.5, base - 4.5, 5.5, 6.5);
        p.setPen(rimPen(style.capColour, 0.8));
        p.setBrush(sideLit(style.capColour, bulb.left(), bulb.right()));
        p.drawEllipse(bulb);
        break;
    }
    case Cap::Disc: {
        // A flat lid with a low knob.
        const qreal h = std::min<qreal>(3.5, room);
        width = 12;
        cap.addRoundedRect(QRectF(centre - 6, base - h, 12, h), 1.5, 1.5);
        // The knob only appears if room exceeds the lid's height; its rect is knob + 1 tall so it
        // overlaps the lid by 1. A Squat (top 19) has room 15.5, lid 3.5 and knob 2.5.
        const qreal knob = std::min<qreal>(2.5, room - h);
        if (knob > 0)
            cap.addRoundedRect(QRectF(centre - 2.5, base - h - knob, 5, knob + 1), 1.2, 1.2);
        break;
    }
    case Cap::Spire: {
        const qreal h = std::min<qreal>(10, room);
        width = 8;
        cap = polygonPath({{centre - 4, base}, {centre + 4, base}, {centre, base - h}});
        break;
    }
    case Cap::Dome: {
        const qreal h = std::min<qreal>(6, room);
        width = 10;
        cap.moveTo(centre - 5, base);
        // With both control points 1.3h above base, the curve's peak is 3 * 1.3h * 2 / 8 = 0.975h,
        // just under h.
        cap.cubicTo(centre - 5, base - h * 1.3, centre + 5, base - h * 1.3, centre + 5, base);
        cap.closeSubpath();
        break;
    }
    }
    p.setPen(rimPen(style.capColour, 0.8));
    p.setBrush(sideLit(style.capColour, centre - width / 2, centre + width / 2));
    // simplified merges overlapping subpaths, such as the Disc's lid and knob, into one outline so
    // the rim does not stroke the seam.
    p.drawPath(cap.simplified());
}

} // namespace

// Translate then scale maps grid 0..32 onto the box, stretching it if not square; save and restore
// hand the painter back unchanged.
void paint(QPainter &painter, const QRectF &box, const Style &style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 32.0, box.height() / 32.0);
    // One shape feeds both calls so the cap sits on the body just drawn.
    const BodyShape shape = bodyShape(style.body);
    paintBody(painter, shape, style);
    paintCap(painter, shape, style);
    painter.restore();
}

} // namespace bottles
