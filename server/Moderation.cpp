/*
 * Turns the moderation file's text into the rules for one question count and answers whether a log
 * line is hidden. The constructor keeps handle rules for that count or for "*" and record rules
 * for that count, then sorts both lists so that hides() can binary-search them. fingerprint()
 * hashes the sorted lists, so the same rules in any file order give the same value.
 * readModerationFile loads the bytes up to MaxModerationBytes and treats a missing file as one
 * with no rules.
 */
#include "server/Moderation.h"

#include "server/RankingPage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

namespace ranking {

namespace {

// A whole non-negative decimal or nothing: "12" gives 12, while "12a", "" and "-3" give nullopt,
// as does a value too large for int64.
std::optional<std::int64_t> number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < 0)
        return std::nullopt;
    return value;
}

// The next word of `rest` up to a space; `rest` is left after the space.
std::string_view word(std::string_view &rest)
{
    // With no space the whole of `rest` is the word and `rest` becomes empty: "record 20 5" gives
    // "record" and leaves "20 5".
    const std::size_t space = rest.find(' ');
    const std::string_view found = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return found;
}

} // namespace

Moderation::Moderation(std::string_view text, int questionCount)
{
    // One line per pass; a last line without LF is taken whole.
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::string_view kind = word(line);
        const std::string_view count = word(line);
        // "*" counts only for handle rules, so "record * 5" is skipped; an unparsable count is
        // nullopt and never equals questionCount.
        const bool here = count == "*" ? kind == "handle" : number(count) == questionCount;
        if (!here)
            continue;
        // NAME is the rest of the line and may hold spaces: "handle 20 A B" hides "A B".
        if (kind == "handle" && !line.empty()) {
            m_handles.emplace_back(line);
        } else if (kind == "record") {
            // A LINE that is not a whole number ("7x") drops the rule.
            if (const auto at = number(line))
                m_lines.push_back(*at);
        }
    }
    // Sorted for the binary searches in hides(); duplicates stay and do no harm.
    std::sort(m_handles.begin(), m_handles.end());
    std::sort(m_lines.begin(), m_lines.end());
}

bool Moderation::hides(std::int64_t lineNumber, std::string_view handleCp932) const
{
    if (std::binary_search(m_lines.begin(), m_lines.end(), lineNumber))
        return true;
    // Decoded only when a name is hidden: most logs have no moderation at all.
    return !m_handles.empty() && std::binary_search(m_handles.begin(), m_handles.end(), shownText(handleCp932));
}

std::uint64_t Moderation::fingerprint() const
{
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&](std::string_view bytes) {
        for (const char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        hash = (hash ^ 0x100) * 1099511628211ULL; // a separator no byte can be
    };
    for (const std::string &name : m_handles)
        add("h" + name);
    for (const std::int64_t line : m_lines)
        add("r" + std::to_string(line));
    return hash;
}

bool readModerationFile(const std::string &path, std::string &text, std::string &error)
{
    text.clear();
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; ENOENT returns true with
    // empty text, meaning no rules.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        error = std::strerror(errno);
        return false;
    }
    struct stat info;
    // fstat on the open descriptor checks the very file that is then read.
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok)
        error = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        error = "not a regular file", ok = false;
    else if (info.st_size > MaxModerationBytes)
        error = "larger than 1 MiB", ok = false;
    char buffer[16384];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (std::int64_t(text.size()) + n > MaxModerationBytes) {
            error = "larger than 1 MiB";
            ok = false;
        } else {
            text.append(buffer, std::size_t(n));
        }
    }
    ::close(fd);
    // On failure nothing partial is left for the caller to parse.
    if (!ok)
        text.clear();
    return ok;
}

} // namespace ranking
