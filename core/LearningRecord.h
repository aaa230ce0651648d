#pragma once

#include "core/LearningFormat.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

// The learning record: for every perfume the player has met, its Leitner
// box (1 to 5), how often it was asked and answered right, when it was last
// missed, how it went in the last game, and its review schedule. Perfumes
// are keyed by display name, so a picture stored both as an icon and as a
// bitmap, or converted from one to the other between runs, is one perfume.
// The text of its file is in core/LearningFormat.h, the rules an answer
// follows in core/LearningRules.h, reading and saving the file in
// core/LearningLoad.h.
//
// When read, a UTF-8 byte-order mark, CR LF line ends and blank lines are
// accepted; a line that cannot be read is set aside (see loadRecordFile)
// and the other lines are kept.
namespace learning {

inline constexpr char kFileName[] = "learning.txt";

class Record
{
public:
    Record();
    // A line of the file that could not be read: its number, why, and its
    // bytes as read (without the line feed).
    struct BadLine
    {
        qsizetype number;
        QString reason;
        QByteArray bytes;
    };
    // Reads a record file's content. A line that cannot be read is left out
    // of the record and listed in `badLines` (when given); the same name
    // twice keeps the first. A version 1 record is converted at
    // `convertedAt` (0: now) and saved whole in this version next time.
    // Throws DamagedRecord when the first line is not the header: the
    // content is no learning record; LaterRecordVersion when it is a later
    // version's.
    static Record parse(const QByteArray &bytes, std::vector<BadLine> *badLines = nullptr, qint64 convertedAt = 0);
    QByteArray serialize() const;
    // `text` is what serialize() gave and is now on the disk.
    void rebase(const QByteArray &text);

    // A new game: the last game's outcomes are forgotten.
    void beginGame();
    // An answer to a question about `name` at `when` (seconds since 1970
    // UTC): the counts, the box and the last game as below, and a review
    // with `grade` (core/ReviewGrade.h).
    void answer(const QString &name, Outcome outcome, const QString &picked, fsrs::Grade grade, qint64 when);
    // The counts, the box and the last game alone.
    void answerRight(const QString &name);
    void answerWrong(const QString &name, const QString &picked, qint64 when);
    void timeOut(const QString &name, qint64 when);

    const Entry *find(const QString &name) const;
    const std::vector<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }
    // Tells this record apart from every other one alive, a copy included:
    // entries are only ever added, so what was worked out for the first n
    // entries of the record with this mark still holds.
    quint64 mark() const { return m_mark.value; }

private:
    // A fresh mark for every new record or copy; a move hands it over.
    struct Mark
    {
        quint64 value = next();
        Mark() = default;
        Mark(const Mark &) : value(next()) {}
        Mark(Mark &&other) noexcept : value(other.value) { other.value = next(); }
        Mark &operator=(const Mark &)
        {
            value = next();
            return *this;
        }
        Mark &operator=(Mark &&other) noexcept
        {
            value = other.value;
            other.value = next();
            return *this;
        }
        static quint64 next();
    };

    Entry &entry(const QString &name);
    void render(Entry &entry);
    void missed(Entry &entry, Outcome outcome, const QString &picked, qint64 when);

    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
    std::vector<qsizetype> m_lastGame; // entries whose last-game outcome is set

    // Saving a long record writes out only what changed: the unchanged
    // lines are copied in runs from the text as read or last saved.
    QByteArray m_text; // header and one line per entry
    std::vector<qsizetype> m_lineStart; // where each kept entry's line starts; then the end
    std::vector<qsizetype> m_changed; // kept entries with a new line
    Mark m_mark;
};

} // namespace learning

// What the callers of the record use with it.
#include "core/LearningLoad.h"
#include "core/LearningRules.h"
