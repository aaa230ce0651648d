#include "SettingsFile.h"

#include "Errors.h"
#include "Sjis.h"

#include <QDir>
#include <QFile>

namespace settingsfile {

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError::forFile(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError::forFile(path, file.errorString());

    QStringList lines;
    for (const QByteArray &line : sjis::splitLines(bytes)) {
        if (lines.size() == kLineCount)
            break;
        lines.append(sjis::decode(line));
    }
    return lines;
}

QByteArray encode(const QStringList &texts, int questionCount)
{
    QByteArray bytes;
    for (const QString &text : texts)
        bytes += sjis::encode(text) + "\r\n";
    bytes += QByteArray::number(questionCount) + "\r\n";
    return bytes;
}

QString missingLineMessage(const QString &path, int lineNumber)
{
    return QStringLiteral("%1 の %2 行目がありません。残りの設定は既定値のままです。")
        .arg(QDir::toNativeSeparators(path))
        .arg(lineNumber);
}

} // namespace settingsfile
