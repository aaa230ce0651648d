#pragma once

#include "server/LogWatch.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ranking {

// What a stat says about a file; equal identities mean it was not
// appended to, truncated, replaced or otherwise written since.
struct FileIdentity
{
    int error = 0;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    mode_t mode = 0;

    bool operator==(const FileIdentity &other) const;
};

// Answers requests for the ranking page.
//
// A persistent process (`remember`) keeps the last page of each count and of
// every count, and answers it again while the logs it was built from are
// unchanged: told by inotify when it can watch them (a request then costs one
// read of the watch and one stat of the log folder), else by the stat
// identities of the logs. The caches only save work and never change a page,
// so they are not watched.
class PageResponder
{
public:
    explicit PageResponder(bool remember) : m_remember(remember) {}

    // The whole CGI response (headers, blank line, page) for the logs in the
    // folder `logs` (and its moderation file), the caches in `caches` (none
    // when empty) and the query string `query` ("count=N" for one count, else
    // every count); `humanMinimum` is the per-answer minimum in ms as
    // configured (decimal digits; the default when empty or not a number from
    // 0 to 10000). Valid until the next call.
    std::string_view answer(const std::string &logs, const std::string &caches, std::string_view query,
                            std::string_view humanMinimum = {});

    // A persistent process also writes each page it builds, when its logs
    // are watched and it shows no problem, as a static file into `folder`
    // (<count>.html, all.html; temporary file, then rename) for the web
    // server to send; it checks the logs and the moderation file again after
    // the rename and removes the file when they changed meanwhile. Files
    // already there are removed first: they may come from other settings.
    void setPagesFolder(std::string_view folder);
    // For the process's idle time: readable when a watched change may have
    // made pages stale; then call dropChanged(), which forgets them and
    // removes every static page.
    int changesFd() const { return m_watch.fd(); }
    void dropChanged();

private:
    struct Page
    {
        std::string logs;
        int humanMinimumMs = 0;
        FileIdentity folder;
        bool watched = false; // changes are told by m_watch
        std::vector<FileIdentity> inputs; // else by these
        std::string response;
        std::size_t bodyAt = 0; // where the page starts in the response
        bool publishable = false;
    };

    std::string_view build(const std::string &logs, const std::string &caches, std::optional<int> only,
                           const FileIdentity &folder, int humanMinimumMs);

    // Writes the static file of m_pages[key]; false (and no file) when the
    // logs changed while the page was built: the caller forgets the page.
    bool publish(int key, std::optional<int> only);
    void removeStaticPages();

    bool m_remember;
    std::string m_pagesFolder;
    LogWatch m_watch;
    std::map<int, Page> m_pages; // by count, 0: every count
    std::string m_answer; // an answer that is not remembered
};

} // namespace ranking
