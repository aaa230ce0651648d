#include "SettingsFile.h"

#include "Sjis.h"
#include "TextFile.h"

#include <QDir>

#include <algorithm>
#include <iterator>

QStringList GameSettings::texts() const
{
    return {wrongDisplayTime, rightDisplayTime, handleName, mail, url};
}

void GameSettings::setTexts(const QStringList &texts)
{
    QString *fields[] = {&wrongDisplayTime, &rightDisplayTime, &handleName, &mail, &url};
    for (qsizetype i = 0; i < std::min<qsizetype>(texts.size(), std::size(fields)); ++i)
        *fields[i] = texts[i];
}

namespace settingsfile {

QStringList readLines(const QString &path)
{
    QStringList lines;
    for (const QByteArray &line : sjis::splitLines(readWholeFile(path))) {
        if (lines.size() == kLineCount)
            break;
        lines.append(sjis::decode(line));
    }
    return lines;
}

QByteArray encode(const QStringList &texts, int questionCount)
{
    // The settings dialog's captions, so a refusal names the field to mend.
    static const QString fieldNames[] = {QStringLiteral("不正解時の表示時間"), QStringLiteral("正解時の表示時間"),
                                         QStringLiteral("ﾊﾝﾄﾞﾙﾈｰﾑ"), QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽ"),
                                         QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞｱﾄﾞﾚｽ")};
    Q_ASSERT(texts.size() <= qsizetype(std::size(fieldNames)));
    QByteArray bytes;
    for (qsizetype i = 0; i < texts.size(); ++i)
        bytes += sjis::encodeField(texts.at(i), fieldNames[i]) + "\r\n";
    bytes += QByteArray::number(questionCount) + "\r\n";
    return bytes;
}

QString missingLineMessage(const QString &path, int lineNumber)
{
    // One arg() call: a "%1" in the folder's name must stay as it is.
    return QStringLiteral("%1 の %2 行目がありません。残りの設定は既定値のままです。")
        .arg(QDir::toNativeSeparators(path), QString::number(lineNumber));
}

} // namespace settingsfile
