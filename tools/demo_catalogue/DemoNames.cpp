/*
 * Builds the demo's invented perfume names from fixed pools, drawing every choice from the
 * caller's Prng so one seed always gives one list. perfumeNames fills a NameBook category by
 * category; the book redraws duplicates (ignoring case) and taken words, stops the program on a
 * name outside code page 932, and finally shuffles. Every draw advances the generator, so changing
 * a pool, a count or the order of the loops changes every later name and any later use of the same
 * generator. numberedNames then trims or stretches the list to a requested count.
 */
#include "DemoNames.h"

#include "Prng.h"

#include "core/Sjis.h"

#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace demo {

namespace {

// Several names for each entry of the database browser's kana filter.
constexpr int namesPerRowHead = 6;
// With the row heads, these set how many names each category adds; the dotted names add four kinds
// of six each.
constexpr int namesPerOtherKana = 2;
constexpr int latinNames = 104;
constexpr int halfWidthNames = 16;
constexpr int hiraganaNames = 8;
constexpr int kanjiNames = 8;

// Keeps the literals' order, so pick's index lines up with the order written.
QStringList pool(std::initializer_list<const char16_t *> items)
{
    QStringList list;
    for (const char16_t *item : items)
        list.append(QString::fromUtf16(item));
    return list;
}

// One generator draw per call; the list must be non-empty since below needs n > 0. The reference
// points into a static pool, so it stays valid.
const QString &pick(Prng &rng, const QStringList &list)
{
    return list.at(rng.below(static_cast<int>(list.size())));
}

const QStringList &kanaMiddles()
{
    static const QStringList list = pool({u"ル",   u"リ",   u"ネ",   u"ミ",   u"ラ",   u"ノ",   u"ソ",   u"レ",
                                          u"ロ",   u"ナ",   u"シ",   u"ヌ",   u"ティ", u"ディ", u"ヴィ", u"ジュ",
                                          u"シェ", u"ーヌ", u"ール", u"ーナ", u"ット", u"ンス", u"ンテ", u"リア",
                                          u"ーラ", u"エ",   u"メ",   u"セ",   u"ヴェ", u"フィ", u"ベル", u"マ",
                                          u"ト",   u"ジェ", u"ーレ", u"ンヌ", u"ッサ", u"ネア", u"ドラ", u"カ"});
    return list;
}

const QStringList &kanaEndings()
{
    static const QStringList list = pool({u"ル", u"ヌ", u"ア",   u"ナ",   u"ーヌ", u"ール", u"ット",
                                          u"ス", u"エ", u"ン",   u"リア", u"ーラ", u"ヌア", u"ジュ",
                                          u"ネ", u"ム", u"ーズ", u"ンヌ", u"ヴ",   u"ティ"});
    return list;
}

// Appends a token that does not stutter: no character doubled across the
// join, no token twice in a row, no two length or stop marks meeting.
void appendToken(Prng &rng, QString &word, const QStringList &tokens)
{
    // Full- and half-width forms alike, so halfWidthName follows the same rule.
    static const QString marks = QString::fromUtf16(u"ーッンｰｯﾝ");
    // Redraws until a token passes, each try using a draw; word must not be empty because back()
    // is read. A word ending ル rejects ル, and one ending ー rejects ーヌ.
    for (;;) {
        const QString &token = pick(rng, tokens);
        const QChar last = word.back();
        const QChar first = token.front();
        if (last == first || word.endsWith(token) || (marks.contains(last) && marks.contains(first)))
            continue;
        word += token;
        return;
    }
}

// Head, one middle and one ending, so each kana word has at least three parts.
QString kanaWord(Prng &rng, const QString &head, const QStringList &middles, const QStringList &endings)
{
    QString word = head;
    appendToken(rng, word, middles);
    appendToken(rng, word, endings);
    return word;
}

QString katakanaWord(Prng &rng, const QString &head)
{
    static const QStringList seconds = pool({u"ブラン", u"ルージュ", u"ノワール", u"ドゥース", u"ソワレ", u"ミスト",
                                             u"ヴェール", u"ロゼ", u"ドール", u"リュンヌ"});
    QString word = kanaWord(rng, head, kanaMiddles(), kanaEndings());
    // One name in four gets a second word after a middle dot.
    if (rng.below(4) == 0)
        word += QString::fromUtf16(u"・") + pick(rng, seconds);
    return word;
}

QString latinWord(Prng &rng)
{
    static const QStringList starts = {"Al",  "Am",   "Bel", "Cal", "Cor", "Dal",  "El",   "Fen", "Gal",
                                       "Hel", "Ir",   "Jas", "Lor", "Lum", "Mar",  "Mel",  "Nor", "Ol",
                                       "Per", "Quin", "Ros", "Sel", "Sol", "Tal",  "Ul",   "Val", "Ver",
                                       "Zel", "Or",   "Cel", "Vel", "Ser", "Thal", "Bris", "Cyr"};
    // Three parts at least, so the words stay invented.
    static const QStringList middles = {"ar", "el", "in",  "or",  "av", "en", "is",
                                        "ov", "am", "ess", "ill", "al", "er", "on"};
    static const QStringList endings = {"ane",   "elle", "ora", "ine",  "ette", "is", "une", "ade", "ys", "ia",
                                        "ondre", "ise",  "eau", "ance", "ory",  "ix", "ene", "ame", "iel"};
    return pick(rng, starts) + pick(rng, middles) + pick(rng, endings);
}

QString latinName(Prng &rng)
{
    // One in four is a single word, the rest two words joined by a space.
    return rng.below(4) == 0 ? latinWord(rng) : latinWord(rng) + ' ' + latinWord(rng);
}

// Dots inside the name: the display name keeps everything before the last
// dot, so these exercise the extension cut.
QString dottedName(Prng &rng, int kind)
{
    // Kinds 0 to 3; default also takes any other value. Kind 1 can give "Valarine.No.12", shown as
    // "Valarine.No" once the last dot is cut.
    switch (kind) {
    case 0: return "Eau.de." + latinWord(rng);
    case 1: return latinWord(rng) + ".No." + QString::number(rng.between(2, 99));
    case 2: return latinWord(rng) + '.' + QString::number(rng.between(2, 9));
    default: return QString::number(rng.between(1, 9)) + '.' + latinWord(rng);
    }
}

QString halfWidthName(Prng &rng)
{
    static const QStringList heads = pool({u"ｱ", u"ｲ", u"ｳ", u"ｴ", u"ｵ", u"ｶ", u"ｷ", u"ｸ", u"ｹ", u"ｺ",
                                           u"ｻ", u"ｼ", u"ｽ", u"ｾ", u"ｿ", u"ﾀ", u"ﾁ", u"ﾃ", u"ﾄ", u"ﾅ",
                                           u"ﾆ", u"ﾉ", u"ﾊ", u"ﾋ", u"ﾌ", u"ﾍ", u"ﾎ", u"ﾏ", u"ﾐ", u"ﾒ",
                                           u"ﾓ", u"ﾔ", u"ﾕ", u"ﾖ", u"ﾗ", u"ﾘ", u"ﾙ", u"ﾚ", u"ﾛ", u"ﾜ"});
    static const QStringList middles = pool({u"ﾙ", u"ﾘ", u"ﾈ", u"ﾐ", u"ﾗ", u"ﾉ", u"ｿ", u"ﾚ", u"ﾛ", u"ﾅ", u"ｼ", u"ﾃｨ",
                                             u"ﾃﾞｨ", u"ｼﾞｭ", u"ｼｪ", u"ﾘｱ", u"ｴ", u"ﾒ", u"ｾ"});
    static const QStringList endings = pool(
        {u"ﾙ", u"ﾇ", u"ｱ", u"ﾅ", u"ｰﾇ", u"ｰﾙ", u"ｯﾄ", u"ｽ", u"ｴ", u"ﾝ", u"ﾘｱ", u"ｰﾗ"});
    // The head comes from 40 half-width kana; the middle and ending follow kanaWord's stutter
    // rule.
    return kanaWord(rng, pick(rng, heads), middles, endings);
}

QString hiraganaName(Prng &rng)
{
    static const QStringList words = pool({u"つゆ", u"はな", u"かぜ", u"ゆめ", u"そら", u"ほし", u"みず", u"つき",
                                           u"いろ", u"あかり", u"しずく", u"かおり", u"ゆき", u"よる", u"あさ", u"なぎ",
                                           u"さざなみ", u"わたゆき"});
    const QString &first = pick(rng, words);
    QString second;
    // The second word is redrawn until it differs from the first; one in two joins them with の.
    do
        second = pick(rng, words);
    while (second == first);
    return first + (rng.below(2) == 0 ? QString::fromUtf16(u"の") : QString()) + second;
}

QString kanjiName(Prng &rng)
{
    static const QStringList heads = pool({u"月", u"花", u"星", u"夜", u"雪", u"風", u"露", u"香", u"霧", u"蒼"});
    static const QStringList kana = pool({u"カ", u"サ", u"ミ", u"ル", u"ア", u"ノ", u"セ", u"リ"});
    // A kanji, の, then a katakana word led by one of eight kana, which may also get a second word
    // after ・.
    return pick(rng, heads) + QString::fromUtf16(u"の") + katakanaWord(rng, pick(rng, kana));
}

bool fitsCodePage932(const QString &name)
{
    // The name must survive an encode and decode round trip unchanged, and any name holding '?' is
    // refused outright.
    return sjis::decode(sjis::encode(name)) == name && !name.contains(QLatin1Char('?'));
}

// Real houses and products that the pools above can spell, and plain words
// that would make a poor perfume name.
bool isTaken(const QString &name)
{
    static const QStringList taken = pool(
        {u"ゲラン", u"クロエ", u"セリーヌ", u"セルジュ", u"ナリス", u"ピアス", u"コフィン", u"Melamine"});
    // Middle dots and dots become spaces, so "Val.No.12" splits into Val, No and 12; only whole
    // words are compared, ignoring case.
    QString spaced = name;
    spaced.replace(QChar(u'・'), QLatin1Char(' ')).replace(QLatin1Char('.'), QLatin1Char(' '));
    const QStringList words = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(),
                       [](const QString &word) { return taken.contains(word, Qt::CaseInsensitive); });
}

// m_seen holds case-folded forms for the uniqueness test; m_names keeps the names in the order
// added.
class NameBook
{
public:
    // Draws until the name is new; the pools are far larger than the counts.
    void add(const std::function<QString()> &make)
    {
        QString name;
        do
            name = make();
        while (m_seen.contains(name.toCaseFolded()) || isTaken(name));
        // Checked once a name is accepted: a failing name ends the program with status 1 instead
        // of being redrawn.
        if (!fitsCodePage932(name)) {
            std::fprintf(stderr, "gen_demo_catalogue: name outside code page 932: %s\n", qPrintable(name));
            std::exit(1);
        }
        m_seen.insert(name.toCaseFolded());
        m_names.append(name);
    }

    QStringList takeShuffled(Prng &rng)
    {
        // Fisher–Yates: from the last index down, each item swaps with one at a random index 0..i.
        // The list is moved out, so call this once.
        for (qsizetype i = m_names.size() - 1; i > 0; --i)
            m_names.swapItemsAt(i, rng.below(static_cast<int>(i + 1)));
        return std::move(m_names);
    }

private:
    QSet<QString> m_seen;
    QStringList m_names;
};

} // namespace

QStringList perfumeNames(Prng &rng)
{
    static const QString rowHeads = QString::fromUtf16(u"アカサタナハマヤラワ");
    static const QString otherKana = QString::fromUtf16(
        u"イウエオキクケコガギグゲゴシスセソザジズゼゾチツテトダデドニヌネノヒフヘホバビブベボパピプペポミムメモユヨリ"
        u"ルレロヱヲヴ");

    NameBook book;
    // The lambdas hold head and rng by reference; add calls them before returning, so both are
    // still alive.
    for (const QChar head : rowHeads)
        for (int i = 0; i < namesPerRowHead; ++i)
            book.add([&] { return katakanaWord(rng, head); });
    for (const QChar head : otherKana)
        for (int i = 0; i < namesPerOtherKana; ++i)
            book.add([&] { return katakanaWord(rng, head); });
    for (int i = 0; i < latinNames; ++i)
        book.add([&] { return latinName(rng); });
    for (int kind = 0; kind < 4; ++kind)
        for (int i = 0; i < 6; ++i)
            book.add([&] { return dottedName(rng, kind); });
    for (int i = 0; i < halfWidthNames; ++i)
        book.add([&] { return halfWidthName(rng); });
    for (int i = 0; i < hiraganaNames; ++i)
        book.add([&] { return hiraganaName(rng); });
    for (int i = 0; i < kanjiNames; ++i)
        book.add([&] { return kanjiName(rng); });
    return book.takeShuffled(rng);
}

// Count 0 or no names returns names unchanged. With three names and count 7, items 0 to 2 stay
// plain, 3 to 5 get " No.2", and item 6 is the first name with " No.3"; a count below the size
// keeps just the first names.
QStringList numberedNames(const QStringList &names, int count)
{
    if (count == 0 || names.isEmpty())
        return names;
    QStringList numbered;
    numbered.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto round = i / names.size();
        const QString &name = names.at(i % names.size());
        numbered.append(round == 0 ? name : name + QStringLiteral(" No.%1").arg(round + 1));
    }
    return numbered;
}

} // namespace demo
