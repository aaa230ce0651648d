#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The five texts of setting.dat as the settings dialog holds them, in the
// file's order. The display times are typed freely: they are numbers only
// when they read as one.
struct GameSettings
{
    QString wrongDisplayTime = QStringLiteral("3000"); // milliseconds
    QString rightDisplayTime = QStringLiteral("1000");
    QString handleName;
    QString mail;
    QString url;

    QStringList texts() const;
    // Takes the first texts.size() fields (at most five) from `texts`; the
    // others keep their values.
    void setTexts(const QStringList &texts);
};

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
