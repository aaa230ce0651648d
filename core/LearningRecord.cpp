#include "LearningRecord.h"

#include "Deck.h"
#include "Errors.h"
#include "Random.h"
#include "TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <optional>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace learning {

namespace {

const QByteArray kHeader = QByteArrayLiteral("# Nirvelle learning record 1");
constexpr int kFieldCount = 6;

QByteArray escapeField(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

[[noreturn]] void damaged(qsizetype line, const QString &what)
{
    throw DamagedRecord(QStringLiteral("%1行目: %2").arg(line).arg(what));
}

QString unescapeField(QByteArrayView field, qsizetype line)
{
    if (!field.isValidUtf8())
        damaged(line, QStringLiteral("UTF-8 の文字として読めません。"));
    if (!field.contains('\\'))
        return QString::fromUtf8(field);
    QByteArray utf8;
    utf8.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            utf8 += c;
            continue;
        }
        if (++i == field.size())
            damaged(line, QStringLiteral("名前が「\\」で終わっています。"));
        switch (field[i]) {
        case '\\': utf8 += '\\'; break;
        case 't': utf8 += '\t'; break;
        case 'n': utf8 += '\n'; break;
        case 'r': utf8 += '\r'; break;
        default: damaged(line, QStringLiteral("名前に不明な「\\」の組み合わせがあります。"));
        }
    }
    return QString::fromUtf8(utf8);
}

// A count: 0 to 999 999 999, digits only.
int parseCount(QByteArrayView field, qsizetype line)
{
    if (field.isEmpty() || field.size() > 9)
        damaged(line, QStringLiteral("数値が正しくありません。"));
    int value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            damaged(line, QStringLiteral("数値が正しくありません。"));
        value = value * 10 + (c - '0');
    }
    return value;
}

using namespace std::chrono;

QByteArray formatTime(qint64 secondsSinceEpoch)
{
    const sys_seconds t{seconds(secondsSinceEpoch)};
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss clock{t - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()));
    return text;
}

qint64 parseTime(QByteArrayView field, qsizetype line)
{
    // yyyy-MM-ddThh:mm:ssZ
    const auto bad = [line]() { damaged(line, QStringLiteral("日時が正しくありません。")); };
    if (field.size() != 20 || field[4] != '-' || field[7] != '-' || field[10] != 'T'
        || field[13] != ':' || field[16] != ':' || field[19] != 'Z')
        bad();
    const auto number = [&](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            if (field[i] < '0' || field[i] > '9')
                bad();
            value = value * 10 + (field[i] - '0');
        }
        return value;
    };
    const year_month_day date{year(number(0, 4)), month(unsigned(number(5, 2))),
                              day(unsigned(number(8, 2)))};
    const int h = number(11, 2), m = number(14, 2), s = number(17, 2);
    if (!date.ok() || h > 23 || m > 59 || s > 59)
        bad();
    const qint64 t = (sys_days(date).time_since_epoch() + hours(h) + minutes(m) + seconds(s)).count();
    if (t <= 0)
        bad();
    return t;
}

} // namespace

Record::Record()
{
    rebase(kHeader + '\n');
}

namespace {

// One perfume's line, without its line end; throws DamagedRecord.
Entry parseLine(QByteArrayView line, qsizetype lineNo)
{
    QByteArrayView fields[kFieldCount];
    int count = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype tab = line.indexOf('\t', from);
        if (count == kFieldCount)
            damaged(lineNo, QStringLiteral("項目が多すぎます。"));
        fields[count++] = line.sliced(from, (tab < 0 ? line.size() : tab) - from);
        if (tab < 0)
            break;
        from = tab + 1;
    }
    if (count != kFieldCount)
        damaged(lineNo, QStringLiteral("項目が足りません。"));

    Entry entry;
    entry.name = unescapeField(fields[0], lineNo);
    if (entry.name.isEmpty())
        damaged(lineNo, QStringLiteral("名前が空です。"));
    entry.box = parseCount(fields[1], lineNo);
    if (entry.box < 1 || entry.box > kBoxCount)
        damaged(lineNo, QStringLiteral("箱の番号が 1 から 5 ではありません。"));
    entry.asked = parseCount(fields[2], lineNo);
    entry.right = parseCount(fields[3], lineNo);
    if (entry.right > entry.asked)
        damaged(lineNo, QStringLiteral("正解数が出題数を超えています。"));
    if (fields[4] != "-")
        entry.lastMissed = parseTime(fields[4], lineNo);

    const QByteArrayView last = fields[5];
    if (last == "right") {
        entry.lastGame = Outcome::Right;
    } else if (last == "timeout") {
        entry.lastGame = Outcome::TimedOut;
    } else if (last.startsWith("wrong:")) {
        entry.lastGame = Outcome::Wrong;
        entry.picked = unescapeField(last.sliced(6), lineNo);
    } else if (last != "-") {
        damaged(lineNo, QStringLiteral("前回のゲームの結果が読めません。"));
    }
    return entry;
}

} // namespace

Record Record::parse(const QByteArray &bytes, std::vector<BadLine> *badLines)
{
    Record record;
    record.m_lineStart.clear();
    const qsizetype lines = bytes.count('\n') + 1;
    record.m_entries.reserve(size_t(lines));
    record.m_index.reserve(lines);
    record.m_lineStart.reserve(size_t(lines));
    // Where each kept line ends in `bytes`; the text is rebuilt from the
    // kept lines only when something was left out.
    std::vector<qsizetype> lineEnd;
    lineEnd.reserve(size_t(lines));
    qsizetype lineNo = 0;
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0; // a byte-order mark from an editor
    bool leftOut = pos > 0;
    while (pos < bytes.size()) {
        const qsizetype start = pos;
        qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line(bytes.constData() + pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.endsWith('\r')) // edited on Windows
            line.chop(1);
        if (lineNo == 1) {
            if (line != kHeader)
                damaged(1, QStringLiteral("学習記録の見出しがありません。"));
            continue;
        }
        if (line.isEmpty()) {
            leftOut = true;
            continue;
        }

        try {
            Entry entry = parseLine(line, lineNo);
            const qsizetype at = qsizetype(record.m_entries.size());
            if (record.m_index.contains(entry.name))
                damaged(lineNo, QStringLiteral("同じ香水が二度記録されています。"));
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
    if (lineNo == 0)
        damaged(1, QStringLiteral("学習記録の見出しがありません。"));
    if (!leftOut) {
        // The lines are kept as read; every one ends in a line break.
        record.m_text = bytes;
        if (!record.m_text.endsWith('\n'))
            record.m_text += '\n';
    } else {
        QByteArray text;
        text.reserve(bytes.size());
        text += kHeader;
        text += '\n';
        for (size_t i = 0; i < record.m_lineStart.size(); ++i) {
            const qsizetype start = record.m_lineStart[i];
            record.m_lineStart[i] = text.size();
            text.append(bytes.constData() + start, lineEnd[i] - start);
            text += '\n';
        }
        record.m_text = std::move(text);
    }
    record.m_lineStart.push_back(record.m_text.size());
    return record;
}

void Record::rebase(const QByteArray &text)
{
    for (size_t i = m_lineStart.empty() ? 0 : m_lineStart.size() - 1; i < m_entries.size(); ++i)
        m_entries[i].line.clear(); // perfumes met since the last save
    for (const qsizetype at : m_changed)
        m_entries[size_t(at)].line.clear();
    m_changed.clear();
    m_text = text;
    m_lineStart.clear();
    m_lineStart.reserve(m_entries.size() + 1);
    qsizetype pos = text.indexOf('\n') + 1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_lineStart.push_back(pos);
        pos = text.indexOf('\n', pos) + 1;
    }
    m_lineStart.push_back(text.size());
}

QByteArray Record::serialize() const
{
    const qsizetype kept = qsizetype(m_lineStart.size()) - 1;
    std::vector<qsizetype> changed = m_changed;
    std::sort(changed.begin(), changed.end());
    QByteArray out;
    out.reserve(m_text.size() + qsizetype(changed.size() + m_entries.size() - size_t(kept)) * 64);
    // Unchanged lines are copied in runs from the text as read or last saved.
    qsizetype from = 0;
    for (const qsizetype at : changed) {
        out.append(m_text.constData() + from, m_lineStart[size_t(at)] - from);
        out += m_entries[size_t(at)].line;
        out += '\n';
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
    QByteArray line = escapeField(entry.name);
    line += '\t';
    line += QByteArray::number(entry.box);
    line += '\t';
    line += QByteArray::number(entry.asked);
    line += '\t';
    line += QByteArray::number(entry.right);
    line += '\t';
    line += entry.lastMissed > 0 ? formatTime(entry.lastMissed) : QByteArrayLiteral("-");
    line += '\t';
    switch (entry.lastGame) {
    case Outcome::NotAsked: line += '-'; break;
    case Outcome::Right: line += "right"; break;
    case Outcome::TimedOut: line += "timeout"; break;
    case Outcome::Wrong: line += "wrong:" + escapeField(entry.picked); break;
    }
    const qsizetype at = &entry - m_entries.data();
    if (entry.line.isEmpty() && at < qsizetype(m_lineStart.size()) - 1)
        m_changed.push_back(at);
    entry.line = std::move(line);
}

void Record::beginGame()
{
    for (const qsizetype at : m_lastGame) {
        Entry &entry = m_entries[size_t(at)];
        entry.lastGame = Outcome::NotAsked;
        entry.picked.clear();
        render(entry);
    }
    m_lastGame.clear();
}

Entry &Record::entry(const QString &name)
{
    qsizetype at = m_index.value(name, -1);
    if (at < 0) {
        at = qsizetype(m_entries.size());
        Entry fresh;
        fresh.name = name;
        m_entries.push_back(std::move(fresh));
        m_index.insert(name, at);
    }
    Entry &found = m_entries[size_t(at)];
    // A perfume asked twice in one game is listed once.
    if (found.lastGame == Outcome::NotAsked)
        m_lastGame.push_back(at);
    found.asked = std::min(found.asked + 1, kMaxCount);
    return found;
}

void Record::answerRight(const QString &name)
{
    if (name.isEmpty()) // could never be read back
        return;
    Entry &found = entry(name);
    found.right = std::min(found.right + 1, found.asked);
    found.box = std::min(found.box + 1, kBoxCount);
    found.lastGame = Outcome::Right;
    found.picked.clear();
    render(found);
}

void Record::missed(Entry &found, Outcome outcome, const QString &picked, qint64 when)
{
    found.box = 1;
    found.lastMissed = when;
    found.lastGame = outcome;
    found.picked = picked;
    render(found);
}

void Record::answerWrong(const QString &name, const QString &picked, qint64 when)
{
    if (name.isEmpty()) // could never be read back
        return;
    missed(entry(name), Outcome::Wrong, picked, when);
}

void Record::timeOut(const QString &name, qint64 when)
{
    if (name.isEmpty()) // could never be read back
        return;
    missed(entry(name), Outcome::TimedOut, QString(), when);
}

const Entry *Record::find(const QString &name) const
{
    const qsizetype at = m_index.value(name, -1);
    return at < 0 ? nullptr : &m_entries[size_t(at)];
}

namespace {

// A name for the damaged file beside the original that is not taken yet.
QString asideName(const QString &path)
{
    const QString base = path + QStringLiteral(".damaged");
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace

namespace {

// Appends the lines to the file, each ending in a line feed, and waits for
// the disk. Throws EInOutError.
void appendLines(const QString &path, const std::vector<Record::BadLine> &lines)
{
    QByteArray text;
    for (const Record::BadLine &line : lines)
        text += line.bytes + '\n';
    const int fd = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW);
    int error = writeAllBytes(fd, text);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        throw EInOutError::forFile(path, error);
}

QString badLinesText(const std::vector<Record::BadLine> &lines)
{
    constexpr size_t kListed = 5;
    QStringList text;
    for (size_t i = 0; i < lines.size() && i < kListed; ++i)
        text.append(lines[i].reason);
    if (lines.size() > kListed)
        text.append(QStringLiteral("ほか %1 行").arg(lines.size() - kListed));
    return text.join(QLatin1Char('\n'));
}

// Sets the bad lines aside and writes the record again without them, so
// they are reported once.
void setAside(const QString &path, LoadedRecord &loaded, const std::vector<Record::BadLine> &lines)
{
    const QString file = QFileInfo(path).fileName();
    const QString asidePath = path + QLatin1String(kSetAsideSuffix);
    const QString aside = QFileInfo(asidePath).fileName();
    try {
        appendLines(asidePath, lines);
    } catch (const Exception &error) {
        loaded.savable = false;
        loaded.message = QStringLiteral("学習記録『%1』の %2 行が読めず、『%3』に移せませんでした。"
                                        "ファイルはそのまま残し、今回の学習記録は保存しません。\n%4\n%5")
                             .arg(file, QString::number(lines.size()), aside, error.message(),
                                  badLinesText(lines));
        return;
    }
    loaded.message = QStringLiteral("学習記録『%1』の %2 行が読めないため、その行を『%3』に移しました。"
                                    "ほかの行はそのまま使います。\n%4")
                         .arg(file, QString::number(lines.size()), aside, badLinesText(lines));
    try {
        saveRecordFile(path, loaded.record);
    } catch (const Exception &) {
        // The lines stay in the record file as well and are set aside again
        // next time; nothing is lost. The next save reports its own failure.
    }
}

} // namespace

LoadedRecord loadRecordFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QString reason;
    try {
        if (const std::optional<QByteArray> bytes = readFileUpTo(path, kMaxFileSize)) {
            std::vector<Record::BadLine> badLines;
            LoadedRecord loaded{Record::parse(*bytes, &badLines), QString(), true};
            if (!badLines.empty())
                setAside(path, loaded, badLines);
            return loaded;
        }
        reason = QStringLiteral("%1 MiB を超えるファイルは学習記録として読みません。").arg(kMaxFileSize >> 20);
    } catch (const DamagedRecord &error) {
        reason = error.reason();
    } catch (const Exception &error) {
        reason = error.message();
    }
    LoadedRecord fresh;
    const QString aside = asideName(path);
    if (QFile::rename(path, aside)) {
        fresh.message = QStringLiteral("学習記録『%1』が壊れているため、新しい記録で始めます。"
                                       "壊れたファイルは『%2』として残しました。\n%3")
                            .arg(QFileInfo(path).fileName(), QFileInfo(aside).fileName(), reason);
    } else {
        fresh.message = QStringLiteral("学習記録『%1』が壊れています。別の名前で残せなかったため、"
                                       "今回の学習記録は保存しません。\n%2")
                            .arg(QFileInfo(path).fileName(), reason);
        fresh.savable = false;
    }
    return fresh;
}

void saveRecordFile(const QString &path, Record &record)
{
    const QByteArray text = record.serialize();
    saveFileAtomically(path, text);
    record.rebase(text);
}

namespace {

// What the weakest-first order compares, copied out of the entries so a
// long sort does not chase a pointer at every comparison.
struct WeaknessKey {
    int box;
    double share; // of right answers; never asked counts as none right
    qint64 lastMissed;
    const Entry *entry;
    const QString *picture;
};

WeaknessKey keyOf(const Entry &entry, const QString *picture = nullptr)
{
    return {entry.box, entry.asked > 0 ? double(entry.right) / entry.asked : 0.0, entry.lastMissed,
            &entry, picture};
}

bool keyLess(const WeaknessKey &a, const WeaknessKey &b)
{
    if (a.box != b.box)
        return a.box < b.box;
    if (a.share != b.share)
        return a.share < b.share;
    if (a.lastMissed != b.lastMissed)
        return a.lastMissed > b.lastMissed;
    return a.entry->name < b.entry->name;
}

} // namespace

void sortWeakestFirst(std::vector<const Entry *> &entries)
{
    std::vector<WeaknessKey> keys;
    keys.reserve(entries.size());
    for (const Entry *entry : entries)
        keys.push_back(keyOf(*entry));
    std::sort(keys.begin(), keys.end(), keyLess);
    for (size_t i = 0; i < keys.size(); ++i)
        entries[i] = keys[i].entry;
}

QHash<QString, QString> entriesByName(const QStringList &catalogue)
{
    QHash<QString, QString> byName;
    byName.reserve(catalogue.size());
    for (const QString &entry : catalogue) {
        const QString name = deck::displayName(entry);
        if (!byName.contains(name))
            byName.insert(name, entry);
    }
    return byName;
}

std::vector<ReviewRow> reviewRows(const Record &record, const QHash<QString, QString> &byName)
{
    std::vector<WeaknessKey> keys;
    keys.reserve(record.entries().size());
    for (const Entry &entry : record.entries()) {
        const auto it = byName.constFind(entry.name);
        if (it != byName.constEnd())
            keys.push_back(keyOf(entry, &it.value()));
    }
    std::sort(keys.begin(), keys.end(), keyLess);
    std::vector<ReviewRow> rows;
    rows.reserve(keys.size());
    for (const WeaknessKey &key : keys)
        rows.push_back({*key.entry, *key.picture});
    return rows;
}

QStringList practiceQuestions(const std::vector<ReviewRow> &rows, int length)
{
    std::vector<const ReviewRow *> order;
    order.reserve(rows.size());
    for (const ReviewRow &row : rows)
        order.push_back(&row);
    std::stable_sort(order.begin(), order.end(), [](const ReviewRow *a, const ReviewRow *b) {
        return a->entry.box < b->entry.box;
    });
    // Within a box the order is random, so practice does not always start
    // with the same perfumes.
    rng::randomize();
    for (size_t from = 0; from < order.size();) {
        size_t to = from;
        while (to < order.size() && order[to]->entry.box == order[from]->entry.box)
            ++to;
        for (size_t i = to - 1; i > from; --i)
            std::swap(order[i], order[from + size_t(rng::random(int(i - from + 1)))]);
        from = to;
    }
    QStringList questions;
    for (size_t i = 0; i < order.size() && questions.size() < length; ++i)
        questions.append(order[i]->pictureEntry);
    return questions;
}

QStringList drawWrongNames(const QStringList &catalogue, const QString &rightEntry)
{
    const QString right = deck::displayName(rightEntry);
    QStringList names;
    rng::randomize();
    // Random draws find three names at once in any real catalogue; the
    // scan below only serves catalogues with few distinct names.
    const int n = int(catalogue.size());
    for (int attempt = 0; attempt < 64 && names.size() < 3; ++attempt) {
        const QString name = deck::displayName(catalogue.at(rng::random(n)));
        if (name != right && !names.contains(name))
            names.append(name);
    }
    if (names.size() < 3) {
        QSet<QString> seen(names.cbegin(), names.cend());
        seen.insert(right);
        QStringList others;
        for (const QString &entry : catalogue) {
            const QString name = deck::displayName(entry);
            if (!seen.contains(name)) {
                seen.insert(name);
                others.append(name);
            }
        }
        while (names.size() < 3 && !others.isEmpty())
            names.append(others.takeAt(rng::random(int(others.size()))));
    }
    return names;
}

} // namespace learning
