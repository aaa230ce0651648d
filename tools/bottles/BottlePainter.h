#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Draws a stylised perfume bottle. Used at 32 x 32 for the demo catalogue and
// at other sizes for the program's artwork, so all bottles share one look.
namespace bottles {

enum class Body { Flacon, Column, Sphere, Egg, Pyramid, Fan, Heart, Octagon, Squat, Drop, Bell, Pebble };
enum class Cap { Cube, Ball, Tower, Crystal, Atomiser, Disc, Spire, Dome };
enum class Label { None, Band, Plate, Ribbon };

inline constexpr int bodyCount = 12;
inline constexpr int capCount = 8;
inline constexpr int labelCount = 4;

struct Style
{
    Body body = Body::Flacon;
    Cap cap = Cap::Cube;
    Label label = Label::None;
    QColor glass; // colour of the perfume inside
    QColor capColour;
    QColor labelColour;
    qreal level = 0.75; // how full the bottle is, 0..1
};

// Paints the bottle into `box`, which is taken as a 32 x 32 grid scaled to
// its size; the bottle stays one grid unit clear of the box's left, right
// and bottom edges.
void paint(QPainter &painter, const QRectF &box, const Style &style);

} // namespace bottles
