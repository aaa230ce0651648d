// The ranking page, a CGI program that also runs as a persistent FastCGI
// responder when the web server starts it on a listening socket (fd 0): a
// CGI start costs more than a warm page takes to build. The web server gives it
// (as environment or request parameters)
//   RANKING_LOG_DIR    the folder of the ranking logs, <count>.log
//   RANKING_CACHE_DIR  a folder it may write its caches to (optional)
//   RANKING_PAGES_DIR  a folder it writes its static pages to (optional; the
//                      FastCGI process only)
//   HUMAN_MIN_MS       the least time in ms a right answer can have taken (default 150)
//   QUERY_STRING       "count=N" for one question count, else every count
#include "server/FastCgi.h"
#include "server/PageResponder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A request parameter, else the process environment.
std::string_view setting(const fastcgi::RequestParams &params, const char *name)
{
    if (const auto value = params.find(name))
        return *value;
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int main()
{
    if (fastcgi::isListener(0)) {
        ranking::PageResponder responder(true);
        std::string logs, caches; // kept, so that a request allocates nothing for them
        const fastcgi::Watcher watcher{[&] { return responder.changesFd(); }, [&] { responder.dropChanged(); }};
        fastcgi::serve(
            0,
            [&](const fastcgi::RequestParams &params) {
                logs = setting(params, "RANKING_LOG_DIR");
                caches = setting(params, "RANKING_CACHE_DIR");
                responder.setPagesFolder(std::string(setting(params, "RANKING_PAGES_DIR")));
                return responder.answer(logs, caches, setting(params, "QUERY_STRING"), setting(params, "HUMAN_MIN_MS"));
            },
            watcher);
        return 0;
    }
    ranking::PageResponder responder(false);
    const fastcgi::RequestParams none;
    const std::string_view page = responder.answer(std::string(setting(none, "RANKING_LOG_DIR")),
                                                   std::string(setting(none, "RANKING_CACHE_DIR")),
                                                   setting(none, "QUERY_STRING"), setting(none, "HUMAN_MIN_MS"));
    std::fwrite(page.data(), 1, page.size(), stdout);
    return 0;
}
