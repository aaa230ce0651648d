#pragma once

#include "core/RankingFacts.h"
#include "core/Scoring.h"

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The evaluation of a ranking log: one record per line, as the game sends it,
//   score*mm:ss`hh<TAB>correct<TAB>combo<TAB>handle<TAB>mail<TAB>homepage<TAB>comment<CR><LF>
// in code page 932. Works on the bytes; only the rows shown are decoded.
namespace ranking {

// A record, line end included, is at most MaxRecordBytes long (core/RankingFacts.h);
// a longer one is ignored.

class Moderation;

// What a log is judged by besides the record format.
struct Judging
{
    int questionCount = 0;
    int humanMinimumMs = kDefaultHumanMinimumMs;
    const Moderation *moderation = nullptr; // hidden handles and lines; none when null
};

// One record; views into its line.
struct Record
{
    int score = 0;
    int timeCs = 0; // the play time in hundredths of a second
    int correctAnswers = 0;
    int combo = 0;
    std::string_view time, handleName, mailAddress, homePage, comment;
};

// The fields of one line (without its LF; a CR before it is allowed): seven
// TAB-separated fields, the first "score*mm:ss`hh" in digits, a handle name
// that is not empty, the line with its LF at most MaxRecordBytes. Judges nothing.
std::optional<Record> splitRecord(std::string_view line);

// splitRecord, and the totals must add up for a game of `questionCount`
// questions whose right answers each took at least `humanMinimumMs`
// (totalsAddUp in core/Scoring).
std::optional<Record> parseRecord(std::string_view line, int questionCount,
                                  int humanMinimumMs = kDefaultHumanMinimumMs);

// One row of the ranking: a handle's best record and where its line starts.
struct Entry
{
    std::int64_t offset = 0;
    std::int64_t lineNumber = 0; // from 1
    std::string line; // without its line end
    int score = 0;
    int timeCs = 0;
    std::string handleName;
};

// True when `a` ranks above `b`: higher score, then shorter time, then sent earlier.
bool ranksAbove(const Entry &a, const Entry &b);

// The best ten handle names, each with its best record. Ten entries are all
// it needs to keep: a record that does not beat the tenth can never enter.
class TopTen
{
public:
    static constexpr std::size_t Size = 10;

    // False when a record with this score and time, sent after every record
    // already here, cannot enter: then nothing else of it needs checking.
    bool mayEnter(int score, int timeCs) const;
    // The lowest score that may enter.
    int leastScore() const;
    void offer(const Record &record, std::string_view line, std::int64_t offset, std::int64_t lineNumber);
    const std::vector<Entry> &entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries; // best first
};

// Where a log has been read to: just after a LF, and how many lines that was.
struct LogPosition
{
    std::int64_t offset = 0;
    std::int64_t lines = 0;
};

// Evaluates the complete lines of `bytes`, which start at `at` in the log,
// and moves `at` past them: up to and including the last LF. What follows it
// is a line still being written. Returns how many bytes were used.
std::int64_t evaluateLines(std::string_view bytes, LogPosition &at, const Judging &judging, TopTen &top);

} // namespace ranking
