#include "RankingBoard.h"

#include "core/Scoring.h"

#include <algorithm>
#include <cstring>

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

} // namespace

std::optional<Record> parseRecord(std::string_view line, int questionCount)
{
    if (qint64(line.size()) + 1 > MaxRecordBytes)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);

    Record r;
    std::size_t pos = 0;
    const auto score = digits(line, pos, 9);
    if (!score || !expect(line, pos, '*'))
        return std::nullopt;
    const std::size_t timeStart = pos;
    const auto minutes = digits(line, pos, 2);
    if (!minutes || pos - timeStart != 2 || !expect(line, pos, ':'))
        return std::nullopt;
    const std::size_t secondsStart = pos;
    const auto seconds = digits(line, pos, 2);
    if (!seconds || pos - secondsStart != 2 || *seconds > 59 || !expect(line, pos, '`'))
        return std::nullopt;
    const std::size_t hundredthsStart = pos;
    const auto hundredths = digits(line, pos, 2);
    if (!hundredths || pos - hundredthsStart != 2)
        return std::nullopt;
    r.time = line.substr(timeStart, pos - timeStart);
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

    r.score = *score;
    r.timeCs = (*minutes * 60 + *seconds) * 100 + *hundredths;
    r.correctAnswers = *correct;
    r.combo = *combo;
    r.handleName = *handle;
    r.mailAddress = *mail;
    r.homePage = *homePage;
    r.comment = *comment;

    if (r.correctAnswers > questionCount || r.combo > r.correctAnswers)
        return std::nullopt;
    if (r.score % 10 != 0 || r.score > maxScore(r.correctAnswers))
        return std::nullopt;
    if (qint64(r.timeCs) * 10 < qint64(questionCount - r.correctAnswers) * QuestionTime)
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

void TopTen::offer(const Record &record, std::string_view line, qint64 offset)
{
    Entry candidate;
    candidate.offset = offset;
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
    m_entries.insert(std::upper_bound(m_entries.begin(), m_entries.end(), candidate, ranksAbove),
                     std::move(candidate));
    if (m_entries.size() > Size)
        m_entries.pop_back();
}

qint64 evaluateLines(std::string_view bytes, qint64 base, int questionCount, TopTen &top)
{
    std::size_t start = 0;
    while (start < bytes.size()) {
        const void *lf = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
        if (!lf)
            break;
        const std::size_t end = static_cast<const char *>(lf) - bytes.data();
        const std::string_view line = bytes.substr(start, end - start);
        if (const auto record = parseRecord(line, questionCount))
            top.offer(*record, line, base + qint64(start));
        start = end + 1;
    }
    return qint64(start);
}

} // namespace ranking
