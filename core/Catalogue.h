#pragma once

#include <QString>
#include <QStringList>

// The perfume catalogue: the picture files of the perfume folder, icons
// first and bitmaps after them, each group in the file system's order.
namespace catalogue {

// Scans `folder` once. The extension is matched without regard to case;
// hidden files count; other files, sub-folders and a missing folder add
// nothing. Names that are not valid UTF-8 are read as code page 932; a name
// that is neither is left out, as the file could not be opened by it, and
// so is a name that is only the extension (".ico"), as it has no display name.
QStringList scan(const QString &folder);

// The raw bytes of the file `name` in `folder` as the file system spells
// it, so names read as code page 932 can be opened again.
QByteArray nativePath(const QString &folder, const QString &name);

// What an entry holds, by its extension in any letter case.
enum class PictureKind { None, Icon, Bitmap };
PictureKind pictureKind(const QString &entry);
// Whether every entry has a picture extension.
bool onlyPictures(const QStringList &entries);

// A question-count item is enabled when its count fits the catalogue; a
// caption that is not a number counts as 1000.
bool isCountEnabled(const QString &caption, qsizetype catalogueSize);

} // namespace catalogue
