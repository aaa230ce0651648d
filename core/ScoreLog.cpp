#include "ScoreLog.h"

#include "core/Errors.h"
#include "core/Sjis.h"
#include "core/TextFile.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray questionCountOf(const QByteArray &line)
{
    const qsizetype comma = line.indexOf(',');
    return comma < 0 ? QByteArray() : line.left(comma);
}

} // namespace

qint64 Checksum(QByteArrayView text)
{
    qint64 sum = 0;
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
    QByteArray bytes = scoreLogLine(entry) + "\r\n";
    const int fd = openRegularFile(path, O_RDWR | O_CREAT | O_APPEND);
    const auto closeLog = qScopeGuard([fd] { ::close(fd); });
    struct stat st
    {};
    if (::fstat(fd, &st) != 0)
        throw EInOutError::forFile(path, errno);
    const off_t oldSize = st.st_size;

    // A log cut off or edited by hand may end inside a line: the entry
    // starts on a line of its own, or it would be joined to that half line.
    char last = '\n';
    if (oldSize > 0 && ::pread(fd, &last, 1, oldSize - 1) == 1 && last != '\n' && last != '\r')
        bytes.prepend("\r\n");

    if (const int error = writeAllBytes(fd, bytes)) {
        // Take a partial line back out, or the next entry would be joined to it.
        if (::ftruncate(fd, oldSize) != 0)
            qWarning("Could not cut the partial entry from %s", qPrintable(path));
        throw EInOutError::forFile(path, error);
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
        // The stored sum is a signed 32-bit number: a line too long for it never holds.
        const qint64 sum = Checksum(checked);
        if (sum > std::numeric_limits<qint32>::max()
            || QByteArray::number(sum) != QByteArrayView(line).sliced(lastComma + 1))
            continue;
        // Every field of the checked text ends in a comma; the piece after the last one is empty.
        QList<QByteArray> fields = checked.sliced(firstComma + 1).toByteArray().split(',');
        fields.removeLast();
        entries.append({questionCount, sjis::decode(fields.value(0)), sjis::decode(fields.value(1)),
                        sjis::decode(fields.value(2)), sjis::decode(fields.value(3))});
    }
    return entries;
}
