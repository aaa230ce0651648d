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

    // The display times in milliseconds; a text that is not a number gives
    // its fallback.
    static constexpr int kWrongDisplayFallback = 3000;
    static constexpr int kRightDisplayFallback = 1000;
    int wrongDisplayMs() const;
    int rightDisplayMs() const;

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

// The file as read: its lines (at most six), decoded, and the same lines'
// bytes, so a text the player did not change is written back as it was.
struct FileLines
{
    QStringList texts;
    QList<QByteArray> bytes;
    QList<int> undecodable; // lines (from 0) holding bytes code page 932 does not define
};

// Throws EInOutError when the file cannot be read.
FileLines readLines(const QString &path);

// The file's bytes for the five texts and the question count. A text equal
// to the one read from `loaded` is written with the bytes it was read from,
// so a field the player did not touch is always saved, whatever it holds.
// Throws Exception naming the field when another text holds a character
// code page 932 cannot hold.
QByteArray encode(const QStringList &texts, int questionCount, const FileLines *loaded = nullptr);

// What the player is told once when fields could not be read: their names
// and that they are kept as they are unless changed. Empty when none.
QString undecodableMessage(const QString &path, const FileLines &lines);

// Message for a file that ends before line `lineNumber` (counting from 1).
QString missingLineMessage(const QString &path, int lineNumber);

} // namespace settingsfile
