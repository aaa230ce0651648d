// clockText, declared in Scoring.h. Apart from the scoring rules because it
// is the one of them that needs Qt: the ranking page uses the rules and links
// without QtCore.
#include "Scoring.h"

QString clockText(int ms)
{
    const auto twoDigits = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return twoDigits(ms / 60000) + u':' + twoDigits(ms / 1000 % 60) + u'`' + twoDigits(ms % 1000 / 10);
}
