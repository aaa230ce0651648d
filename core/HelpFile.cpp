/*
 * Splits the help file into lines and starts a new topic at each "@topic" line. The lines after it
 * become that topic's text, with blank lines trimmed at both ends when the next topic starts or
 * the input ends.
 */
#include "HelpFile.h"

#include "core/Sjis.h"

#include <QRegularExpression>

namespace {

QString trimBlankLines(const QStringList &lines)
{
    qsizetype first = 0;
    qsizetype last = lines.size();
    while (first < last && lines[first].trimmed().isEmpty())
        ++first;
    while (last > first && lines[last - 1].trimmed().isEmpty())
        --last;
    return lines.mid(first, last - first).join(u'\n');
}

} // namespace

QList<HelpTopic> parseHelpFile(const QByteArray &bytes)
{
    // At most nine digits, so toInt cannot overflow; the title after the number is optional.
    static const QRegularExpression topicLine(QStringLiteral("^@topic\\s+(\\d{1,9})(?:\\s+(.*))?$"));
    QList<HelpTopic> topics;
    QStringList text;
    const auto closeTopic = [&] {
        // With no topic yet, the gathered lines are the editor's notes and are dropped.
        if (!topics.isEmpty())
            topics.last().text = trimBlankLines(text);
        text.clear();
    };
    for (const QByteArray &raw : sjis::splitLines(bytes)) {
        const QString line = QString::fromUtf8(raw);
        const QRegularExpressionMatch match = topicLine.match(line);
        if (match.hasMatch()) {
            closeTopic();
            topics.append({match.captured(1).toInt(), match.captured(2).trimmed(), {}});
        } else {
            text.append(line);
        }
    }
    closeTopic();
    return topics;
}
