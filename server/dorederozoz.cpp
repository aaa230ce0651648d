// The ranking page, a CGI program that also runs as a persistent FastCGI
// responder when the web server starts it on a listening socket (fd 0): a
// CGI start costs more than a warm page takes to build. The web server gives it
// (as environment or request parameters)
//   RANKING_LOG_DIR    the folder of the ranking logs, <count>.log
//   RANKING_CACHE_DIR  a folder it may write its caches to (optional)
//   QUERY_STRING       "count=N" for one question count, else every count
#include "core/Scoring.h"
#include "server/FastCgi.h"
#include "server/RankingPage.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// A request parameter, else the process environment.
std::string setting(const fastcgi::NameValues &params, const char *name)
{
    const auto found = params.find(name);
    if (found != params.end())
        return found->second;
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The value of `count=` in the query; empty when there is none.
std::optional<std::string> countAsked(const std::string &query)
{
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (pair.rfind("count=", 0) == 0)
            return pair.substr(6);
        start = end + 1;
    }
    return std::nullopt;
}

bool isFolder(const std::string &path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What a stat says about a file; equal identities mean the file was not
// appended to, truncated, replaced or otherwise written since.
struct Identity
{
    int error = 0;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    mode_t mode = 0;

    bool operator==(const Identity &other) const
    {
        const auto same = [](const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return error == other.error && device == other.device && inode == other.inode && size == other.size
            && same(modified, other.modified) && same(changed, other.changed) && mode == other.mode;
    }
};

Identity identityOf(int (*statFunction)(const char *, struct stat *), const std::string &path)
{
    struct stat info;
    if (statFunction(path.c_str(), &info) != 0)
        return Identity{errno};
    return Identity{0, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim, info.st_mode};
}

std::string logPath(const std::string &logs, int count)
{
    return logs + '/' + std::to_string(count) + ".log";
}

std::string cachePath(const std::string &caches, int count)
{
    return caches + '/' + std::to_string(count) + ".cache";
}

// The persistent process keeps the last page of each count (and of every
// count) with the identities of everything it was built from: while none of
// them changed, the page is answered without opening, locking or reading.
class PageMemo
{
public:
    // Taken before the page is built, so a change made while it is built is
    // seen by the next request.
    static std::vector<Identity> inputs(const std::string &logs, const std::string &caches, std::optional<int> only)
    {
        std::vector<Identity> found{identityOf(::stat, logs), identityOf(::stat, caches)};
        const bool cached = isFolder(caches);
        for (const int count : QuestionCounts) {
            const std::string log = logPath(logs, count);
            found.push_back(identityOf(::lstat, log));
            if (only ? *only == count : found.back().error == 0) {
                found.push_back(identityOf(::stat, log));
                if (cached)
                    found.push_back(identityOf(::stat, cachePath(caches, count)));
            }
        }
        return found;
    }

    const std::string *find(const std::string &logs, const std::string &caches, std::optional<int> only,
                            const std::vector<Identity> &now) const
    {
        const auto page = m_pages.find(only.value_or(0));
        if (page == m_pages.end() || page->second.logs != logs || page->second.caches != caches
            || page->second.inputs != now)
            return nullptr;
        return &page->second.response;
    }

    void remember(const std::string &logs, const std::string &caches, std::optional<int> only,
                  std::vector<Identity> inputs, const std::string &response)
    {
        m_pages[only.value_or(0)] = Page{logs, caches, std::move(inputs), response};
    }

private:
    struct Page
    {
        std::string logs, caches;
        std::vector<Identity> inputs;
        std::string response;
    };
    std::map<int, Page> m_pages; // 0: every count; at most one page per count
};

std::string response(const char *status, const std::string &page)
{
    return std::string("Status: ") + status
        + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-cache\r\nContent-Length: "
        + std::to_string(page.size()) + "\r\n\r\n" + page;
}

// The whole CGI response for one request; `memo`, when given, holds the pages
// built before.
std::string answer(const fastcgi::NameValues &params, PageMemo *memo)
{
    try {
        const std::string logs = setting(params, "RANKING_LOG_DIR");
        const std::string caches = setting(params, "RANKING_CACHE_DIR");
        const auto asked = countAsked(setting(params, "QUERY_STRING"));

        std::optional<int> only;
        if (asked) {
            for (const int count : QuestionCounts) {
                if (*asked == std::to_string(count))
                    only = count;
            }
            if (!only)
                return response("404 Not Found", ranking::rankingPage({}, {}, "その問題数のランキングはありません。"));
        }
        if (!isFolder(logs))
            return response("200 OK", ranking::rankingPage({}, {}, "ランキングのデータが見つかりません。"));

        std::vector<Identity> inputs;
        if (memo) {
            inputs = PageMemo::inputs(logs, caches, only);
            if (const std::string *page = memo->find(logs, caches, only, inputs))
                return *page;
        }
        std::vector<int> counts;
        std::vector<ranking::CountBoard> shown;
        for (const int count : QuestionCounts) {
            const std::string log = logPath(logs, count);
            struct stat info;
            const bool exists = ::lstat(log.c_str(), &info) == 0;
            if (exists)
                counts.push_back(count);
            if ((only && *only != count) || (!only && !exists))
                continue;
            const std::string cache = isFolder(caches) ? cachePath(caches, count) : "";
            ranking::CountBoard board{count, ranking::evaluateLog(log, count, cache)};
            if (only || !board.board.entries.empty() || board.board.state == ranking::Board::State::Unreadable)
                shown.push_back(std::move(board));
        }
        std::string page = response("200 OK", ranking::rankingPage(counts, shown, {}));
        if (memo)
            memo->remember(logs, caches, only, std::move(inputs), page);
        return page;
    } catch (const std::exception &) {
        return response("500 Internal Server Error", "<!DOCTYPE html><html lang=\"ja\"><meta charset=\"utf-8\">"
                                                     "<title>Nirvelle</title><p>ランキングを作れませんでした。</p></html>\n");
    }
}

} // namespace

int main()
{
    if (fastcgi::isListener(0)) {
        PageMemo memo;
        fastcgi::serve(0, [&memo](const fastcgi::NameValues &params) { return answer(params, &memo); });
        return 0;
    }
    const std::string page = answer({}, nullptr);
    std::fwrite(page.data(), 1, page.size(), stdout);
    return 0;
}
