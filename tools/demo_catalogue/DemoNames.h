#pragma once

#include <QStringList>

namespace demo {

class Prng;

// The invented perfume names of the demo catalogue, in a shuffled order:
// Latin names, names with inner dots, names led by every katakana (several
// for each head of a kana row), by half-width katakana, hiragana and kanji.
// Unique without regard to case; every character fits code page 932.
QStringList perfumeNames(Prng &rng);

// `count` names taken from `names` in order; once they are used up, they
// come again with " No.2", " No.3", ... added. A count of 0 keeps them as
// they are.
QStringList numberedNames(const QStringList &names, int count);

} // namespace demo
