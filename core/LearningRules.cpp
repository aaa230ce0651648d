/*
 * Applies answers to the record and builds the review list from it. Every answer method goes
 * through entry(), which adds an unknown perfume, lists it once per game for beginGame and counts
 * the question; it then sets the box and last-game outcome, and render marks the line for the next
 * save. answer also passes the card to the shared scheduler. Both reviewRows functions pair record
 * entries with catalogue entries by display name and leave the ordering to sortedRows;
 * CatalogueMatch keeps its lookups for as long as it is given the record with the same mark.
 */
#include "core/LearningRules.h"

#include "core/Deck.h"

#include <algorithm>

namespace learning {

const fsrs::Scheduler &scheduler()
{
    // Built on the first call, and its initialisation is thread-safe; every review shares it.
    static const fsrs::Scheduler defaults;
    return defaults;
}

void Record::beginGame()
{
    // Only the perfumes of the last game are reset, so starting a game costs the size of the last
    // game, not of the record; render marks each one for the next save.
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
        // A perfume met for the first time goes at the end, past every kept line, so the save
        // appends it.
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
    // At kMaxCount further questions are no longer counted.
    found.asked = std::min(found.asked + 1, kMaxCount);
    return found;
}

void Record::answerRight(const QString &name)
{
    if (name.isEmpty()) // could never be read back
        return;
    Entry &found = entry(name);
    // Capped at `asked`, so the right answers never exceed the questions, even once `asked` has
    // stopped at its cap.
    found.right = std::min(found.right + 1, found.asked);
    // One box up per right answer (box 2 becomes 3), never past kBoxCount.
    found.box = std::min(found.box + 1, kBoxCount);
    found.lastGame = Outcome::Right;
    found.picked.clear();
    render(found);
}

void Record::missed(Entry &found, Outcome outcome, const QString &picked, qint64 when)
{
    // A miss or a timeout sends the perfume back to box 1, whatever box it was in.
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

void Record::answer(const QString &name, Outcome outcome, const QString &picked, fsrs::Grade grade, qint64 when)
{
    if (name.isEmpty()) // could never be read back
        return;
    switch (outcome) {
    // Nothing is asked, so no count changes and no review is made.
    case Outcome::NotAsked: return;
    case Outcome::Right: answerRight(name); break;
    case Outcome::Wrong: answerWrong(name, picked, when); break;
    case Outcome::TimedOut: timeOut(name, when); break;
    }
    // The call above made the entry when it was missing, so the name is in the index; the second
    // render only rebuilds the line, because the entry is already listed as changed.
    Entry &found = m_entries[size_t(m_index.value(name))];
    found.card = scheduler().review(found.card, grade, when);
    render(found);
}

QHash<QString, QString> entriesByName(const QStringList &catalogue)
{
    QHash<QString, QString> byName;
    byName.reserve(catalogue.size());
    for (const QString &entry : catalogue) {
        // An icon and a bitmap of the same perfume share a display name, and the first in
        // catalogue order is kept.
        const QString name = deck::displayName(entry);
        if (!byName.contains(name))
            byName.insert(name, entry);
    }
    return byName;
}

namespace {

// A listed perfume: its record entry and its picture's catalogue entry.
struct Listed
{
    const Entry *entry;
    const QString *picture;
};

// The rows of the perfumes (in record order) by due time; the same time by
// name. Only the due times and positions are sorted; each row is then
// copied once, reading the record in its own order.
std::vector<ReviewRow> sortedRows(const std::vector<Listed> &listed)
{
    struct DueKey
    {
        qint64 due;
        size_t at; // in `listed`
    };
    std::vector<DueKey> keys;
    keys.reserve(listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
        keys.push_back({listed[i].entry->card.due, i});
    std::sort(keys.begin(), keys.end(), [&listed](const DueKey &a, const DueKey &b) {
        // Names are unique in a record, so equal due times still get one fixed order.
        return a.due != b.due ? a.due < b.due : listed[a.at].entry->name < listed[b.at].entry->name;
    });
    // place[i] is where listed perfume i goes, so the rows are filled by walking the record in
    // order.
    std::vector<size_t> place(listed.size());
    for (size_t i = 0; i < keys.size(); ++i)
        place[keys[i].at] = i;
    std::vector<ReviewRow> rows(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        ReviewRow &row = rows[place[i]];
        row.entry = *listed[i].entry;
        row.pictureEntry = *listed[i].picture;
    }
    return rows;
}

} // namespace

std::vector<ReviewRow> reviewRows(const Record &record, const QHash<QString, QString> &byName)
{
    std::vector<Listed> listed;
    listed.reserve(record.entries().size());
    for (const Entry &entry : record.entries()) {
        const auto it = byName.constFind(entry.name);
        if (it != byName.constEnd())
            listed.push_back({&entry, &it.value()});
    }
    return sortedRows(listed);
}

CatalogueMatch::CatalogueMatch(const QStringList &catalogue) : m_catalogue(catalogue)
{
    m_byName.reserve(catalogue.size());
    for (int i = 0; i < int(catalogue.size()); ++i) {
        const QString name = deck::displayName(catalogue[i]);
        if (!m_byName.contains(name))
            m_byName.insert(name, i);
    }
}

std::vector<ReviewRow> CatalogueMatch::reviewRows(const Record &record)
{
    const std::vector<Entry> &entries = record.entries();
    // Entries are only ever added, and a copy gets a new mark, so the cached lookups hold only for
    // the same mark and no more entries than were cached.
    if (m_record != record.mark() || m_entryOf.size() > entries.size()) {
        m_record = record.mark();
        m_entryOf.clear();
    }
    m_entryOf.reserve(entries.size());
    // Only the perfumes met since are looked up: with 1,000 cached and 1,003 entries now, three
    // lookups are made.
    for (size_t i = m_entryOf.size(); i < entries.size(); ++i)
        m_entryOf.push_back(m_byName.value(entries[i].name, -1));
    std::vector<Listed> listed;
    listed.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        if (const int at = m_entryOf[i]; at >= 0)
            listed.push_back({&entries[i], &m_catalogue[at]});
    return sortedRows(listed);
}

qsizetype dueCount(const std::vector<ReviewRow> &rows, qint64 now)
{
    // The rows are sorted by due time, so the due ones (due <= now) come first and a binary search
    // finds where they end: with dues 5, 9 and 12 at now 10, the count is 2.
    return std::partition_point(rows.begin(), rows.end(),
                                [now](const ReviewRow &row) { return row.entry.card.due <= now; })
        - rows.begin();
}

} // namespace learning
