/*
 * Builds the ranking page as a CGI response and, in a persistent process, keeps each built page
 * under its key (a count, or 0 for all counts) and publishes it as a static file. answer() reads
 * the count and the human minimum and checks the log folder. It then returns a kept page whose
 * settings still match and whose logs the watch or the stat identities show unchanged, and
 * otherwise calls build(). build() registers watches and takes identities before it reads
 * anything, so a change made during the build is seen later. publish() writes the page through a
 * temporary file and a rename, then checks the inputs again; dropChanged() and setPagesFolder()
 * remove static files that may be stale.
 */
#include "server/PageResponder.h"

#include "core/Scoring.h"
#include "server/Moderation.h"
#include "server/RankingPage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>

namespace ranking {

namespace {

// The value of `count=` in the query; empty when there is none.
std::optional<std::string_view> countAsked(std::string_view query)
{
    // The `<=` lets the pair after a trailing '&' be looked at; the first "count=" wins, and
    // "a=1&count=20" gives "20". "count=" gives an empty view, which matches no count and so
    // answers 404.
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

// stat or lstat is passed so that the caller chooses between the link and its target; a failure
// keeps only errno, so two failures with the same errno compare equal.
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

std::string moderationPath(const std::string &logs)
{
    return logs + '/' + ModerationFileName;
}

int humanMinimumOf(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Anything but a whole number from 0 to QuestionTime falls back to the default: "abc" does,
    // and so does "-1".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > QuestionTime)
        return kDefaultHumanMinimumMs;
    return value;
}

// Without inotify: what a page of `only` (else of every count) is built from,
// taken before it is built, so that a change made meanwhile shows next time.
std::vector<FileIdentity> inputsOf(const std::string &logs, std::optional<int> only)
{
    // The lstat of every log notices a log being made, removed or swapped for a link. The target's
    // stat is taken for the asked count even when it is missing, and for every existing log when
    // all counts are asked. The vectors are compared whole, so a log that appears changes their
    // length and they differ.
    std::vector<FileIdentity> found;
    for (const int count : QuestionCounts) {
        const std::string log = logPath(logs, count);
        found.push_back(identityOf(::lstat, log));
        if (only ? *only == count : found.back().error == 0)
            found.push_back(identityOf(::stat, log));
    }
    found.push_back(identityOf(::stat, moderationPath(logs)));
    return found;
}

std::string response(const char *status, const std::string &page)
{
    // Content-Length is the byte count of the UTF-8 page; no-cache makes the browser ask again
    // each time.
    return std::string("Status: ") + status
        + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-cache\r\nContent-Length: "
        + std::to_string(page.size()) + "\r\n\r\n" + page;
}

std::string staticName(int key)
{
    // Key 0 gives "all.html" and 20 gives "20.html".
    return (key == 0 ? std::string("all") : std::to_string(key)) + ".html";
}

} // namespace

bool FileIdentity::operator==(const FileIdentity &other) const
{
    // timespec has no operator==, so it is compared field by field.
    const auto same = [](const timespec &a, const timespec &b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return error == other.error && device == other.device && inode == other.inode && size == other.size
        && same(modified, other.modified) && same(changed, other.changed) && mode == other.mode;
}

std::string_view PageResponder::answer(const std::string &logs, const std::string &caches, std::string_view query,
                                       std::string_view humanMinimum)
{
    try {
        const int humanMinimumMs = humanMinimumOf(humanMinimum);
        std::optional<int> only;
        // Without count= every count is shown; a value that is no count in QuestionCounts, such as
        // "7", builds nothing and answers 404.
        if (const auto asked = countAsked(query)) {
            for (const int count : QuestionCounts) {
                if (*asked == std::to_string(count))
                    only = count;
            }
            if (!only)
                return m_answer = response("404 Not Found",
                                           rankingPage({}, {}, "その問題数のランキングはありません。"));
        }
        // An empty path counts as missing, with no stat of "".
        const FileIdentity folder = logs.empty() ? FileIdentity{ENOENT} : identityOf(::stat, logs);
        if (!isFolder(folder))
            return m_answer = response("200 OK", rankingPage({}, {}, "ランキングのデータが見つかりません。"));

        if (m_remember) {
            // Draining the watch first drops every watched page before the lookup; pages kept by
            // identities stay and are compared below.
            if (m_watch.changed())
                std::erase_if(m_pages, [](const auto &page) { return page.second.watched; });
            const auto page = m_pages.find(only.value_or(0));
            // A kept page is reused only for the same folder string, the same folder identity and
            // the same minimum; only an unwatched page pays for the stats of inputsOf.
            if (page != m_pages.end() && page->second.logs == logs && page->second.folder == folder
                && page->second.humanMinimumMs == humanMinimumMs
                && (page->second.watched || page->second.inputs == inputsOf(logs, only))) {
                // Asked here, so its static file is missing (removed after an
                // append whose page turned out the same, or by hand).
                if (publish(page->first, only))
                    return page->second.response;
                // The logs changed after the rename: this response is answered once from m_answer
                // and then forgotten.
                m_answer = std::move(page->second.response);
                m_pages.erase(page);
                return m_answer;
            }
        }
        return build(logs, caches, only, folder, humanMinimumMs);
    } catch (const std::exception &) {
        return m_answer = response("500 Internal Server Error",
                                   "<!DOCTYPE html><html lang=\"ja\"><meta charset=\"utf-8\">"
                                   "<title>Nirvelle</title><p>ランキングを作れませんでした。</p></html>\n");
    }
}

std::string_view PageResponder::build(const std::string &logs, const std::string &caches, std::optional<int> only,
                                      const FileIdentity &folder, int humanMinimumMs)
{
    // Watched, and identities taken, before anything is read: a change made
    // while the page is built shows on the next request. The identities are
    // for when a log turns out not to be watchable.
    const std::vector<FileIdentity> inputs = m_remember ? inputsOf(logs, only) : std::vector<FileIdentity>{};
    // When it returns false the page falls back to `inputs` and is not published.
    bool watched = m_remember && m_watch.watchFolder(logs);

    // The caches are used only when their path is a folder.
    const bool cached = isFolder(caches.empty() ? FileIdentity{ENOENT} : identityOf(::stat, caches));
    std::string problem, moderationText;
    // AT_EACCESS checks with the effective IDs that the folder can be listed and entered.
    if (::faccessat(AT_FDCWD, logs.c_str(), R_OK | X_OK, AT_EACCESS) != 0)
        problem = "ランキングのデータのフォルダを読めませんでした（" + std::string(std::strerror(errno)) + "）。";
    else if (std::string error; !readModerationFile(moderationPath(logs), moderationText, error))
        problem = "モデレーションの設定（" + std::string(ModerationFileName)
            + "）を読めないため、ランキングを表示できません（" + error + "）。";
    std::vector<int> counts;
    std::vector<CountBoard> shown;
    for (const int count : QuestionCounts) {
        if (!problem.empty())
            break;
        const std::string log = logPath(logs, count);
        struct stat info;
        // lstat, so a link counts as an existing log; `counts` lists every existing log, even
        // those not evaluated.
        const bool exists = ::lstat(log.c_str(), &info) == 0;
        if (exists)
            counts.push_back(count);
        if ((only && *only != count) || (!only && !exists))
            continue;
        // After one refusal no further log is watched and the page relies on `inputs`; a symbolic
        // link is refused.
        if (watched && exists)
            watched = m_watch.watchLog(log);
        // Parsed for each count, as the rules depend on it; an empty set passes null, so
        // evaluation never calls hides().
        const Moderation moderation(moderationText, count);
        const Judging judging{count, humanMinimumMs, moderation.empty() ? nullptr : &moderation};
        CountBoard board{count,
                         evaluateLog(log, judging, cached ? caches + '/' + std::to_string(count) + ".cache" : "")};
        // On the all-counts page an empty board is left out unless it is unreadable, so that the
        // error still shows.
        if (only || !board.board.entries.empty() || board.board.state == Board::State::Unreadable)
            shown.push_back(std::move(board));
    }
    const std::string html = rankingPage(counts, shown, problem, humanMinimumMs);
    std::string page = response("200 OK", html);
    if (!m_remember)
        return m_answer = std::move(page);
    // Only watched pages are published, since dropChanged() can then remove their files on a
    // change; a problem or an unreadable board keeps the file from being written.
    const bool publishable = watched && problem.empty()
        && std::all_of(shown.begin(), shown.end(),
                       [](const CountBoard &b) { return b.board.state != Board::State::Unreadable; });
    const int key = only.value_or(0);
    Page &kept = m_pages[key];
    kept = Page{logs, humanMinimumMs, folder, watched, inputs, std::move(page), 0, publishable};
    // The response is the headers followed by html: with 120 header bytes and 5000 of html the
    // size is 5120 and bodyAt is 120.
    kept.bodyAt = kept.response.size() - html.size();
    // The returned view points into m_pages and lasts until the map changes.
    if (publish(key, only))
        return kept.response;
    m_answer = std::move(kept.response);
    m_pages.erase(key);
    return m_answer;
}

void PageResponder::setPagesFolder(std::string_view folder)
{
    // The same folder is left alone; a new one has its old page names removed.
    if (folder == m_pagesFolder)
        return;
    m_pagesFolder = folder;
    removeStaticPages();
}

void PageResponder::removeStaticPages()
{
    if (m_pagesFolder.empty())
        return;
    ::unlink((m_pagesFolder + '/' + staticName(0)).c_str());
    for (const int count : QuestionCounts)
        ::unlink((m_pagesFolder + '/' + staticName(count)).c_str());
}

void PageResponder::dropChanged()
{
    // Unwatched pages stay, as their identities are checked on each request.
    if (!m_watch.changed())
        return;
    std::erase_if(m_pages, [](const auto &page) { return page.second.watched; });
    removeStaticPages();
}

bool PageResponder::publish(int key, std::optional<int> only)
{
    const auto found = m_pages.find(key);
    // True keeps the page: without a folder, or for a page that is not publishable, there is
    // nothing to write.
    if (m_pagesFolder.empty() || found == m_pages.end() || !found->second.publishable)
        return true;
    const Page &page = found->second;
    const std::string name = m_pagesFolder + '/' + staticName(key);
    // The leading dot and the pid give each process its own temporary name; the rename replaces
    // the visible file in one step.
    const std::string temporary = m_pagesFolder + "/." + staticName(key) + '.' + std::to_string(::getpid());
    // O_NOFOLLOW makes the open fail when the temporary name is a symbolic link.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return true;
    // A regular file takes the whole write unless something is wrong with it.
    const std::string_view body = std::string_view(page.response).substr(page.bodyAt);
    const bool written = ::write(fd, body.data(), body.size()) == ssize_t(body.size());
    // close is checked too, since an error may show only there; any failure removes the temporary
    // file but keeps the page.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), name.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return true;
    }
    // A change that finished before the rename shows here; one after it
    // removes the file itself (the upload service) or is told by the watch.
    if (inputsOf(page.logs, only) == page.inputs)
        return true;
    ::unlink(name.c_str());
    return false;
}

} // namespace ranking
