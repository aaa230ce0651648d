#include "Catalogue.h"

#include "Sjis.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace catalogue {

namespace {

// By the last four bytes, ASCII letters in either case, whatever the locale
// (strncasecmp would follow it: "I" is no "i" in a Turkish one).
PictureKind kindOf(const char *name, size_t length)
{
    if (length < 4)
        return PictureKind::None;
    char extension[4];
    for (size_t k = 0; k < 4; ++k) {
        const char c = name[length - 4 + k];
        extension[k] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    if (std::memcmp(extension, ".ico", 4) == 0)
        return PictureKind::Icon;
    if (std::memcmp(extension, ".bmp", 4) == 0)
        return PictureKind::Bitmap;
    return PictureKind::None;
}

bool isFile(const QByteArray &folder, const dirent &entry)
{
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return false;
    struct stat st
    {};
    return ::stat((folder + '/' + entry.d_name).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name as text; null when it would not read back to the same bytes, as
// such a file could never be opened again (nor shown as written).
QString openableName(const char *raw, size_t length)
{
    // Plain ASCII, the common case, always reads back: one allocation.
    if (std::all_of(raw, raw + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(raw, qsizetype(length));
    const QByteArray bytes(raw, qsizetype(length));
    const QString name = sjis::decodeFileName(bytes);
    return name.toUtf8() == bytes || sjis::encode(name) == bytes ? name : QString();
}

} // namespace

QStringList scan(const QString &folder)
{
    const QByteArray nativeFolder = QFile::encodeName(folder);
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(nativeFolder.constData()), ::closedir);
    if (!dir)
        return {};

    // One listing serves both groups: icons in listing order, then bitmaps.
    QStringList icons;
    QStringList bitmaps;
    while (const dirent *entry = ::readdir(dir.get())) {
        const size_t length = std::strlen(entry->d_name);
        const PictureKind kind = kindOf(entry->d_name, length);
        // ".ico" alone has no display name: it could be neither asked nor recorded.
        if (kind == PictureKind::None || length == 4 || !isFile(nativeFolder, *entry))
            continue;
        QString name = openableName(entry->d_name, length);
        if (!name.isNull())
            (kind == PictureKind::Icon ? icons : bitmaps).append(std::move(name));
    }
    icons.append(std::move(bitmaps));
    return icons;
}

QByteArray nativePath(const QString &folder, const QString &name)
{
    const QByteArray base = QFile::encodeName(folder) + '/';
    const QByteArray utf8 = base + name.toUtf8();
    struct stat st
    {};
    if (::stat(utf8.constData(), &st) == 0)
        return utf8;
    const QByteArray cp932 = base + sjis::encode(name);
    return ::stat(cp932.constData(), &st) == 0 ? cp932 : utf8;
}

PictureKind pictureKind(const QString &entry)
{
    // The scan's own rule on the last four characters: this runs for every
    // entry of a large catalogue, and only ASCII can match either extension.
    if (entry.size() < 4)
        return PictureKind::None;
    char extension[4];
    for (int k = 0; k < 4; ++k) {
        const char16_t c = entry.at(entry.size() - 4 + k).unicode();
        if (c > 0x7F)
            return PictureKind::None;
        extension[k] = char(c);
    }
    return kindOf(extension, 4);
}

bool isCountEnabled(const QString &caption, qsizetype catalogueSize)
{
    bool ok = false;
    int value = caption.toInt(&ok);
    if (!ok)
        value = 1000;
    return value <= catalogueSize;
}

bool onlyPictures(const QStringList &entries)
{
    return std::all_of(entries.cbegin(), entries.cend(),
                       [](const QString &entry) { return pictureKind(entry) != PictureKind::None; });
}

} // namespace catalogue
