#pragma once

#include <QByteArray>
#include <QString>

// The ranking upload record, one line of code page 932:
//   score*time<TAB>correct<TAB>combo<TAB>handle<TAB>mail<TAB>homepage<TAB>comment<CR><LF>
// Every field is cut to its first 255 bytes (the cut may split a double-byte
// character).

// What the ranking dialog sends: the chosen log row, the identity and the comment.
struct RankingEntry
{
    QString score;
    QString time;
    QString correctAnswers;
    QString combo;
    QString handleName; // must not be empty (a cut never empties a text)
    QString mailAddress; // sent as "0" when empty
    QString homePageAddress; // sent as "0" when empty
    QString comment; // lines as the edit gives them
};

// The whole record. TAB, CR and LF in the one-line fields become spaces, so
// that no field can split the record. Throws Exception naming the field when
// a text holds a character code page 932 cannot hold.
QByteArray rankingRecord(const RankingEntry &entry);

// The comment as sent: line breaks as CR LF, cut to 255 bytes; then TAB ->
// space, CR LF -> "<br />", "*" -> full-width asterisk, each step cut to 255
// bytes again. A lone CR stays.
QByteArray rankingComment(const QString &comment);

// A question count that may name a remote file: ASCII digits only, not empty.
bool isSafeQuestionCount(const QString &questionCount);

// The remote ranking file of a question count. Throws Exception when the
// count is not safe.
QString rankingRemotePath(const QString &questionCount);
