#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <optional>

// What tells one version of a picture file from another.
struct FileStamp
{
    qint64 size = 0;
    qint64 modifiedNs = 0; // modification time, nanoseconds since the epoch
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// Loads a perfume picture from the perfume folder, read as an icon or a
// bitmap by its extension. A bitmap's bottom-left colour becomes
// transparent. Throws Exception with a clear text when the file cannot be
// read or is not a picture of that kind. `stamp`, when given, receives the
// stamp of the file that was read. Safe to call from any thread.
QImage loadPerfumePicture(const QString &perfumeFolder, const QString &entry, FileStamp *stamp = nullptr);

// The side of the square box a perfume picture is shown in: the quiz, the
// database browser's list and the review list.
inline constexpr int kPictureBoxSize = 32;

// `picture` in its box: centred, a larger one cut, the rest transparent.
// Safe to call from any thread.
QImage fittedPicture(const QImage &picture, int side = kPictureBoxSize);

// The stamp of a picture file without reading it; nothing when it is
// missing or not a regular file.
std::optional<FileStamp> perfumePictureStamp(const QString &perfumeFolder, const QString &entry);

// One of the program's own pictures from the resources (":/assets/<name>.png");
// on a high-density screen the twice-as-large drawing "<name>@2x.png", so it
// stays crisp.
QPixmap artworkPixmap(const QString &name);

// The program's icon in all its drawn sizes (as installed for the desktop).
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
QIcon programIcon();
