#include "ScoreLog.h"

#include "core/Errors.h"
#include "core/Sjis.h"
#include "core/TextFile.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace {

QByteArray questionCountOf(const QByteArray &line)
{
    const qsizetype comma = line.indexOf(',');
    return comma < 0 ? QByteArray() : line.left(comma);
}

} // namespace

qint32 Checksum(QByteArrayView text)
{
    qint32 sum = 0;
    for (const char c : text) {
        if (c == '\0')
            break;
        sum += 2 * static_cast<unsigned char>(c);
    }
    return sum;
}

QByteArray scoreLogLine(const ScoreLogEntry &entry)
{
    QByteArray line;
    for (const QString *field : {&entry.questionCount, &entry.score, &entry.time, &entry.correctAnswers, &entry.combo})
        line += sjis::encode(*field) + ',';
    return line + QByteArray::number(Checksum(line));
}

void appendScoreLogEntry(const QString &path, const ScoreLogEntry &entry)
{
    const QByteArray bytes = scoreLogLine(entry) + "\r\n";
    QFile file(path);
    // Unbuffered, so that a failed write leaves nothing pending and can be undone.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw EInOutError::forFile(path, file.errorString());
    const qint64 oldSize = file.size();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        // Take a partial line back out, or the next entry would be joined to it.
        file.resize(oldSize);
        throw EInOutError::forFile(path, reason);
    }
}

std::optional<QList<QByteArray>> readScoreLogLines(const QString &path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    return sjis::splitLines(readWholeFile(path));
}

QStringList scoreLogQuestionCounts(const QList<QByteArray> &lines)
{
    // Each distinct prefix is decoded once; the views point into `lines`.
    std::unordered_set<std::string_view> seenBytes;
    QSet<QString> seenTexts;
    QStringList counts;
    for (const QByteArray &line : lines) {
        const qsizetype comma = line.indexOf(',');
        if (!seenBytes.insert(std::string_view(line.constData(), size_t(std::max<qsizetype>(comma, 0)))).second)
            continue;
        const QString count = sjis::decode(questionCountOf(line));
        if (!seenTexts.contains(count)) {
            seenTexts.insert(count);
            counts.append(count);
        }
    }
    return counts;
}

QList<ScoreLogEntry> acceptedScoreLogEntries(const QList<QByteArray> &lines, const QString &questionCount)
{
    const QByteArray wanted = sjis::encode(questionCount);
    QList<ScoreLogEntry> entries;
    for (const QByteArray &line : lines) {
        const qsizetype firstComma = line.indexOf(',');
        if (firstComma < 0 || QByteArrayView(line).first(firstComma) != wanted)
            continue;
        const qsizetype lastComma = line.lastIndexOf(',');
        const QByteArrayView checked = QByteArrayView(line).first(lastComma + 1);
        if (QByteArray::number(Checksum(checked)) != QByteArrayView(line).sliced(lastComma + 1))
            continue;
        // Every field of the checked text ends in a comma; the piece after the last one is empty.
        QList<QByteArray> fields = checked.sliced(firstComma + 1).toByteArray().split(',');
        fields.removeLast();
        entries.append({questionCount, sjis::decode(fields.value(0)), sjis::decode(fields.value(1)),
                        sjis::decode(fields.value(2)), sjis::decode(fields.value(3))});
    }
    return entries;
}
