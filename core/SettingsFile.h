#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// setting.dat: six code-page-932 lines ending in CR LF — the wrong-answer
// display time, the right-answer display time, the handle name, the mail
// address, the home-page address and the question count.
namespace settingsfile {

inline constexpr int kLineCount = 6;

// The file's lines (at most six), decoded; throws EInOutError when the file
// cannot be read.
QStringList readLines(const QString &path);

// The file's bytes for the five texts and the question count. Throws
// Exception naming the field when a text holds a character code page 932
// cannot hold.
QByteArray encode(const QStringList &texts, int questionCount);

// Message for a file that ends before line `lineNumber` (counting from 1).
QString missingLineMessage(const QString &path, int lineNumber);

} // namespace settingsfile
