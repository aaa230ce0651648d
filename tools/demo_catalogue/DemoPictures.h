#pragma once

#include "tools/bottles/BottlePainter.h"

#include <QImage>
#include <QList>

namespace demo {

class Prng;

// The background of the bitmaps: the program leaves a bitmap's bottom-left
// colour undrawn, so no bottle ever uses this exact colour.
inline constexpr QRgb bitmapKey = qRgb(255, 0, 255);

// One bottle style per picture; each differs from the one before it in
// body, cap and colour, so neighbours never look alike.
QList<bottles::Style> bottleStyles(Prng &rng, int count);

// A 32 x 32 picture with real transparency, for an icon.
QImage bottlePicture(const bottles::Style &style);

// The same picture as a 24-bit bitmap: clear pixels become the key colour,
// the others are laid over black, the program's background.
QImage keyedBitmap(const QImage &picture);

} // namespace demo
