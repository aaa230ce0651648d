// The ranking page, a CGI program. The web server gives it
//   RANKING_LOG_DIR    the folder of the ranking logs, <count>.log
//   RANKING_CACHE_DIR  a folder it may write its caches to (optional)
//   QUERY_STRING       "count=N" for one question count, else every count
#include "core/Scoring.h"
#include "server/RankingPage.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace {

std::string environment(const char *name)
{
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

void send(const char *status, const std::string &page)
{
    std::printf("Status: %s\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-cache\r\n"
                "Content-Length: %zu\r\n\r\n",
                status, page.size());
    std::fwrite(page.data(), 1, page.size(), stdout);
}

} // namespace

int main()
{
    try {
        const std::string logs = environment("RANKING_LOG_DIR");
        const std::string caches = environment("RANKING_CACHE_DIR");
        const auto asked = countAsked(environment("QUERY_STRING"));

        std::optional<int> only;
        if (asked) {
            for (const int count : QuestionCounts) {
                if (*asked == std::to_string(count))
                    only = count;
            }
            if (!only) {
                send("404 Not Found", ranking::rankingPage({}, {}, "その問題数のランキングはありません。"));
                return 0;
            }
        }
        if (!isFolder(logs)) {
            send("200 OK", ranking::rankingPage({}, {}, "ランキングのデータが見つかりません。"));
            return 0;
        }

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
        send("200 OK", ranking::rankingPage(counts, shown, {}));
    } catch (const std::exception &) {
        send("500 Internal Server Error", "<!DOCTYPE html><html lang=\"ja\"><meta charset=\"utf-8\">"
                                          "<title>Nirvelle</title><p>ランキングを作れませんでした。</p></html>\n");
    }
    return 0;
}
