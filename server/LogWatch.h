#pragma once

#include <string>
#include <vector>

namespace ranking {

// Says whether the ranking logs may have changed, from inotify: the kernel
// queues an event before the call that appends, truncates, renames or removes
// returns, so a request that comes after such a change has finished sees it.
class LogWatch
{
public:
    LogWatch() = default;
    ~LogWatch();
    LogWatch(const LogWatch &) = delete;
    LogWatch &operator=(const LogWatch &) = delete;

    // Watches `folder`: every name made, removed or moved in it, every file
    // in it written or changed. Call it before listing the folder. False
    // when a change could go unseen: no inotify, a file system that may be
    // changed from elsewhere (another host, FUSE), a watch refused.
    bool watchFolder(const std::string &folder);
    // Also watches the log `path` itself, so that a write through another
    // name of it is seen. Call it before reading the log. False as above, and
    // for a symbolic link (the folders of its target are not watched).
    bool watchLog(const std::string &path);

    // True when anything watched may have changed since the last call: an
    // event, a lost event (queue overflow) or a broken watch.
    bool changed();
    // Readable when there is something for changed() to read; -1 when none.
    int fd() const { return m_fd; }

private:
    void stop();

    int m_fd = -1;
    bool m_broken = false; // stopped after an error, not to be made again
};

} // namespace ranking
