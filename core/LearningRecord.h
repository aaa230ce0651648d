#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// The learning record: for every perfume the player has met, its Leitner
// box (1 to 5), how often it was asked and answered right, when it was last
// missed, and how it went in the last game. Perfumes are keyed by display
// name, so a picture stored both as an icon and as a bitmap, or converted
// from one to the other between runs, is one perfume.
//
// The file is UTF-8 text with LF line ends:
//   # Nirvelle learning record 1
//   NAME <TAB> BOX <TAB> ASKED <TAB> RIGHT <TAB> LAST-MISSED <TAB> LAST-GAME
// one line per perfume. LAST-MISSED is a UTC time "2026-12-13T03:30:00Z" or
// "-" for never. LAST-GAME is "-" (not asked in the last game), "right",
// "timeout" or "wrong:" followed by the name picked instead. In NAME and the
// picked name a backslash, tab, LF and CR are written \\, \t, \n and \r.
// ASKED and RIGHT stay at kMaxCount once they reach it.
//
// When read, a UTF-8 byte-order mark, CR LF line ends and blank lines are
// accepted; a line that cannot be read is set aside (see loadRecordFile)
// and the other lines are kept.
namespace learning {

constexpr int kBoxCount = 5;
constexpr int kMaxCount = 999'999'999;
inline constexpr char kFileName[] = "learning.txt";
// Beside the record: the lines that could not be read, as they were.
inline constexpr char kSetAsideSuffix[] = ".rejected";
// A record of this many bytes is no record: 100,000 perfumes take about 6 MB.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

enum class Outcome { NotAsked, Right, Wrong, TimedOut };

struct Entry {
    QString name;
    int box = 1;
    int asked = 0;
    int right = 0;
    qint64 lastMissed = 0; // seconds since 1970 UTC; 0: never missed
    Outcome lastGame = Outcome::NotAsked;
    QString picked; // lastGame == Wrong: the name picked instead
    // The entry's new line when it changed since the record was read or
    // last saved; empty otherwise.
    QByteArray line;
};

class Record
{
public:
    Record();
    // A line of the file that could not be read: its number, why, and its
    // bytes as read (without the line feed).
    struct BadLine {
        qsizetype number;
        QString reason;
        QByteArray bytes;
    };
    // Reads a record file's content. A line that cannot be read is left out
    // of the record and listed in `badLines` (when given); the same name
    // twice keeps the first. Throws DamagedRecord when the first line is
    // not the header: the content is no learning record.
    static Record parse(const QByteArray &bytes, std::vector<BadLine> *badLines = nullptr);
    QByteArray serialize() const;
    // `text` is what serialize() gave and is now on the disk.
    void rebase(const QByteArray &text);

    // A new game: the last game's outcomes are forgotten.
    void beginGame();
    // The answer to a question about `name`; `when` is seconds since 1970 UTC.
    void answerRight(const QString &name);
    void answerWrong(const QString &name, const QString &picked, qint64 when);
    void timeOut(const QString &name, qint64 when);

    const Entry *find(const QString &name) const;
    const std::vector<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }

private:
    Entry &entry(const QString &name);
    void render(Entry &entry);
    void missed(Entry &entry, Outcome outcome, const QString &picked, qint64 when);

    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
    std::vector<qsizetype> m_lastGame; // entries whose last-game outcome is set

    // Saving a long record writes out only what changed: the unchanged
    // lines are copied in runs from the text as read or last saved.
    QByteArray m_text;                  // header and one line per entry
    std::vector<qsizetype> m_lineStart; // where each kept entry's line starts; then the end
    std::vector<qsizetype> m_changed;   // kept entries with a new line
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

// The record as the program starts with it. A missing file is a fresh
// start. A file that is no record (wrong first line), is larger than
// kMaxFileSize (refused before it is read) or cannot be read is a fresh
// start too: the file is renamed beside itself and `message` tells the
// player where it went. A record with a few bad lines keeps its good ones:
// the bad lines are appended as they were to the file + kSetAsideSuffix, the
// record is written again without them, and `message` names them once.
// When a file cannot be moved or its bad lines cannot be set aside,
// `savable` is false so it is never overwritten.
struct LoadedRecord {
    Record record;
    QString message;
    bool savable = true;
};
LoadedRecord loadRecordFile(const QString &path);

// Replaces the file atomically: a failed write leaves the old file whole.
// Throws EInOutError.
void saveRecordFile(const QString &path, Record &record);

// Weakest first: lower box, then a lower share of right answers, then the
// more recent miss, then the name.
void sortWeakestFirst(std::vector<const Entry *> &entries);

// One perfume of the review list: a copy of its record (the game may go on
// behind the review window) and the catalogue entry whose picture shows it.
struct ReviewRow {
    Entry entry;
    QString pictureEntry;
};

// The first catalogue entry of each display name.
QHash<QString, QString> entriesByName(const QStringList &catalogue);

// The met perfumes that are in the catalogue, weakest first; perfumes no
// longer in the catalogue stay in the record but are not listed.
std::vector<ReviewRow> reviewRows(const Record &record, const QHash<QString, QString> &byName);

// The catalogue entries of a practice game: met perfumes in the catalogue,
// lowest box first, in random order within a box; at most `length`.
QStringList practiceQuestions(const std::vector<ReviewRow> &rows, int length);

// Up to three distinct display names from the whole catalogue, none the
// display name of `rightEntry`; fewer only when the catalogue has fewer
// other names.
QStringList drawWrongNames(const QStringList &catalogue, const QString &rightEntry);

} // namespace learning
