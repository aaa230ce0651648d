#include "RankingBoard.h"

#include "server/Moderation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace ranking {

namespace {

// Reads a run of 1 to `maxDigits` ASCII digits; advances `pos` past it.
std::optional<int> digits(std::string_view text, std::size_t &pos, std::size_t maxDigits)
{
    const std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    if (pos == start || (pos < text.size() && text[pos] >= '0' && text[pos] <= '9'))
        return std::nullopt;
    return value;
}

bool expect(std::string_view text, std::size_t &pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// The field from `pos` to the next TAB (or the end when `last`).
std::optional<std::string_view> field(std::string_view text, std::size_t &pos, bool last)
{
    const std::size_t tab = text.find('\t', pos);
    if (last != (tab == std::string_view::npos))
        return std::nullopt;
    const std::size_t end = last ? text.size() : tab;
    const std::string_view result = text.substr(pos, end - pos);
    pos = end + 1;
    return result;
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The digits at the start of a line, at most ten; `k` is left after them.
inline std::int64_t leadingNumber(std::string_view line, std::size_t &k)
{
    std::int64_t number = 0;
    while (k < line.size() && k < 10 && isDigit(line[k]))
        number = number * 10 + (line[k++] - '0');
    return number;
}

// Passes over the lines whose score is below the least that may enter. Read
// for every line of a long log, so it looks at the first eight bytes of a line
// at once and decides without a branch that depends on the score (a digit
// loop would mispredict its end at most lines): a score of n <= 7 digits
// before its '*' becomes the key n << 56 | its digits, the first the highest
// byte; keys compare like the numbers when the least has no zeros in front.
// Lines it lets through still go through every rule.
class ScoreFilter
{
public:
    explicit ScoreFilter(int least) { setLeast(least); }

    void setLeast(int least)
    {
        m_least = least;
        const std::string text = std::to_string(least);
        std::uint64_t digits = 0;
        for (const char c : text)
            digits = digits << 8 | std::uint8_t(c);
        // Eight digits or more: every key of a '*' within eight bytes is lower.
        m_key = text.size() <= 7 ? std::uint64_t(text.size()) << 56 | digits : std::uint64_t(8) << 56;
    }

    bool mayEnter(const char *line, const char *lf) const
    {
        if constexpr (std::endian::native == std::endian::little) {
            if (lf - line >= 8) {
                std::uint64_t word;
                std::memcpy(&word, line, 8);
                // The lowest high bit marks the first '*' (higher ones may be
                // false: a borrow only runs upwards).
                constexpr std::uint64_t Ones = 0x0101010101010101, Highs = 0x8080808080808080;
                const std::uint64_t x = word ^ (Ones * '*');
                const std::uint64_t star = (x - Ones) & ~x & Highs;
                if (star != 0) {
                    const unsigned count = unsigned(std::countr_zero(star)) / 8;
                    // The first `count` bytes, the first the highest; in two
                    // shifts, as no digits at all would be one shift by 64.
                    const std::uint64_t digits = (__builtin_bswap64(word) >> 1) >> (63 - 8 * count);
                    return (std::uint64_t(count) << 56 | digits) >= m_key;
                }
            }
        }
        std::size_t k = 0;
        return leadingNumber(std::string_view(line, std::size_t(lf - line)), k) >= m_least;
    }

private:
    int m_least = 0;
    std::uint64_t m_key = 0;
};

// The score and the time, "score*mm:ss`hh", the start of every record; `pos`
// is left after them. Read for every line that may enter, so written out by hand.
bool parseHead(std::string_view line, std::size_t &pos, Record &r)
{
    const char *p = line.data();
    std::size_t k = 0;
    const std::int64_t score = leadingNumber(line, k);
    if (k == 0 || k > 9 || k + 9 > line.size() || p[k] != '*')
        return false;
    const char *t = p + k + 1; // mm:ss`hh
    if (!isDigit(t[0]) || !isDigit(t[1]) || t[2] != ':' || !isDigit(t[3]) || !isDigit(t[4]) || t[5] != '`'
        || !isDigit(t[6]) || !isDigit(t[7]))
        return false;
    const int seconds = (t[3] - '0') * 10 + (t[4] - '0');
    if (seconds > 59)
        return false;
    r.score = int(score);
    r.time = std::string_view(t, 8);
    r.timeCs = (((t[0] - '0') * 10 + (t[1] - '0')) * 60 + seconds) * 100 + (t[6] - '0') * 10 + (t[7] - '0');
    pos = k + 9;
    return true;
}

} // namespace

std::optional<Record> splitRecord(std::string_view line)
{
    if (std::int64_t(line.size()) + 1 > MaxRecordBytes)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);

    Record r;
    std::size_t pos = 0;
    if (!parseHead(line, pos, r))
        return std::nullopt;
    if (!expect(line, pos, '\t'))
        return std::nullopt;
    const auto correct = digits(line, pos, 3);
    if (!correct || !expect(line, pos, '\t'))
        return std::nullopt;
    const auto combo = digits(line, pos, 3);
    if (!combo || !expect(line, pos, '\t'))
        return std::nullopt;
    const auto handle = field(line, pos, false);
    const auto mail = handle ? field(line, pos, false) : std::nullopt;
    const auto homePage = mail ? field(line, pos, false) : std::nullopt;
    const auto comment = homePage ? field(line, pos, true) : std::nullopt;
    if (!comment || handle->empty())
        return std::nullopt;

    r.correctAnswers = *correct;
    r.combo = *combo;
    r.handleName = *handle;
    r.mailAddress = *mail;
    r.homePage = *homePage;
    r.comment = *comment;
    return r;
}

std::optional<Record> parseRecord(std::string_view line, int questionCount, int humanMinimumMs)
{
    auto r = splitRecord(line);
    if (r && !totalsAddUp({questionCount, r->correctAnswers, r->combo, r->score, r->timeCs}, humanMinimumMs))
        return std::nullopt;
    return r;
}

bool ranksAbove(const Entry &a, const Entry &b)
{
    if (a.score != b.score)
        return a.score > b.score;
    if (a.timeCs != b.timeCs)
        return a.timeCs < b.timeCs;
    return a.offset < b.offset;
}

int TopTen::leastScore() const
{
    return m_entries.size() < Size ? 0 : m_entries.back().score;
}

bool TopTen::mayEnter(int score, int timeCs) const
{
    if (m_entries.size() < Size)
        return true;
    const Entry &last = m_entries.back();
    return score > last.score || (score == last.score && timeCs < last.timeCs);
}

void TopTen::offer(const Record &record, std::string_view line, std::int64_t offset, std::int64_t lineNumber)
{
    Entry candidate;
    candidate.offset = offset;
    candidate.lineNumber = lineNumber;
    candidate.score = record.score;
    candidate.timeCs = record.timeCs;
    if (m_entries.size() == Size && !ranksAbove(candidate, m_entries.back()))
        return;
    auto same = std::find_if(m_entries.begin(), m_entries.end(),
                             [&](const Entry &e) { return e.handleName == record.handleName; });
    if (same != m_entries.end()) {
        if (!ranksAbove(candidate, *same))
            return;
        m_entries.erase(same);
    }
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    candidate.line.assign(line);
    candidate.handleName.assign(record.handleName);
    m_entries.insert(std::upper_bound(m_entries.begin(), m_entries.end(), candidate, ranksAbove), std::move(candidate));
    if (m_entries.size() > Size)
        m_entries.pop_back();
}

std::int64_t evaluateLines(std::string_view bytes, LogPosition &at, const Judging &judging, TopTen &top)
{
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    const char *line = begin;
    std::int64_t lines = at.lines;
    ScoreFilter filter(top.leastScore());
    while (const char *lf = static_cast<const char *>(std::memchr(line, '\n', std::size_t(end - line)))) {
        ++lines;
        // Most records of a long log cannot beat the tenth: the digits of
        // their score are all that is read of them.
        if (filter.mayEnter(line, lf)) {
            const std::string_view text(line, std::size_t(lf - line));
            Record head;
            std::size_t pos = 0;
            if (parseHead(text, pos, head) && top.mayEnter(head.score, head.timeCs)) {
                const auto record = parseRecord(text, judging.questionCount, judging.humanMinimumMs);
                if (record && !(judging.moderation && judging.moderation->hides(lines, record->handleName))) {
                    top.offer(*record, text, at.offset + (line - begin), lines);
                    filter.setLeast(top.leastScore());
                }
            }
        }
        line = lf + 1;
    }
    at.offset += line - begin;
    at.lines = lines;
    return line - begin;
}

} // namespace ranking
