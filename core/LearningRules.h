#pragma once

#include "core/LearningRecord.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// What the learning record makes of the perfumes met: the order the review
// lists them in. The rules an answer follows are Record's answer methods
// (core/LearningRules.cpp).
namespace learning {

// The scheduler every review uses: FSRS with its published defaults.
const fsrs::Scheduler &scheduler();

// One perfume of the review list: a copy of its record (the game may go on
// behind the review window) and the catalogue entry whose picture shows it.
struct ReviewRow
{
    Entry entry;
    QString pictureEntry;
};

// The first catalogue entry of each display name.
QHash<QString, QString> entriesByName(const QStringList &catalogue);

// The met perfumes that are in the catalogue, by due time: the most overdue
// first, then the rest by when they fall due; the same time by name.
// Perfumes no longer in the catalogue stay in the record but are not listed.
std::vector<ReviewRow> reviewRows(const Record &record, const QHash<QString, QString> &byName);

// Which catalogue entry shows each perfume of a record. Finding a name in
// the catalogue is the dear part of listing a long record, so the answers
// are kept between listings: each record entry is looked up once, and a
// later listing of the same record looks up only the perfumes met since.
// Another record (or a copy) starts afresh.
class CatalogueMatch
{
public:
    CatalogueMatch() = default;
    explicit CatalogueMatch(const QStringList &catalogue);

    // The catalogue's perfumes, one per display name, met or not.
    qsizetype perfumeCount() const { return m_byName.size(); }
    bool isEmpty() const { return m_byName.isEmpty(); }
    // reviewRows(record, byName) with this catalogue.
    std::vector<ReviewRow> reviewRows(const Record &record);

private:
    QStringList m_catalogue;
    QHash<QString, int> m_byName; // the first catalogue entry of each name
    quint64 m_record = 0; // the mark of the record matched
    std::vector<int> m_entryOf; // per record entry: its catalogue entry, or -1
};

// How many of the rows (in reviewRows' order) are due at `now`: they come first.
qsizetype dueCount(const std::vector<ReviewRow> &rows, qint64 now);

} // namespace learning
