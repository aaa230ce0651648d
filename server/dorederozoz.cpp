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

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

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

std::string response(const char *status, const std::string &page)
{
    return std::string("Status: ") + status
        + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-cache\r\nContent-Length: "
        + std::to_string(page.size()) + "\r\n\r\n" + page;
}

// The whole CGI response for one request.
std::string answer(const fastcgi::NameValues &params)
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

        std::vector<int> counts;
        std::vector<ranking::CountBoard> shown;
        for (const int count : QuestionCounts) {
            const std::string log = logs + '/' + std::to_string(count) + ".log";
            struct stat info;
            const bool exists = ::lstat(log.c_str(), &info) == 0;
            if (exists)
                counts.push_back(count);
            if ((only && *only != count) || (!only && !exists))
                continue;
            const std::string cache = isFolder(caches) ? caches + '/' + std::to_string(count) + ".cache" : "";
            ranking::CountBoard board{count, ranking::evaluateLog(log, count, cache)};
            if (only || !board.board.entries.empty() || board.board.state == ranking::Board::State::Unreadable)
                shown.push_back(std::move(board));
        }
        return response("200 OK", ranking::rankingPage(counts, shown, {}));
    } catch (const std::exception &) {
        return response("500 Internal Server Error", "<!DOCTYPE html><html lang=\"ja\"><meta charset=\"utf-8\">"
                                                     "<title>Nirvelle</title><p>ランキングを作れませんでした。</p></html>\n");
    }
}

} // namespace

int main()
{
    if (fastcgi::isListener(0)) {
        fastcgi::serve(0, answer);
        return 0;
    }
    const std::string page = answer({});
    std::fwrite(page.data(), 1, page.size(), stdout);
    return 0;
}
