#include "server/PageResponder.h"

#include "core/Scoring.h"
#include "server/RankingPage.h"

#include <cerrno>
#include <exception>

namespace ranking {

namespace {

// The value of `count=` in the query; empty when there is none.
std::optional<std::string_view> countAsked(std::string_view query)
{
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        if (pair.substr(0, 6) == "count=")
            return pair.substr(6);
        start = end + 1;
    }
    return std::nullopt;
}

FileIdentity identityOf(int (*statFunction)(const char *, struct stat *), const std::string &path)
{
    struct stat info;
    if (statFunction(path.c_str(), &info) != 0)
        return FileIdentity{errno};
    return FileIdentity{0, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim, info.st_mode};
}

bool isFolder(const FileIdentity &identity)
{
    return identity.error == 0 && S_ISDIR(identity.mode);
}

std::string logPath(const std::string &logs, int count)
{
    return logs + '/' + std::to_string(count) + ".log";
}

// Without inotify: what a page of `only` (else of every count) is built from,
// taken before it is built, so that a change made meanwhile shows next time.
std::vector<FileIdentity> inputsOf(const std::string &logs, std::optional<int> only)
{
    std::vector<FileIdentity> found;
    for (const int count : QuestionCounts) {
        const std::string log = logPath(logs, count);
        found.push_back(identityOf(::lstat, log));
        if (only ? *only == count : found.back().error == 0)
            found.push_back(identityOf(::stat, log));
    }
    return found;
}

std::string response(const char *status, const std::string &page)
{
    return std::string("Status: ") + status
        + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-cache\r\nContent-Length: "
        + std::to_string(page.size()) + "\r\n\r\n" + page;
}

} // namespace

bool FileIdentity::operator==(const FileIdentity &other) const
{
    const auto same = [](const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return error == other.error && device == other.device && inode == other.inode && size == other.size
        && same(modified, other.modified) && same(changed, other.changed) && mode == other.mode;
}

std::string_view PageResponder::answer(const std::string &logs, const std::string &caches, std::string_view query)
{
    try {
        std::optional<int> only;
        if (const auto asked = countAsked(query)) {
            for (const int count : QuestionCounts) {
                if (*asked == std::to_string(count))
                    only = count;
            }
            if (!only)
                return m_answer = response("404 Not Found", rankingPage({}, {}, "その問題数のランキングはありません。"));
        }
        const FileIdentity folder = logs.empty() ? FileIdentity{ENOENT} : identityOf(::stat, logs);
        if (!isFolder(folder))
            return m_answer = response("200 OK", rankingPage({}, {}, "ランキングのデータが見つかりません。"));

        if (m_remember) {
            if (m_watch.changed())
                std::erase_if(m_pages, [](const auto &page) { return page.second.watched; });
            const auto page = m_pages.find(only.value_or(0));
            if (page != m_pages.end() && page->second.logs == logs && page->second.folder == folder
                && (page->second.watched || page->second.inputs == inputsOf(logs, only)))
                return page->second.response;
        }
        return build(logs, caches, only, folder);
    } catch (const std::exception &) {
        return m_answer = response("500 Internal Server Error",
                                   "<!DOCTYPE html><html lang=\"ja\"><meta charset=\"utf-8\">"
                                   "<title>Nirvelle</title><p>ランキングを作れませんでした。</p></html>\n");
    }
}

std::string_view PageResponder::build(const std::string &logs, const std::string &caches, std::optional<int> only,
                                      const FileIdentity &folder)
{
    // Watched, and identities taken, before anything is read: a change made
    // while the page is built shows on the next request. The identities are
    // for when a log turns out not to be watchable.
    const std::vector<FileIdentity> inputs = m_remember ? inputsOf(logs, only) : std::vector<FileIdentity>{};
    bool watched = m_remember && m_watch.watchFolder(logs);

    const bool cached = isFolder(caches.empty() ? FileIdentity{ENOENT} : identityOf(::stat, caches));
    std::vector<int> counts;
    std::vector<CountBoard> shown;
    for (const int count : QuestionCounts) {
        const std::string log = logPath(logs, count);
        struct stat info;
        const bool exists = ::lstat(log.c_str(), &info) == 0;
        if (exists)
            counts.push_back(count);
        if ((only && *only != count) || (!only && !exists))
            continue;
        if (watched && exists)
            watched = m_watch.watchLog(log);
        CountBoard board{count, evaluateLog(log, count, cached ? caches + '/' + std::to_string(count) + ".cache" : "")};
        if (only || !board.board.entries.empty() || board.board.state == Board::State::Unreadable)
            shown.push_back(std::move(board));
    }
    std::string page = response("200 OK", rankingPage(counts, shown, {}));
    if (!m_remember)
        return m_answer = std::move(page);
    Page &kept = m_pages[only.value_or(0)];
    kept = Page{logs, folder, watched, inputs, std::move(page)};
    return kept.response;
}

} // namespace ranking
