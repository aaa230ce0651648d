#include "FolderLock.h"

#include "Errors.h"
#include "TextFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FolderLock::FolderLock(const QString &folder)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += kFileName;
    // A lock needs no writing: in a folder that has become read-only the
    // file left by an earlier run still locks.
    for (const int flags : {O_RDWR | O_CREAT | O_NOFOLLOW, O_RDONLY | O_NOFOLLOW}) {
        try {
            m_fd = openRegularFile(path, flags);
            break;
        } catch (const Exception &) {}
    }
    if (m_fd < 0)
        return; // Unavailable
    int result;
    do
        result = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_state = State::Held;
        return;
    }
    m_state = errno == EWOULDBLOCK ? State::HeldByOther : State::Unavailable;
    ::close(m_fd);
    m_fd = -1;
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // drops the lock
}
