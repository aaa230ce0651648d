#pragma once

#include <QString>

// One copy of the program per data folder. The lock is an flock(2) on a
// file in the folder: the kernel drops it when its holder ends, however it
// ends, so a crashed copy never leaves the folder locked. The file itself
// stays; it holds nothing.
class FolderLock
{
public:
    enum class State {
        Held, // this copy holds the folder
        HeldByOther, // another running copy holds it
        Unavailable, // no lock could be made (a folder that cannot be written)
    };

    inline static const QString kFileName = QStringLiteral("nirvelle.lock");

    // Tries once; never waits for another holder.
    explicit FolderLock(const QString &folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    State state() const { return m_state; }

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
};
