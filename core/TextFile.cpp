#include "TextFile.h"

#include "Errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

[[noreturn]] void throwIoError(const QString &fileName, const QString &reason)
{
    throw EInOutError(QStringLiteral("%1 の入出力に失敗しました。(%2)")
                          .arg(QDir::toNativeSeparators(fileName), reason));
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

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throwIoError(fileName, file.errorString());
    if (file.write(data) != data.size() || !file.flush())
        throwIoError(fileName, file.errorString());
}

QByteArray LoadStringFromFile(const QString &fileName)
{
    const auto entry = FindFile(fileName);
    if (!entry)
        throw Exception(fileName + QStringLiteral("の情報の取得に失敗しました。"));
    if (entry->size == 0)
        return {};

    QFile file(QFileInfo(fileName).absolutePath() + QLatin1Char('/') + entry->name);
    if (!file.open(QIODevice::ReadOnly))
        throwIoError(fileName, file.errorString());
    QByteArray data = file.read(entry->size);
    if (data.size() != entry->size)
        throwIoError(fileName, file.errorString());
    return data;
}

void saveFileAtomically(const QString &fileName, const QByteArray &data)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throwIoError(fileName, file.errorString());
    if (file.write(data) != data.size() || !file.commit())
        throwIoError(fileName, file.errorString());
}
