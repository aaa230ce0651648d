#include "TextFile.h"

#include "Errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void throwIoError(const QString &fileName, const QString &reason)
{
    throw EInOutError::forFile(fileName, reason);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes every byte and closes the descriptor; returns 0 or the errno of
// the first failure. Qt's buffered writer can report a short write on a
// full disk as success, so files are written by hand.
int writeAllAndClose(int fd, const QByteArray &data, bool sync)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= n;
    }
    if (error == 0 && sync && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

QString directoryPart(const QString &fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : fileName.left(slash);
}

} // namespace

std::optional<FileEntry> FindFile(const QString &fileName)
{
    const QFileInfo wanted(fileName);
    QDirIterator it(wanted.absolutePath(), {wanted.fileName()},
                    QDir::Files | QDir::Hidden | QDir::System);
    if (!it.hasNext())
        return std::nullopt;
    it.next();
    const QFileInfo info = it.fileInfo();
    return FileEntry{info.fileName(), info.size(), !info.isWritable(), info.isHidden(),
                     info.lastModified()};
}

void SaveStringToFile(const QString &fileName, const QByteArray &data)
{
    const QString dir = directoryPart(fileName);
    if (!dir.isEmpty() && !QDir().mkpath(dir))
        throw Exception(QStringLiteral("ディレクトリ") + QDir::toNativeSeparators(dir)
                        + QStringLiteral("が作れません。"));

    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throwIoError(fileName, errnoText(errno));
    if (const int error = writeAllAndClose(fd, data, false))
        throwIoError(fileName, errnoText(error));
}

QByteArray LoadStringFromFile(const QString &fileName)
{
    const auto entry = FindFile(fileName);
    if (!entry)
        throw Exception(fileName + QStringLiteral("の情報の取得に失敗しました。"));
    if (entry->size == 0)
        return {};

    return readWholeFile(QFileInfo(fileName).absolutePath() + QLatin1Char('/') + entry->name);
}

QByteArray readWholeFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throwIoError(fileName, file.errorString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throwIoError(fileName, file.errorString());
    return data;
}

void saveFileAtomically(const QString &fileName, const QByteArray &data)
{
    // The rename happens only once every byte is on the disk.
    QByteArray temp = QFile::encodeName(fileName) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throwIoError(fileName, errnoText(errno));
    int error = ::fchmod(fd, 0644) == 0 ? 0 : errno;
    const int writeError = writeAllAndClose(fd, data, true);
    if (error == 0)
        error = writeError;
    if (error == 0 && ::rename(temp.constData(), QFile::encodeName(fileName).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        throwIoError(fileName, errnoText(error));
    }
}
