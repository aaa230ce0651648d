#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The score log (log.dat): one line per saved game result,
//   question count,score,time,correct answers,combo,checksum
// in code page 932, each line ending in CR LF, only ever appended to.

// One saved game result; every field is the text as shown.
struct ScoreLogEntry
{
    QString questionCount;
    QString score;
    QString time;
    QString correctAnswers;
    QString combo;

    friend bool operator==(const ScoreLogEntry &, const ScoreLogEntry &) = default;
};

// Twice the sum of the unsigned byte values, up to the first NUL. Kept in 64
// bits: no text the program can hold makes it overflow.
qint64 Checksum(QByteArrayView text);

// The entry as a line of the log, checksum included, without the line break.
QByteArray scoreLogLine(const ScoreLogEntry &entry);

// Appends the entry's line and CR LF to the log at `path`, creating the file
// when it is missing; a log that does not end in a line break gets one first.
// Throws EInOutError on failure (the file then keeps exactly the bytes it
// had) and for anything but a regular file.
void appendScoreLogEntry(const QString &path, const ScoreLogEntry &entry);

// The log's lines; nullopt when the file does not exist, an empty list when it
// exists but holds no line. Throws EInOutError when it cannot be read.
std::optional<QList<QByteArray>> readScoreLogLines(const QString &path);

// The distinct question counts (the text before each line's first comma,
// empty when it has none) in order of first appearance; checksums are not
// tested.
QStringList scoreLogQuestionCounts(const QList<QByteArray> &lines);

// The entries of the lines whose question count is exactly `questionCount`
// (byte for byte in code page 932) and whose checksum holds, in file order. The checksum covers the line up to
// and including its last comma and is compared as decimal text; a line without
// a comma, or one whose sum exceeds a signed 32-bit number, is never accepted. Missing fields are empty, fields after
// the combo are ignored.
QList<ScoreLogEntry> acceptedScoreLogEntries(const QList<QByteArray> &lines, const QString &questionCount);
