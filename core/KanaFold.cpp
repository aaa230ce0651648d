/*
 * Folds a text one UTF-16 unit at a time after NFC composition. foldOne maps hiragana, full-width
 * ASCII, the ideographic space and half-width katakana to katakana or ASCII. A half-width kana
 * followed by a half-width voiced or semi-voiced mark becomes one voiced kana through voiced or
 * semiVoiced. The whole result is lower-cased last.
 */
#include "KanaFold.h"

#include <iterator>

namespace {

// Full-width forms of U+FF61 to U+FF9F, in order.
constexpr char16_t kHalfWidthKatakana[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ', u'ョ', u'ッ', u'ー',
    u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ', u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ',
    u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ', u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ',
    u'ム', u'メ', u'モ', u'ヤ', u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};
static_assert(std::size(kHalfWidthKatakana) == 0xFF9F - 0xFF61 + 1);

constexpr char16_t kHalfVoicedMark = 0xFF9E;
constexpr char16_t kHalfSemiVoicedMark = 0xFF9F;

// The kana with the voiced mark, or 0 when the kana takes none.
char16_t voiced(char16_t kana)
{
    // From カ to チ each plain kana is followed by its voiced form, so カ+1 is ガ. From ハ to ホ each is
    // followed by its voiced and semi-voiced forms, so ハ+1 is バ and ハ+2 is パ.
    if ((kana >= u'カ' && kana <= u'チ' && (kana - u'カ') % 2 == 0)
        || (kana >= u'ハ' && kana <= u'ホ' && (kana - u'ハ') % 3 == 0))
        return kana + 1;
    // The small ッ shifts ツ, テ and ト off the step of two.
    switch (kana) {
    case u'ツ': return u'ヅ';
    case u'テ': return u'デ';
    case u'ト': return u'ド';
    case u'ウ': return u'ヴ';
    case u'ワ': return u'ヷ';
    case u'ヲ': return u'ヺ';
    default: return 0;
    }
}

char16_t semiVoiced(char16_t kana)
{
    return kana >= u'ハ' && kana <= u'ホ' && (kana - u'ハ') % 3 == 0 ? char16_t(kana + 2) : 0;
}

char16_t foldOne(char16_t c)
{
    if (c >= 0x3041 && c <= 0x3096) // ぁ to ゖ
        return c + 0x60;
    if (c == 0x309D || c == 0x309E) // ゝ ゞ
        return c + 0x60;
    if (c >= 0xFF01 && c <= 0xFF5E) // full-width ASCII
        return c - 0xFEE0;
    if (c == 0x3000)
        return u' ';
    if (c >= 0xFF61 && c <= 0xFF9F)
        return kHalfWidthKatakana[c - 0xFF61];
    return c;
}

} // namespace

QString foldKanaAndWidth(const QString &text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString folded;
    folded.reserve(composed.size());
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const char16_t c = composed.at(i).unicode();
        const char16_t next = i + 1 < composed.size() ? composed.at(i + 1).unicode() : 0;
        // These are the half-width kana ヲ to ン; the punctuation before them and the two marks
        // never take a mark.
        const bool halfKana = c >= 0xFF66 && c <= 0xFF9D;
        if (halfKana && (next == kHalfVoicedMark || next == kHalfSemiVoicedMark)) {
            const char16_t base = foldOne(c);
            // When the kana takes no such mark, the mark is folded alone to its full-width form on
            // the next pass.
            if (const char16_t joined = next == kHalfVoicedMark ? voiced(base) : semiVoiced(base)) {
                folded.append(QChar(joined));
                ++i;
                continue;
            }
        }
        folded.append(QChar(foldOne(c)));
    }
    return folded.toLower();
}
