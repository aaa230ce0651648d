/*
 * Reads and writes the learning record's lines. parseLine splits a line at tabs, checks every
 * field and throws DamagedRecord naming the line at the first fault. renderLine always writes the
 * version 2 form. headerVersion decides which form the following lines take, and version 1 lines
 * get a review card from cardFromBox, so a record read in either version is written back in the
 * current one. Times are whole seconds since 1970 UTC, written as fixed-width text.
 */
#include "core/LearningFormat.h"

#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace learning {

namespace {

// The version number must follow this prefix directly; headerVersion refuses anything else after
// it.
const QByteArray kHeaderPrefix = QByteArrayLiteral("# Nirvelle learning record ");
constexpr int kV1FieldCount = 6;
constexpr int kFieldCount = 14;
// A name's index is the fsrs::State value it reads as and is written from, so this order is part
// of the file format.
const char *const kStateNames[] = {"new", "learning", "review", "relearning"};

// Stability after a version 1 box: boxes 2 to 5.
constexpr double kBoxStability[] = {2, 5, 12, 30};

// Works on UTF-8 bytes; multi-byte characters never contain these ASCII bytes, so they pass
// through whole.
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
    // Checked on the escaped bytes; the escapes only yield ASCII bytes, so the unescaped text
    // stays valid UTF-8.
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
        // A backslash at the field's end has nothing to escape, so the line is damaged.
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
    // Nine digits keep the value within int ("999999999" is kMaxCount); an empty field, a sign or
    // a space is refused.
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
    // floor<days> rounds towards the past, so the time of day is always 0 to 86399 seconds; 86399
    // gives 1970-01-01T23:59:59Z.
    const sys_seconds t{seconds(secondsSinceEpoch)};
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss clock{t - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(clock.hours().count()), int(clock.minutes().count()),
                  int(clock.seconds().count()));
    return text;
}

qint64 parseTime(QByteArrayView field, qsizetype line)
{
    // yyyy-MM-ddThh:mm:ssZ
    const auto bad = [line]() { damaged(line, QStringLiteral("日時が正しくありません。")); };
    // Fixed positions: year at 0 to 3, month 5 to 6, day 8 to 9, hours 11 to 12, minutes 14 to 15,
    // seconds 17 to 18.
    if (field.size() != 20 || field[4] != '-' || field[7] != '-' || field[10] != 'T' || field[13] != ':'
        || field[16] != ':' || field[19] != 'Z')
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
    const year_month_day date{year(number(0, 4)), month(unsigned(number(5, 2))), day(unsigned(number(8, 2)))};
    const int h = number(11, 2), m = number(14, 2), s = number(17, 2);
    // date.ok() refuses days that do not exist, such as February 30; a second of 60 is refused
    // too.
    if (!date.ok() || h > 23 || m > 59 || s > 59)
        bad();
    const qint64 t = (sys_days(date).time_since_epoch() + hours(h) + minutes(m) + seconds(s)).count();
    // A time at or before 1970 is refused, because 0 stands for "never missed" and renderLine
    // writes it as "-".
    if (t <= 0)
        bad();
    return t;
}

// The shortest text that reads back as the same number.
QByteArray number(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

double parseDecimal(QByteArrayView field, qsizetype line, double low, double high)
{
    bool ok = false;
    const double value = field.toByteArray().toDouble(&ok);
    // isfinite refuses infinities and NaN even when the conversion accepts them.
    if (!ok || !std::isfinite(value) || value < low || value > high)
        damaged(line, QStringLiteral("記憶の強さか難しさが正しくありません。"));
    return value;
}

// The review fields, STATE to LAPSES.
fsrs::Card parseCard(const QByteArrayView *fields, qsizetype lineNo)
{
    // fields[0] is STATE, the line's seventh field; parseLine passes its field array from just
    // after the six version 1 fields.
    fsrs::Card card;
    const auto state = std::find(std::begin(kStateNames), std::end(kStateNames), fields[0]);
    if (state == std::end(kStateNames))
        damaged(lineNo, QStringLiteral("復習の段階が読めません。"));
    card.state = fsrs::State(state - std::begin(kStateNames));
    const bool fresh = card.state == fsrs::State::New;
    // A new card may hold 0 (written while new); any other state needs a stability within the
    // scheduler's bounds and a difficulty of 1 to 10.
    card.stability = parseDecimal(fields[1], lineNo, fresh ? 0 : fsrs::kMinStability, fsrs::kMaxStability);
    card.difficulty = parseDecimal(fields[2], lineNo, fresh ? 0 : 1, 10);
    // A new card needs "-" for both DUE and LAST-REVIEW; every other state needs a time in both.
    if (fresh ? fields[3] != "-" || fields[4] != "-" : fields[3] == "-" || fields[4] == "-")
        damaged(lineNo, QStringLiteral("復習の日時が正しくありません。"));
    if (!fresh) {
        card.due = parseTime(fields[3], lineNo);
        card.lastReview = parseTime(fields[4], lineNo);
    }
    card.step = parseCount(fields[5], lineNo);
    card.reps = parseCount(fields[6], lineNo);
    card.lapses = parseCount(fields[7], lineNo);
    return card;
}

} // namespace

LaterRecordVersion::LaterRecordVersion(int version)
    : DamagedRecord(QStringLiteral("1行目: 新しい版 (%1) の学習記録です。").arg(version)),
      m_version(version)
{}

QByteArray headerLine()
{
    return kHeaderPrefix + QByteArray::number(kFormatVersion);
}

int headerVersion(QByteArrayView line)
{
    if (!line.startsWith(kHeaderPrefix))
        return 0;
    const QByteArrayView digits = line.sliced(kHeaderPrefix.size());
    // A leading zero, a sign or more than nine digits means the line is no header; nine digits
    // keep toInt from overflowing.
    if (digits.isEmpty() || digits.size() > 9 || digits.front() == '0'
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int version = digits.toByteArray().toInt();
    // Thrown on the header, before any perfume line is read.
    if (version > kFormatVersion)
        throw LaterRecordVersion(version);
    return version;
}

Entry parseLine(QByteArrayView line, qsizetype lineNo, int version, qint64 convertedAt)
{
    const int fieldCount = version == 1 ? kV1FieldCount : kFieldCount;
    QByteArrayView fields[kFieldCount];
    int count = 0;
    qsizetype from = 0;
    for (;;) {
        // The count is checked before the next store, so the array is never overrun. A version 1
        // line with a seventh field is refused there.
        const qsizetype tab = line.indexOf('\t', from);
        if (count == fieldCount)
            damaged(lineNo, QStringLiteral("項目が多すぎます。"));
        fields[count++] = line.sliced(from, (tab < 0 ? line.size() : tab) - from);
        if (tab < 0)
            break;
        from = tab + 1;
    }
    // An empty line yields one empty field and fails here.
    if (count != fieldCount)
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
    // "-" leaves lastMissed at 0, the never-missed value.
    if (fields[4] != "-")
        entry.lastMissed = parseTime(fields[4], lineNo);

    const QByteArrayView last = fields[5];
    if (last == "right") {
        entry.lastGame = Outcome::Right;
    } else if (last == "timeout") {
        entry.lastGame = Outcome::TimedOut;
    } else if (last.startsWith("wrong:")) {
        entry.lastGame = Outcome::Wrong;
        // The picked name after the six-byte "wrong:" prefix is escaped like NAME and may be
        // empty.
        entry.picked = unescapeField(last.sliced(6), lineNo);
    } else if (last != "-") {
        damaged(lineNo, QStringLiteral("前回のゲームの結果が読めません。"));
    }
    // A version 1 line has no review fields; its card is derived at the conversion time.
    if (version == 1)
        entry.card = cardFromBox(entry, convertedAt);
    else
        entry.card = parseCard(fields + kV1FieldCount, lineNo);
    return entry;
}

QByteArray renderLine(const Entry &entry)
{
    // Only the two names are escaped; no other field can hold a tab or a line end.
    QByteArray line = escapeField(entry.name);
    line += '\t';
    line += QByteArray::number(entry.box);
    line += '\t';
    line += QByteArray::number(entry.asked);
    line += '\t';
    line += QByteArray::number(entry.right);
    line += '\t';
    // A lastMissed of 0 or less is written "-", which parseLine reads back as 0.
    line += entry.lastMissed > 0 ? formatTime(entry.lastMissed) : QByteArrayLiteral("-");
    line += '\t';
    switch (entry.lastGame) {
    case Outcome::NotAsked: line += '-'; break;
    case Outcome::Right: line += "right"; break;
    case Outcome::TimedOut: line += "timeout"; break;
    case Outcome::Wrong: line += "wrong:" + escapeField(entry.picked); break;
    }
    const fsrs::Card &card = entry.card;
    line += '\t';
    line += kStateNames[int(card.state)];
    line += '\t';
    line += number(card.stability);
    line += '\t';
    line += number(card.difficulty);
    line += '\t';
    // A new card's due and review times are not written, so they read back as the card's defaults.
    line += card.state == fsrs::State::New ? QByteArrayLiteral("-") : formatTime(card.due);
    line += '\t';
    line += card.state == fsrs::State::New ? QByteArrayLiteral("-") : formatTime(card.lastReview);
    line += '\t';
    line += QByteArray::number(card.step);
    line += '\t';
    line += QByteArray::number(card.reps);
    line += '\t';
    line += QByteArray::number(card.lapses);
    return line;
}

fsrs::Card cardFromBox(const Entry &entry, qint64 at)
{
    // One scheduler, built on first use, serves every conversion.
    static const fsrs::Scheduler scheduler;
    fsrs::Card card;
    // No answers count as a share of one half, giving difficulty 5.5. For 3 right out of 4, the
    // share is 0.75 and the difficulty 1 + 9 × 0.25 = 3.25.
    const double share = entry.asked > 0 ? double(entry.right) / entry.asked : 0.5;
    card.difficulty = std::clamp(1 + 9 * (1 - share), 1.0, 10.0);
    card.reps = entry.asked;
    // Never negative for a parsed entry, since parseLine refuses right > asked.
    card.lapses = entry.asked - entry.right;
    if (entry.box <= 1) {
        card.state = fsrs::State::Learning;
        card.stability = scheduler.initialStability(fsrs::Grade::Again);
        // A missed time after the conversion is capped at `at`, so the last review never lies in
        // the future.
        card.lastReview = entry.lastMissed > 0 ? std::min(entry.lastMissed, at) : at;
        card.due = at;
    } else {
        card.state = fsrs::State::Review;
        // Box 4 gives kBoxStability[2], 12 days; min keeps the index within the table.
        card.stability = kBoxStability[std::min(entry.box, kBoxCount) - 2];
        card.lastReview = at;
        // The interval is taken as whole days and turned into seconds.
        card.due = at + qint64(scheduler.nextInterval(card.stability)) * 86400;
    }
    return card;
}

} // namespace learning
