/*
 * Reads and writes whole files as raw bytes through POSIX descriptors, refusing anything that is
 * not a regular file. openRegularFile is the shared way in: it opens without blocking, checks the
 * type on the open descriptor, then turns blocking back on, and the readers and SaveStringToFile
 * build on it. saveFileAtomically writes into an exclusively created sibling named after the
 * target, syncs it and renames it over the target, unlinking the sibling on any failure.
 * removeStaleSiblings recognises those siblings by the stem ".tmp", a dash and kSiblingLetters
 * letters, so the naming in both functions must stay in step.
 */
#include "TextFile.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A save's sibling: the file's name, this mark and as many random letters.
constexpr char kSiblingMark[] = ".tmp-";
// Used by saveFileAtomically to make a name and by removeStaleSiblings to recognise one; a sibling
// whose suffix has another length is not removed.
constexpr int kSiblingLetters = 6;

// Marked noreturn so callers can use it as the last step of a branch without a return after it.
[[noreturn]] void throwNotRegular(const QString &fileName)
{
    throw EInOutError::forFile(fileName, QStringLiteral("通常のファイルではありません"));
}

// Closes the descriptor after writing every byte; 0 or the first errno.
int writeAllAndClose(int fd, QByteArrayView data, bool sync)
{
    // The first error wins: a write error is kept over a later fsync or close error, and fsync is
    // skipped once a write has failed.
    int error = writeAllBytes(fd, data);
    if (error == 0 && sync && ::fsync(fd) != 0)
        error = errno;
    // Close always runs, so the descriptor never leaks; its error counts only when nothing failed
    // before, since close can report a write that failed late.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// Everything before the last slash: "a/b/c.txt" gives "a/b", "/c.txt" gives "/", and "c.txt" gives
// an empty string, for which SaveStringToFile creates no folder.
QString directoryPart(const QString &fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : fileName.left(slash);
}

} // namespace

int openRegularFile(const QString &fileName, int flags)
{
    const QByteArray native = QFile::encodeName(fileName);
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer, O_CLOEXEC keeps the descriptor
    // from child processes, and the mode applies only when flags hold O_CREAT.
    const int fd = ::open(native.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    struct stat st
    {};
    if (fd < 0) {
        const int error = errno;
        // errno is saved before stat can overwrite it; with O_NOFOLLOW, lstat shows a link in the
        // place, so the link is reported as not a regular file rather than as the open's own
        // error.
        const int found = (flags & O_NOFOLLOW) ? ::lstat(native.constData(), &st) : ::stat(native.constData(), &st);
        if (found == 0 && !S_ISREG(st.st_mode))
            throwNotRegular(fileName);
        throw EInOutError::forFile(fileName, error);
    }
    // The type is checked again on the descriptor because the path may have changed since the
    // open; a directory opened read-only ends here. After the check, blocking mode is turned back
    // on for later reads and writes.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throwNotRegular(fileName);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int writeAllBytes(int fd, QByteArrayView data)
{
    // Qt's buffered writer can report a short write on a full disk as
    // success, so files are written by hand.
    const char *p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        // An interrupted write is retried with the same pointer and count.
        if (n < 0 && errno == EINTR)
            continue;
        // A write that accepts nothing while bytes remain would loop forever, so it is reported as
        // EIO.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        left -= n;
    }
    return 0;
}

void SaveStringToFile(const QString &fileName, const QByteArray &data)
{
    const QString dir = directoryPart(fileName);
    // mkpath also succeeds when the folder is already there.
    if (!dir.isEmpty() && !QDir().mkpath(dir))
        throw Exception(QStringLiteral("ディレクトリ") + QDir::toNativeSeparators(dir)
                        + QStringLiteral("が作れません。"));

    // O_TRUNC empties the file in place, so a failed write leaves only part of the data;
    // saveFileAtomically is the way that keeps the old content.
    const int fd = openRegularFile(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    if (const int error = writeAllAndClose(fd, data, false))
        throw EInOutError::forFile(fileName, error);
}

QByteArray readWholeFile(const QString &fileName)
{
    QFile file;
    const int fd = openRegularFile(fileName, O_RDONLY);
    // From here the QFile owns the descriptor and closes it; only when the hand-over fails is it
    // closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EInOutError::forFile(fileName, file.errorString());
    }
    QByteArray data = file.readAll();
    // readAll returns what it got even after a read error, so the error is checked separately.
    if (file.error() != QFileDevice::NoError)
        throw EInOutError::forFile(fileName, file.errorString());
    return data;
}

std::optional<QByteArray> readFileUpTo(const QString &fileName, qint64 maxSize)
{
    const int fd = openRegularFile(fileName, O_RDONLY);
    const auto fail = [&](int error) {
        ::close(fd);
        throw EInOutError::forFile(fileName, error);
    };
    struct stat st
    {};
    if (::fstat(fd, &st) != 0)
        fail(errno);
    if (st.st_size > maxSize) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte more than the stat size, so a file that grew is noticed when that byte fills.
    QByteArray data(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == data.size()) {
            if (got > maxSize)
                break;
            // Growth is doubling plus 4096, capped at maxSize + 1: maxSize 100 and stat size 10
            // give 11 bytes, then min(101, 4118) = 101.
            data.resize(std::min<qsizetype>(qsizetype(maxSize) + 1, got * 2 + 4096));
        }
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    // Having read maxSize + 1 bytes proves the file is larger, whatever stat said.
    if (got > maxSize)
        return std::nullopt;
    data.truncate(got);
    return data;
}

void saveFileAtomically(const QString &fileName, const QByteArray &data)
{
    const QByteArray target = QFile::encodeName(fileName);
    struct stat st
    {};
    // A directory or other non-file at the target is refused before any sibling is made; a missing
    // target is allowed.
    if (::stat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throwNotRegular(fileName);

    // A name of this save's own: O_EXCL never opens what is there, link or not.
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temp;
    int fd = -1;
    // A taken name is retried with new letters; any other error, or a taken name on attempt 100
    // (the 101st try), ends the save.
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = target + kSiblingMark;
        for (int k = 0; k < kSiblingLetters; ++k)
            temp += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            throw EInOutError::forFile(fileName, errno);
    }
    // The rename happens only once every byte is on the disk.
    int error = writeAllAndClose(fd, data, true);
    // The sibling sits in the target's folder, so the rename stays on one file system and swaps
    // the content in one step.
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        throw EInOutError::forFile(fileName, error);
    }
}

void removeStaleSiblings(const QString &folder, const QStringList &fileNames)
{
    const QByteArray nativeFolder = QFile::encodeName(folder);
    // The unique_ptr closes the directory on every return.
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(nativeFolder.constData()), ::closedir);
    if (!dir)
        return;
    QList<QByteArray> stems;
    for (const QString &name : fileNames)
        stems.append(QFile::encodeName(name) + ".tmp");
    const auto isOurs = [&](QByteArrayView name) {
        for (const QByteArray &stem : stems) {
            if (!name.startsWith(stem))
                continue;
            const QByteArrayView rest = name.sliced(stem.size());
            if (rest.isEmpty())
                return true; // an earlier version's one fixed name
            if (rest.size() == 1 + kSiblingLetters && rest[0] == '-'
                && std::all_of(rest.begin() + 1, rest.end(),
                               [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
                return true;
        }
        return false;
    };
    // fstatat and unlinkat resolve each name inside the open folder.
    const int dirFd = ::dirfd(dir.get());
    while (const dirent *entry = ::readdir(dir.get())) {
        if (!isOurs(QByteArrayView(entry->d_name)))
            continue;
        struct stat st
        {};
        // Our siblings are plain files; a link left in such a place goes too,
        // as unlinking never follows it.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
            && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            ::unlinkat(dirFd, entry->d_name, 0);
    }
}
