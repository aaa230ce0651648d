/*
 * Builds the ranking upload record as code page 932 bytes. Each one-line field has its tabs and
 * line breaks turned into spaces, is encoded with its caption for error messages, and is cut to
 * 255 bytes. The comment goes through its own chain of replaces, with a cut after each one.
 * rankingRemotePath lets only digit-only question counts into the remote file name.
 */
#include "RankingRecord.h"

#include "core/Errors.h"
#include "core/RankingFacts.h"
#include "core/Sjis.h"

#include <algorithm>

namespace {

// A replace that lengthens the bytes is followed by another cut: a 250-byte comment with two CR LF
// grows by 8 bytes as "<br />" and is cut back to 255.
constexpr qsizetype kFieldLimit = 255;

QByteArray oneLineField(QString text, const QString &fieldName)
{
    // The replace happens before encoding, so TAB, CR and LF never reach a one-line field's bytes.
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return sjis::cut(sjis::encodeField(text, fieldName), kFieldLimit);
}

// An empty field keeps its tab-separated slot filled with the single character "0".
QByteArray orZero(const QByteArray &field)
{
    return field.isEmpty() ? QByteArray("0") : field;
}

} // namespace

QByteArray rankingComment(const QString &comment)
{
    QString text = comment;
    // Going to LF first and then to CR LF turns both "\r\n" and a lone "\n" into exactly one CR
    // LF, without doubling an existing pair.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    QByteArray bytes = sjis::cut(sjis::encodeField(text, QStringLiteral("ｺﾒﾝﾄ")), kFieldLimit);
    // Tab, CR, LF and '*' are never trail bytes, so plain byte replaces are safe.
    bytes = sjis::cut(bytes.replace('\t', ' '), kFieldLimit);
    bytes = sjis::cut(bytes.replace("\r\n", "<br />"), kFieldLimit);
    // The record uses '*' between score and time, so each asterisk becomes the two-byte full-width
    // one; every one grows the text by a byte, hence the last cut.
    return sjis::cut(bytes.replace("*", "\x81\x96"), kFieldLimit);
}

QByteArray rankingRecord(const RankingEntry &entry)
{
    // Fields are encoded in this order, so the first one holding a character code page 932 cannot
    // hold throws, naming its caption.
    return oneLineField(entry.score, QStringLiteral("点数")) + '*' + oneLineField(entry.time, QStringLiteral("時間"))
        + '\t' + oneLineField(entry.correctAnswers, QStringLiteral("正解数")) + '\t'
        + oneLineField(entry.combo, QStringLiteral("ｺﾝﾎﾞ")) + '\t'
        + oneLineField(entry.handleName, QStringLiteral("ﾊﾝﾄﾞﾙﾈｰﾑ")) + '\t'
        + orZero(oneLineField(entry.mailAddress, QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽ"))) + '\t'
        + orZero(oneLineField(entry.homePageAddress, QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞｱﾄﾞﾚｽ"))) + '\t'
        + rankingComment(entry.comment) + "\r\n";
}

bool isSafeQuestionCount(const QString &questionCount)
{
    // An empty count is refused, and only '0' to '9' pass, so no slash or dot can reach the remote
    // path; "007" passes unchanged.
    return !questionCount.isEmpty()
        && std::all_of(questionCount.begin(), questionCount.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString rankingRemotePath(const QString &questionCount)
{
    if (!isSafeQuestionCount(questionCount))
        throw Exception(QStringLiteral("問題数「%1」は数字ではないため送信できません。").arg(questionCount));
    // A count of "30" gives RemoteFolder followed by "/30.log".
    return QLatin1String(ranking::RemoteFolder) + u'/' + questionCount + QStringLiteral(".log");
}
