/*
 * Reads and writes setting.dat while keeping untouched fields byte for byte. readLines decodes up
 * to six lines and keeps each line's raw bytes beside its text. encode writes those raw bytes back
 * for any text equal to what was read, and encodes only the texts that changed. GameSettings
 * converts between its fields and the ordered text list, and turns the display-time texts into
 * milliseconds. The message functions turn line indexes into text that names the file by its
 * native path.
 */
#include "SettingsFile.h"

#include "Sjis.h"
#include "TextFile.h"

#include <QDir>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>

namespace {

// Any text toInt rejects, such as empty text or a number beyond int's range, gives the fallback;
// "-5" is accepted as -5.
int milliseconds(const QString &text, int fallback)
{
    bool ok = false;
    const int ms = text.toInt(&ok);
    return ok ? ms : fallback;
}

} // namespace

int GameSettings::wrongDisplayMs() const
{
    return milliseconds(wrongDisplayTime, kWrongDisplayFallback);
}

int GameSettings::rightDisplayMs() const
{
    return milliseconds(rightDisplayTime, kRightDisplayFallback);
}

QStringList GameSettings::texts() const
{
    // This order must match kFieldNames and the file's first five lines.
    return {wrongDisplayTime, rightDisplayTime, handleName, mail, url};
}

void GameSettings::setTexts(const QStringList &texts)
{
    QString *fields[] = {&wrongDisplayTime, &rightDisplayTime, &handleName, &mail, &url};
    // A shorter list changes only its leading fields; entries beyond the fifth are ignored.
    for (qsizetype i = 0; i < std::min<qsizetype>(texts.size(), std::size(fields)); ++i)
        *fields[i] = texts[i];
}

namespace settingsfile {

namespace {

// The settings dialog's captions, so a message names the field to look at.
const QString kFieldNames[] = {QStringLiteral("不正解時の表示時間"), QStringLiteral("正解時の表示時間"),
                               QStringLiteral("ﾊﾝﾄﾞﾙﾈｰﾑ"), QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽ"), QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞｱﾄﾞﾚｽ")};

} // namespace

FileLines readLines(const QString &path)
{
    FileLines lines;
    for (const QByteArray &line : sjis::splitLines(readWholeFile(path))) {
        // Lines after the sixth are never read into texts or bytes.
        if (lines.texts.size() == kLineCount)
            break;
        // A fresh stateless decoder for each line keeps one line's error flag from carrying into
        // the next; bytes it cannot decode show as replacement characters.
        QStringDecoder decoder("CP932", QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(line);
        // The recorded index is the line's position from 0, taken before the append.
        if (decoder.hasError())
            lines.undecodable.append(int(lines.texts.size()));
        lines.texts.append(text);
        lines.bytes.append(line);
    }
    return lines;
}

QByteArray encode(const QStringList &texts, int questionCount, const FileLines *loaded)
{
    // The question count is written separately, so at most the five named fields come in as texts.
    Q_ASSERT(texts.size() <= qsizetype(std::size(kFieldNames)));
    QByteArray bytes;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Comparison is against the decoded text: a line with undecodable bytes that the player
        // left alone compares equal, so its original bytes are written back unchanged.
        if (loaded && i < loaded->texts.size() && texts.at(i) == loaded->texts.at(i))
            bytes += loaded->bytes.at(i);
        else
            bytes += sjis::encodeField(texts.at(i), kFieldNames[i]);
        bytes += "\r\n";
    }
    // The question count, the sixth line, is always freshly written as a decimal number.
    bytes += QByteArray::number(questionCount) + "\r\n";
    return bytes;
}

QString undecodableMessage(const QString &path, const FileLines &lines)
{
    QStringList fields;
    for (const int line : lines.undecodable)
        if (line < qsizetype(std::size(kFieldNames))) // the question count is read as a number or not at all
            fields.append(QStringLiteral("%1 行目（%2）").arg(QString::number(line + 1), kFieldNames[line]));
    if (fields.isEmpty())
        return {};
    // One arg() call: a "%1" in the folder's name must stay as it is.
    return QStringLiteral("%1 の %2 に Shift-JIS として読めない文字があるため、「�」で表示します。"
                          "変更しなければ、元のまま保存します。")
        .arg(QDir::toNativeSeparators(path), fields.join(QStringLiteral("、")));
}

QString missingLineMessage(const QString &path, int lineNumber)
{
    // One arg() call: a "%1" in the folder's name must stay as it is.
    return QStringLiteral("%1 の %2 行目がありません。残りの設定は既定値のままです。")
        .arg(QDir::toNativeSeparators(path), QString::number(lineNumber));
}

} // namespace settingsfile
