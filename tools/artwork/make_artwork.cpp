// make_artwork FOLDER
// Draws the program's pictures (the start plate, the database shelf, the
// lifeline drop, the About title and the settings picture) as PNG files into
// FOLDER, each also at twice the size as NAME@2x.png for high-density
// screens, and the program's icon in the desktop's sizes as
// icons/<size>.png. The PNGs are kept in assets/; run this again only to
// redraw them (the "artwork" build target writes them there).

#include "tools/bottles/BottlePainter.h"

#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <cstdlib>

namespace {

// Each metal comes as a light, mid and dark tone, ready for metalGradient.
const QColor goldLight(250, 232, 150);
const QColor gold(212, 175, 55);
const QColor goldDark(120, 92, 28);
const QColor silverLight(248, 248, 252);
const QColor silver(180, 186, 196);
const QColor silverDark(96, 100, 110);

// The artwork must not silently fall back to another typeface.
QFont font(const QString &family, int pixelSize, QFont::Weight weight, bool italic = false)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferFullHinting);
    // QFontInfo reports the family actually matched. Any substitution stops the tool with status 1
    // before a picture is drawn in another face.
    if (QFontInfo(f).family() != family) {
        std::fprintf(stderr, "make_artwork: the font %s is missing\n", qPrintable(family));
        std::exit(1);
    }
    return f;
}

QLinearGradient metalGradient(qreal top, qreal bottom, const QColor &light, const QColor &mid, const QColor &dark)
{
    // Vertical only, so every x gets the same bands. The close stops at 0.45 and 0.55 make a sharp
    // mid-to-dark edge across the middle, and both ends return to the light tone.
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0.0, light);
    g.setColorAt(0.45, mid);
    g.setColorAt(0.55, dark);
    g.setColorAt(1.0, light);
    return g;
}

// Every picture is drawn in its logical size's units; `scale` 2 gives the
// high-density version.
QImage blackCanvas(int width, int height, qreal scale)
{
    // qRound keeps odd sizes whole: 91 x 51 at scale 2 gives 182 x 102, an opaque canvas.
    QImage image(qRound(width * scale), qRound(height * scale), QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// The gold-rimmed plate behind both picture buttons.
void paintPlate(QPainter &p, const QSize &size)
{
    // Inset by half a unit so the 1-unit pen falls on whole pixels instead of blurring over two.
    const QRectF outer(0.5, 0.5, size.width() - 1, size.height() - 1);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(34, 30, 26));
    fill.setColorAt(1, QColor(6, 6, 8));
    p.setBrush(fill);
    p.setPen(QPen(QBrush(metalGradient(0, size.height(), goldLight, gold, goldDark)), 1));
    p.drawRoundedRect(outer, 5, 5);
    QColor inner = gold;
    inner.setAlpha(70);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(inner, 1));
    // The inner line sits 2.5 units in, with a smaller corner radius so it runs parallel to the
    // outer one.
    p.drawRoundedRect(outer.adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
}

void paintMetalText(QPainter &p, const QPointF &baseline, const QFont &f, const QString &text,
                    const QGradient &gradient)
{
    QPainterPath path;
    path.addText(baseline, f, text);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawPath(path);
}

// Text centred horizontally on `centreX`.
void paintCentredText(QPainter &p, qreal centreX, qreal baseline, const QFont &f, const QString &text,
                      const QGradient &gradient)
{
    QPainterPath path;
    // The text is measured at the origin first. Subtracting the bounds' left edge removes the
    // glyphs' side bearing, so the ink itself is centred. For example, width 40, left edge 1 and
    // centre 60 give x = 39.
    path.addText(0, 0, f, text);
    const qreal width = path.boundingRect().width();
    paintMetalText(p, QPointF(centreX - width / 2 - path.boundingRect().left(), baseline), f, text, gradient);
}

void paintSparkle(QPainter &p, const QPointF &at, qreal radius, const QColor &colour)
{
    QPainterPath star;
    // Four quadratic curves, each pulled toward the centre, make a four-pointed star with points
    // `radius` away up, right, down and left.
    star.moveTo(at.x(), at.y() - radius);
    star.quadTo(at, QPointF(at.x() + radius, at.y()));
    star.quadTo(at, QPointF(at.x(), at.y() + radius));
    star.quadTo(at, QPointF(at.x() - radius, at.y()));
    star.quadTo(at, QPointF(at.x(), at.y() - radius));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(star);
}

bottles::Style style(bottles::Body body, bottles::Cap cap, bottles::Label label, const QColor &glass,
                     const QColor &capColour, qreal level = 0.75)
{
    bottles::Style s;
    s.body = body;
    s.cap = cap;
    s.label = label;
    s.glass = glass;
    s.capColour = capColour;
    // Every picture uses the same cream label colour.
    s.labelColour = QColor(240, 230, 200);
    s.level = level;
    return s;
}

// imgNew, 91 x 51: starts a game.
QImage newGamePicture(qreal scale)
{
    QImage image = blackCanvas(91, 51, scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    paintPlate(p, QSize(91, 51));
    bottles::paint(
        p, QRectF(5, 8, 30, 38),
        style(bottles::Body::Octagon, bottles::Cap::Crystal, bottles::Label::Plate, QColor(232, 96, 140), gold));
    const QFont f = font(QStringLiteral("DejaVu Serif"), 14, QFont::Bold);
    const QLinearGradient g = metalGradient(10, 42, goldLight, gold, goldDark);
    paintCentredText(p, 60, 23, f, QStringLiteral("NEW"), g);
    paintCentredText(p, 60, 40, f, QStringLiteral("GAME"), g);
    paintSparkle(p, QPointF(33, 11), 3.5, silverLight);
    return image;
}

// imgDB, 97 x 106: opens the perfume database.
QImage databasePicture(qreal scale)
{
    QImage image = blackCanvas(97, 106, scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    paintPlate(p, QSize(97, 106));

    using B = bottles::Body;
    using C = bottles::Cap;
    using L = bottles::Label;
    const bottles::Style upper[] = {
        style(B::Column, C::Ball, L::Band, QColor(90, 170, 240), silver),
        style(B::Heart, C::Cube, L::None, QColor(236, 84, 120), gold),
        style(B::Sphere, C::Atomiser, L::None, QColor(250, 196, 80), gold),
        style(B::Bell, C::Tower, L::Ribbon, QColor(150, 220, 160), silverDark),
    };
    const bottles::Style lower[] = {
        style(B::Drop, C::Spire, L::None, QColor(180, 120, 230), silver),
        style(B::Flacon, C::Disc, L::Plate, QColor(246, 168, 70), QColor(40, 40, 44)),
        style(B::Egg, C::Dome, L::Band, QColor(120, 220, 230), gold),
        style(B::Octagon, C::Crystal, L::None, QColor(240, 120, 150), silver),
    };
    QFont heading = font(QStringLiteral("DejaVu Serif"), 9, QFont::Bold);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    paintCentredText(p, 48.5, 16, heading, QStringLiteral("PERFUME"), metalGradient(8, 17, goldLight, gold, goldDark));

    const qreal shelves[] = {47, 77};
    for (int row = 0; row < 2; ++row) {
        const qreal top = shelves[row];
        for (int i = 0; i < 4; ++i) {
            // A 32-unit grid ends its bottles one unit above the box bottom.
            const QRectF box(8 + i * 20.5, top - 30 * 26.0 / 32, 20, 26);
            bottles::paint(p, box, row == 0 ? upper[i] : lower[i]);
        }
        p.setPen(Qt::NoPen);
        // A gold shelf 3 units thick under each row, then a translucent black strip just below it.
        p.setBrush(metalGradient(top, top + 3, goldLight, gold, goldDark));
        p.drawRect(QRectF(7, top, 83, 3));
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRect(QRectF(8, top + 3, 81, 1.5));
    }
    QFont f = font(QStringLiteral("DejaVu Sans"), 10, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    paintCentredText(p, 48.5, 96, f, QStringLiteral("DATABASE"),
                     metalGradient(87, 97, silverLight, silver, silverDark));
    return image;
}

// The lifeline picture, 32 x 32 with transparency: a glowing drop that sits
// inside a red ring on black.
QImage lifelinePicture(qreal scale)
{
    // Drawn premultiplied and converted to plain ARGB32 at the end, as the icon is.
    QImage image(qRound(32 * scale), qRound(32 * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);

    // The glow is centred slightly below the middle and fades to fully clear at radius 15.
    QRadialGradient glow(QPointF(16, 18), 15);
    glow.setColorAt(0.0, QColor(140, 235, 255, 220));
    glow.setColorAt(0.6, QColor(60, 170, 255, 110));
    glow.setColorAt(1.0, QColor(40, 120, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QRectF(1, 3, 30, 30));

    QPainterPath drop;
    // A pointed top at (16, 4), widest at y = 20 between x = 8 and 24, and a round bottom at y =
    // 28.5.
    drop.moveTo(16, 4);
    drop.cubicTo(19, 10, 24, 14, 24, 20);
    drop.cubicTo(24, 25, 20.5, 28.5, 16, 28.5);
    drop.cubicTo(11.5, 28.5, 8, 25, 8, 20);
    drop.cubicTo(8, 14, 13, 10, 16, 4);
    QRadialGradient body(QPointF(13, 17), 13);
    body.setColorAt(0.0, QColor(240, 255, 255));
    body.setColorAt(0.35, QColor(110, 220, 250));
    body.setColorAt(1.0, QColor(20, 90, 200));
    p.setBrush(body);
    p.setPen(QPen(QColor(200, 245, 255), 0.8));
    p.drawPath(drop);

    p.setPen(QPen(QColor(255, 255, 255, 220), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath shine;
    shine.moveTo(11.5, 17);
    shine.quadTo(11.5, 13.5, 14, 11);
    p.drawPath(shine);
    paintSparkle(p, QPointF(24, 7), 4, QColor(255, 255, 255));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The standard 16-colour palette of old displays, for the title's look.
QList<QRgb> sixteenColours()
{
    // Black first, then the dark colours, then the bright ones. The indexed conversion picks among
    // these sixteen only.
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// The About title, 128 x 27: white letters on black in sixteen colours.
QImage titlePicture(qreal scale)
{
    QImage image = blackCanvas(128, 27, scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QFont f = font(QStringLiteral("DejaVu Serif"), 21, QFont::Bold, true);
    // Both stops are white, which is a flat fill, because paintCentredText only takes gradients.
    QLinearGradient white(0, 0, 0, 27);
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, Qt::white);
    paintCentredText(p, 64, 20, f, QStringLiteral("Nirvelle"), white);
    p.end();
    // Threshold dithering maps each pixel straight to a palette colour without patterning, so the
    // anti-aliased edges become hard steps.
    return image.convertToFormat(QImage::Format_Indexed8, sixteenColours(), Qt::ThresholdDither);
}

// The settings dialog's picture, 64 x 41: a clock and a bottle.
QImage settingPicture(qreal scale)
{
    QImage image = blackCanvas(64, 41, scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);

    const QPointF centre(21, 20.5);
    const qreal radius = 18.5;
    QRadialGradient face(centre - QPointF(5, 6), radius * 1.4);
    face.setColorAt(0, QColor(60, 60, 70));
    face.setColorAt(1, QColor(10, 10, 14));
    p.setBrush(face);
    p.setPen(QPen(QBrush(metalGradient(2, 39, silverLight, silver, silverDark)), 2));
    p.drawEllipse(centre, radius, radius);

    for (int hour = 0; hour < 12; ++hour) {
        const qreal a = qDegreesToRadians(hour * 30.0);
        // (sin a, −cos a) turns clockwise from twelve o'clock, because y grows downward.
        const QPointF direction(qSin(a), -qCos(a));
        // Every third tick (12, 3, 6 and 9) is longer, thicker and lighter.
        const qreal inner = hour % 3 == 0 ? radius - 6 : radius - 4.5;
        p.setPen(QPen(hour % 3 == 0 ? goldLight : gold, hour % 3 == 0 ? 1.6 : 1.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre + direction * inner, centre + direction * (radius - 2.5));
    }
    // Ten past ten.
    const auto hand = [&](qreal degrees, qreal length, qreal width, const QColor &colour) {
        const qreal a = qDegreesToRadians(degrees);
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre, centre + QPointF(qSin(a), -qCos(a)) * length);
    };
    // The hour hand is at 305 degrees: 300 for ten o'clock plus 5 for ten minutes (10/60 of 30).
    // The minute hand is at 60 degrees, the 2 on the dial.
    hand(305, 9, 2.2, silverLight);
    hand(60, 13, 1.5, silverLight);
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawEllipse(centre, 1.8, 1.8);

    bottles::paint(
        p, QRectF(36, 6, 28, 36),
        style(bottles::Body::Flacon, bottles::Cap::Cube, bottles::Label::Band, QColor(236, 110, 150), gold, 0.7));
    return image;
}

// The program's icon: a pink flacon on a dark, gold-rimmed tile, drawn in
// 256 units and scaled to `size`. Small sizes drop the rim's inner line and
// the sparkle, which would only blur there.
QImage iconPicture(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At 16 pixels, each of the 256 units is 1/16 of a pixel.
    p.scale(size / 256.0, size / 256.0);

    const QRectF tile(12, 12, 232, 232);
    QLinearGradient fill(0, tile.top(), 0, tile.bottom());
    fill.setColorAt(0, QColor(52, 44, 40));
    fill.setColorAt(1, QColor(8, 8, 10));
    p.setBrush(fill);
    // Below 32 pixels the rim is 14 units instead of 8. At 16 pixels that is 0.875 of a pixel
    // rather than 0.5.
    p.setPen(QPen(QBrush(metalGradient(tile.top(), tile.bottom(), goldLight, gold, goldDark)), size >= 32 ? 8 : 14));
    p.drawRoundedRect(tile, 44, 44);
    if (size >= 48) {
        QColor inner = gold;
        inner.setAlpha(80);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(inner, 3));
        p.drawRoundedRect(tile.adjusted(16, 16, -16, -16), 30, 30);
    }
    bottles::paint(
        p, QRectF(40, 36, 176, 196),
        style(bottles::Body::Octagon, bottles::Cap::Crystal, bottles::Label::Plate, QColor(232, 96, 140), gold));
    if (size >= 32)
        paintSparkle(p, QPointF(192, 66), 22, silverLight);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool save(const QImage &image, const QString &path)
{
    // Writes PNG whatever the extension, and reports a failed write on standard error.
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts need a platform; none is shown, so run headless by default.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Needs exactly one argument after the program name. Anything else is a usage error with
    // status 2.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: make_artwork FOLDER\n");
        return 2;
    }
    const QString folder = args.at(1) + QLatin1Char('/');
    const struct
    {
        const char *name;
        QImage (*draw)(qreal scale);
    } pictures[] = {{"imgNew", newGamePicture},
                    {"imgDB", databasePicture},
                    {"lifeline", lifelinePicture},
                    {"title", titlePicture},
                    {"setting", settingPicture}};
    bool ok = true;
    for (const auto &picture : pictures) {
        const QString base = folder + QLatin1String(picture.name);
        // `ok &&` short-circuits: after the first failed save nothing more is drawn or written,
        // and main returns 1.
        ok = ok && save(picture.draw(1), base + QStringLiteral(".png"))
            && save(picture.draw(2), base + QStringLiteral("@2x.png"));
    }
    // The icons subfolder is created before any icon is saved into it.
    QDir().mkpath(folder + QStringLiteral("icons"));
    // The icon sizes written, each as icons/<size>.png.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        ok = ok && save(iconPicture(size), folder + QStringLiteral("icons/%1.png").arg(size));
    return ok ? 0 : 1;
}
