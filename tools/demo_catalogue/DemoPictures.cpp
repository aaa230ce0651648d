/*
 * Picks a bottle style for each picture and renders it. bottleStyles draws from the Prng in a
 * fixed order for each style, so a seed always yields the same pictures. bottlePicture paints one
 * style into a 32 by 32 image with real alpha. keyedBitmap flattens that image into a 24-bit
 * bitmap with bitmapKey as the background.
 */
#include "DemoPictures.h"

#include "Prng.h"

#include <QPainter>

namespace demo {

namespace {

// Pixels fainter than this stay background in a bitmap: bitmaps have no
// partial transparency, and a faint fringe would show as a dark halo.
constexpr int opaqueFrom = 96;

QColor glassColour(Prng &rng, int hue)
{
    // One in eight is clear (pale, bright), one in eight smoked (dark), six in eight saturated.
    switch (rng.below(8)) {
    case 0: // clear glass
        return QColor::fromHsv(hue, rng.between(20, 50), rng.between(220, 250));
    case 1: // smoked glass
        return QColor::fromHsv(hue, rng.between(60, 120), rng.between(90, 130));
    default: return QColor::fromHsv(hue, rng.between(110, 210), rng.between(170, 245));
    }
}

const QList<QColor> &metals()
{
    static const QList<QColor> list = {
        QColor(212, 175, 55), // gold
        QColor(192, 196, 204), // silver
        QColor(224, 160, 140), // rose gold
        QColor(40, 40, 44), // lacquer black
        QColor(236, 232, 224), // pearl
        QColor(176, 120, 60), // bronze
    };
    return list;
}

// A value from 0 .. n-1 that differs from `previous`.
int differentFrom(Prng &rng, int n, int previous)
{
    // Draws from n - 1 values and shifts those at or above previous up by one: with n 12 and
    // previous 3, a draw of 3 becomes 4, and 3 never comes out. Since both start at 0, the first
    // style never has body 0 or cap 0.
    const int value = rng.below(n - 1);
    return value >= previous ? value + 1 : value;
}

} // namespace

QList<bottles::Style> bottleStyles(Prng &rng, int count)
{
    QList<bottles::Style> styles;
    styles.reserve(count);
    int body = 0;
    int cap = 0;
    int hue = 0;
    for (int i = 0; i < count; ++i) {
        body = differentFrom(rng, bottles::bodyCount, body);
        cap = differentFrom(rng, bottles::capCount, cap);
        // A step of 70 to 290 degrees keeps the new hue at least 70 from the last either way
        // round.
        hue = (hue + rng.between(70, 290)) % 360; // at least 70 degrees away

        bottles::Style style;
        style.body = static_cast<bottles::Body>(body);
        style.cap = static_cast<bottles::Cap>(cap);
        style.label = static_cast<bottles::Label>(rng.below(bottles::labelCount));
        style.glass = glassColour(rng, hue);
        // One cap in four takes the glass's opposite hue; the rest are a metal.
        style.capColour = rng.below(4) == 0 ? QColor::fromHsv((hue + 180) % 360, 150, 230)
                                            : metals().at(rng.below(static_cast<int>(metals().size())));
        style.labelColour = rng.below(3) == 0 ? QColor(240, 230, 200)
                                              : metals().at(rng.below(static_cast<int>(metals().size())));
        // Fill level 0.55 to 0.95 in steps of 0.01.
        style.level = rng.between(55, 95) / 100.0;
        styles.append(style);
    }
    return styles;
}

QImage bottlePicture(const bottles::Style &style)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    bottles::paint(painter, QRectF(0, 0, 32, 32), style);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage keyedBitmap(const QImage &picture)
{
    const QImage premultiplied = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage bitmap(picture.size(), QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = premultiplied.pixel(x, y);
            QRgb colour = bitmapKey;
            // Pixels below alpha 96 become the key colour.
            if (qAlpha(pixel) >= opaqueFrom) {
                // A premultiplied colour is that colour laid over black.
                colour = qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
                // A drawn pixel that lands exactly on the key is moved one step in red, so it is
                // not left undrawn.
                if (colour == bitmapKey)
                    colour = qRgb(254, 0, 255);
            }
            bitmap.setPixel(x, y, colour);
        }
    }
    return bitmap;
}

} // namespace demo
