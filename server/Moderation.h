#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The moderation file, moderation.txt beside the logs: UTF-8, one rule a
// line, blank lines and lines starting with '#' ignored:
//   handle * NAME      hides the handle name NAME in every count
//   handle COUNT NAME  hides it in the ranking of COUNT questions
//   record COUNT LINE  hides line LINE (from 1) of COUNT.log
// NAME is the rest of the line, as the page shows it (decoded from code page
// 932, control characters as U+FFFD). Other lines are ignored (the admin
// command writes only these).
namespace ranking {

constexpr char ModerationFileName[] = "moderation.txt";
// A larger file is not read: the page then says it cannot show the ranking.
constexpr std::int64_t MaxModerationBytes = 1 << 20;

class Moderation
{
public:
    // The rules of `text` that concern the ranking of `questionCount`.
    Moderation(std::string_view text, int questionCount);
    Moderation() = default;

    // True when line `lineNumber`, whose handle name is `handleCp932`, is hidden.
    bool hides(std::int64_t lineNumber, std::string_view handleCp932) const;
    bool empty() const { return m_handles.empty() && m_lines.empty(); }
    // Tells one set of rules from another (for the cache).
    std::uint64_t fingerprint() const;

private:
    std::vector<std::string> m_handles; // sorted
    std::vector<std::int64_t> m_lines; // sorted
};

// The moderation file's bytes; empty when there is none. False (with `error`
// set) when it exists but cannot be read: a FIFO or another file that is not
// a regular one, over MaxModerationBytes, or no permission. Never blocks.
bool readModerationFile(const std::string &path, std::string &text, std::string &error);

} // namespace ranking
