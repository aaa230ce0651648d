#include "server/LogWatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace ranking {

namespace {

// Every change that can alter what the logs say, also their permissions.
constexpr std::uint32_t FolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t LogEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;

// File systems that are changed only through this kernel, so that inotify
// sees every change.
bool isLocal(const std::string &folder)
{
    struct statfs info;
    if (::statfs(folder.c_str(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
    case 0x2FC12FC1: // zfs
    case 0x794C7630: // overlay (a container's own files)
        return true;
    default: return false;
    }
}

} // namespace

LogWatch::~LogWatch()
{
    stop();
}

void LogWatch::stop()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_broken = true;
}

bool LogWatch::watchFolder(const std::string &folder)
{
    if (m_fd < 0 && !m_broken) // made on first use: a plain CGI start never needs it
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return m_fd >= 0 && isLocal(folder) && ::inotify_add_watch(m_fd, folder.c_str(), FolderEvents) >= 0;
}

bool LogWatch::watchLog(const std::string &path)
{
    struct stat info;
    return m_fd >= 0 && ::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)
        && ::inotify_add_watch(m_fd, path.c_str(), LogEvents | IN_DONT_FOLLOW) >= 0;
}

bool LogWatch::changed()
{
    if (m_fd < 0)
        return true;
    bool any = false;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, events, sizeof events);
        if (n > 0) {
            any = true; // which event does not matter: the page is built again
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return any;
        stop(); // the watch broke: from now on every page is checked without it
        return true;
    }
}

} // namespace ranking
