#pragma once

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The evaluation of a ranking log: one record per line, as the game sends it,
//   score*mm:ss`hh<TAB>correct<TAB>combo<TAB>handle<TAB>mail<TAB>homepage<TAB>comment<CR><LF>
// in code page 932. Works on the bytes; only the rows shown are decoded.
namespace ranking {

// A record, line end included, is at most this long; a longer one is ignored.
constexpr std::int64_t MaxRecordBytes = 4096;

// One record that passed the rules; views into its line.
struct Record
{
    int score = 0;
    int timeCs = 0; // the play time in hundredths of a second
    int correctAnswers = 0;
    int combo = 0;
    std::string_view time, handleName, mailAddress, homePage, comment;
};

// Checks one line (without its LF; a CR before it is allowed) of the log of
// `questionCount` questions against the rules:
//  - seven TAB-separated fields, the first "score*mm:ss`hh" in digits;
//  - correct answers at most the count, the combo at most the correct answers;
//  - a score that the correct answers can earn (a multiple of 10, at most
//    maxScore(correct answers));
//  - a play time of at least 10 s for each question not answered right;
//  - a handle name that is not empty; the line, with its LF, at most MaxRecordBytes.
std::optional<Record> parseRecord(std::string_view line, int questionCount);

// One row of the ranking: a handle's best record and where its line starts.
struct Entry
{
    std::int64_t offset = 0;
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
    void offer(const Record &record, std::string_view line, std::int64_t offset);
    const std::vector<Entry> &entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries; // best first
};

// Evaluates the complete lines of `bytes`, which start at byte `base` of the
// log, and returns how many bytes that was: up to and including the last LF.
// What follows it is a line still being written.
std::int64_t evaluateLines(std::string_view bytes, std::int64_t base, int questionCount, TopTen &top);

} // namespace ranking
