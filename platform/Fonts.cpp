/*
 * Builds the program's fonts as ordered family fallback lists, so the first installed face is
 * used, with sizes given in pixels.
 */
#include "Fonts.h"

#include <QStringList>

namespace {
QFont makeFont(const QStringList &families, int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}
} // namespace

QFont uiFont(int pixelSize)
{
    // IPAPGothic's proportional kana come closest to the widths the windows
    // were laid out for.
    return makeFont({QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"), QStringLiteral("IPAGothic"),
                     QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Sans Serif")},
                    pixelSize, false);
}

QFont gothicFont(int pixelSize, bool bold)
{
    // Fixed-width faces come first, ending at the generic Monospace family.
    return makeFont({QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic"),
                     QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Monospace")},
                    pixelSize, bold);
}

QFont latinFont(int pixelSize)
{
    // IPAexGothic is last, so Japanese characters still find glyphs.
    return makeFont({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans"),
                     QStringLiteral("IPAexGothic")},
                    pixelSize, false);
}
