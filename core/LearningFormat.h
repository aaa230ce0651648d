#pragma once

#include "core/Fsrs.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <exception>

// The learning record's text: one perfume a line. The file is UTF-8 text
// with LF line ends:
//   # Nirvelle learning record 2
//   NAME <TAB> BOX <TAB> ASKED <TAB> RIGHT <TAB> LAST-MISSED <TAB> LAST-GAME
//        <TAB> STATE <TAB> STABILITY <TAB> DIFFICULTY <TAB> DUE <TAB> LAST-REVIEW
//        <TAB> STEP <TAB> REPS <TAB> LAPSES
// LAST-MISSED, DUE and LAST-REVIEW are UTC times "2026-12-13T03:30:00Z" or
// "-" (never missed; a new perfume has no due time nor review). LAST-GAME is
// "-" (not asked in the last game), "right", "timeout" or "wrong:" followed
// by the name picked instead. STATE is "new", "learning", "review" or
// "relearning"; STABILITY (days) and DIFFICULTY (1 to 10) are decimals, 0
// while new. STEP is the (re)learning step, REPS the reviews, LAPSES the
// times a learnt perfume was forgotten. In NAME and the picked name a
// backslash, tab, LF and CR are written \\, \t, \n and \r. Counts stay at
// kMaxCount once they reach it.
//
// Version 1 lines have the first six fields only; they are read and given a
// review state from their box (cardFromBox). A header naming a later
// version is refused as such (LaterRecordVersion).
namespace learning {

constexpr int kFormatVersion = 2;
constexpr int kBoxCount = 5;
constexpr int kMaxCount = 999'999'999;

enum class Outcome { NotAsked, Right, Wrong, TimedOut };

struct Entry
{
    QString name;
    int box = 1;
    int asked = 0;
    int right = 0;
    qint64 lastMissed = 0; // seconds since 1970 UTC; 0: never missed
    Outcome lastGame = Outcome::NotAsked;
    QString picked; // lastGame == Wrong: the name picked instead
    fsrs::Card card; // when the perfume is due again, and how well it is known
    // The entry's new line when it changed since the record was read or
    // last saved; empty otherwise.
    QByteArray line;
};

// The record file could not be read as a record; the text says where.
class DamagedRecord : public std::exception
{
public:
    explicit DamagedRecord(QString reason) : m_reason(std::move(reason)), m_utf8(m_reason.toUtf8()) {}
    const QString &reason() const noexcept { return m_reason; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_reason;
    QByteArray m_utf8;
};

// The record was written by a later version of the program: it is not read,
// and must not be overwritten.
class LaterRecordVersion : public DamagedRecord
{
public:
    explicit LaterRecordVersion(int version);
    int version() const noexcept { return m_version; }

private:
    int m_version;
};

// The header this program writes, without its line end.
QByteArray headerLine();
// The version a first line names: 1, 2, a later number; 0 when the line is
// no header. Throws LaterRecordVersion for a later one.
int headerVersion(QByteArrayView line);

// A perfume's line of the given version, without its line end. A version 1
// line's review state comes from cardFromBox at `convertedAt`. Throws
// DamagedRecord naming the line.
Entry parseLine(QByteArrayView line, qsizetype lineNo, int version, qint64 convertedAt);
// The entry's line in this program's version, without its line end.
QByteArray renderLine(const Entry &entry);

// The review state a version 1 entry starts with, `at` being the time of
// the conversion: box 1 (just missed) is learning again and due at once;
// boxes 2 to 5 are in review with a stability of 2, 5, 12 and 30 days and
// fall due that long after the conversion. The difficulty follows the share
// of right answers: 1 when always right, 10 when never; reps are the times
// asked, lapses the times missed.
fsrs::Card cardFromBox(const Entry &entry, qint64 at);

} // namespace learning
