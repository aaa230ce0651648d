/*
 * Keeps the record's file text beside its entries, so that saving a long record copies unchanged
 * lines as they are and writes only changed or new lines. parse builds the entries, the name
 * index, the last-game list and each kept line's offset from the file bytes. render lists a kept
 * entry as changed the first time its line is rebuilt. serialize splices those lines into the kept
 * text and appends the lines of entries met since. Once the saved text is on the disk, rebase
 * makes it the new base, so every successful write is followed by rebase with what serialize gave.
 */
#include "core/LearningRecord.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>

namespace learning {

quint64 Record::Mark::next()
{
    // One counter shared by every Record; being atomic, it never hands out the same mark twice,
    // even when records are made on different threads.
    static std::atomic<quint64> last{0};
    return ++last;
}

Record::Record()
{
    // A new record is the header alone, and rebase leaves m_lineStart holding just the text's end:
    // no entry is kept, so every entry met later is appended at save.
    rebase(headerLine() + '\n');
}

Record Record::parse(const QByteArray &bytes, std::vector<BadLine> *badLines, qint64 convertedAt)
{
    Record record;
    // The constructor left the header's end here; parse pushes one offset per kept entry instead.
    record.m_lineStart.clear();
    // A file without a final break has one line more than breaks ("H\na\nb": 2 breaks, 3 lines),
    // so this bound covers every line.
    const qsizetype lines = bytes.count('\n') + 1;
    record.m_entries.reserve(size_t(lines));
    record.m_index.reserve(lines);
    record.m_lineStart.reserve(size_t(lines));
    // Where each kept line ends in `bytes`; the text is rebuilt from the
    // kept lines only when something was left out.
    std::vector<qsizetype> lineEnd;
    lineEnd.reserve(size_t(lines));
    qsizetype lineNo = 0;
    int version = 0;
    if (convertedAt <= 0)
        convertedAt = QDateTime::currentSecsSinceEpoch();
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0; // a byte-order mark from an editor
    // A skipped byte-order mark counts as left out, so the text is rebuilt without it.
    bool leftOut = pos > 0;
    while (pos < bytes.size()) {
        const qsizetype start = pos;
        qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line(bytes.constData() + pos, end - pos);
        // Past the break; after a last line with no break, pos becomes size + 1 and the loop ends.
        pos = end + 1;
        ++lineNo;
        if (line.endsWith('\r')) // edited on Windows
            line.chop(1);
        // The header's version decides how every later line is read; headerVersion gives 0 for a
        // line that is no header.
        if (lineNo == 1) {
            version = headerVersion(line);
            if (version == 0)
                throw DamagedRecord(QStringLiteral("1行目: 学習記録の見出しがありません。"));
            continue;
        }
        // Blank lines have no entry, so the text is rebuilt to keep exactly one line per entry
        // after the header.
        if (line.isEmpty()) {
            leftOut = true;
            continue;
        }

        try {
            Entry entry = parseLine(line, lineNo, version, convertedAt);
            const qsizetype at = qsizetype(record.m_entries.size());
            // A repeated name is thrown inside the try, so it is set aside like an unreadable line
            // and the first one stays.
            if (record.m_index.contains(entry.name))
                throw DamagedRecord(QStringLiteral("%1行目: 同じ香水が二度記録されています。").arg(lineNo));
            record.m_index.insert(entry.name, at);
            if (entry.lastGame != Outcome::NotAsked)
                record.m_lastGame.push_back(at);
            record.m_entries.push_back(std::move(entry));
            record.m_lineStart.push_back(start);
            lineEnd.push_back(end);
        } catch (const DamagedRecord &error) {
            leftOut = true;
            if (badLines)
                badLines->push_back({lineNo, error.reason(), QByteArray(bytes.constData() + start, end - start)});
        }
    }
    // Empty input, or a byte-order mark alone, reads no line at all and so has no header.
    if (lineNo == 0)
        throw DamagedRecord(QStringLiteral("1行目: 学習記録の見出しがありません。"));
    if (version < kFormatVersion) {
        // Every line is written anew in this version at the next save.
        record.m_text = headerLine() + '\n';
        // With no offsets kept, the end pushed below makes the kept count 0, so serialize writes
        // the header and then every entry's new line.
        record.m_lineStart.clear();
        for (Entry &entry : record.m_entries)
            entry.line = renderLine(entry);
    } else if (!leftOut) {
        // The lines are kept as read; every one ends in a line break.
        record.m_text = bytes;
        if (!record.m_text.endsWith('\n'))
            record.m_text += '\n';
    } else {
        QByteArray text;
        text.reserve(bytes.size());
        text += headerLine();
        text += '\n';
        // Each kept line is copied from its span in `bytes`, and its offset is moved to where it
        // now starts in the new text.
        for (size_t i = 0; i < record.m_lineStart.size(); ++i) {
            const qsizetype start = record.m_lineStart[i];
            record.m_lineStart[i] = text.size();
            text.append(bytes.constData() + start, lineEnd[i] - start);
            text += '\n';
        }
        record.m_text = std::move(text);
    }
    // The closing offset lets line i span m_lineStart[i] up to m_lineStart[i + 1].
    record.m_lineStart.push_back(record.m_text.size());
    return record;
}

void Record::rebase(const QByteArray &text)
{
    // An empty line is what makes render list a kept entry as changed; the entries appended or
    // changed since the last save all become kept now, so their lines are cleared.
    for (size_t i = m_lineStart.empty() ? 0 : m_lineStart.size() - 1; i < m_entries.size(); ++i)
        m_entries[i].line.clear(); // perfumes met since the last save
    for (const qsizetype at : m_changed)
        m_entries[size_t(at)].line.clear();
    m_changed.clear();
    m_text = text;
    m_lineStart.clear();
    m_lineStart.reserve(m_entries.size() + 1);
    // The first entry starts after the header's break, and each later one after the previous
    // break; this holds because `text` has one line per entry after the header.
    qsizetype pos = text.indexOf('\n') + 1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_lineStart.push_back(pos);
        pos = text.indexOf('\n', pos) + 1;
    }
    m_lineStart.push_back(text.size());
}

QByteArray Record::serialize() const
{
    // Entries from `kept` on were met since the last save; their lines exist only in Entry::line.
    const qsizetype kept = qsizetype(m_lineStart.size()) - 1;
    std::vector<qsizetype> changed = m_changed;
    // Sorted, so the runs of unchanged text are copied front to back.
    std::sort(changed.begin(), changed.end());
    QByteArray out;
    // About 64 bytes are allowed for each changed or new line.
    out.reserve(m_text.size() + qsizetype(changed.size() + m_entries.size() - size_t(kept)) * 64);
    // Unchanged lines are copied in runs from the text as read or last saved.
    qsizetype from = 0;
    for (const qsizetype at : changed) {
        out.append(m_text.constData() + from, m_lineStart[size_t(at)] - from);
        out += m_entries[size_t(at)].line;
        out += '\n';
        // The old line is skipped: the next run starts at the following line.
        from = m_lineStart[size_t(at) + 1];
    }
    out.append(m_text.constData() + from, m_text.size() - from);
    for (size_t i = size_t(kept); i < m_entries.size(); ++i) {
        out += m_entries[i].line;
        out += '\n';
    }
    return out;
}

void Record::render(Entry &entry)
{
    // The position comes from the entry's address, so `entry` must be an element of m_entries.
    const qsizetype at = &entry - m_entries.data();
    // Only kept entries are listed, and only once between saves; new entries are appended by
    // serialize anyway.
    if (entry.line.isEmpty() && at < qsizetype(m_lineStart.size()) - 1)
        m_changed.push_back(at);
    entry.line = renderLine(entry);
}

const Entry *Record::find(const QString &name) const
{
    const qsizetype at = m_index.value(name, -1);
    // An unknown name gives nullptr; the pointer holds only until entries are added, since the
    // vector may then move them.
    return at < 0 ? nullptr : &m_entries[size_t(at)];
}

} // namespace learning
