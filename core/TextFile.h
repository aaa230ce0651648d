#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Whole-file helpers of the main window. File contents are raw bytes: the
// upload record may be cut inside a double-byte character and must reach
// the disk unchanged.

// Makes `data` the whole content of the file, creating missing folders. A
// symbolic link in the file's place is never followed.
// Throws Exception("ディレクトリ<dir>が作れません。") or EInOutError.
void SaveStringToFile(const QString &fileName, const QByteArray &data);

// The whole content of the file; throws EInOutError naming the file when it
// cannot be read.
QByteArray readWholeFile(const QString &fileName);

// The whole content of the file when it holds at most `maxSize` bytes, and
// nothing when it holds more: its size is checked before anything is read,
// and a file growing meanwhile is not read past `maxSize` + 1 bytes.
// Throws EInOutError naming the file when it cannot be read.
std::optional<QByteArray> readFileUpTo(const QString &fileName, qint64 maxSize);

// Replaces the file's content through a sibling file renamed over it, so a
// failed write (full disk, read-only folder) leaves the old file intact.
// Each save makes a sibling of its own, "<file>.tmp-" and six random
// letters or digits, created exclusively and never through a link, so two
// saves that meet each rename their own content and neither fails for the
// other. Throws EInOutError naming the file.
void saveFileAtomically(const QString &fileName, const QByteArray &data);

// Removes from `folder` the siblings that saves of the files `fileNames`
// left when the program was killed half-way: "<file>.tmp-XXXXXX", and
// "<file>.tmp" of earlier versions. Only call it while no other copy of the
// program can be saving there.
void removeStaleSiblings(const QString &folder, const QStringList &fileNames);

// Opens a regular file with the open(2) `flags` (mode 0644 when created) and
// returns its descriptor. The open does not block, so a FIFO or a device in
// the file's place cannot hang the program; anything but a regular file is
// refused. Throws EInOutError naming the file.
int openRegularFile(const QString &fileName, int flags);

// Writes every byte to the descriptor; 0, or the errno of the first failure
// (a short write counts as one).
int writeAllBytes(int fd, QByteArrayView data);
