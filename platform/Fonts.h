#pragma once

#include <QFont>

// The nearest available faces to the fonts the windows are designed for.
QFont uiFont(int pixelSize = 12); // "MS UI Gothic"
QFont gothicFont(int pixelSize, bool bold = false); // "ＭＳ ゴシック"
QFont latinFont(int pixelSize); // Arial
