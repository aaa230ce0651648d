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
struct ReviewRow {
    Entry entry;
    QString pictureEntry;
};

// The first catalogue entry of each display name.
QHash<QString, QString> entriesByName(const QStringList &catalogue);

// The met perfumes that are in the catalogue, by due time: the most overdue
// first, then the rest by when they fall due; the same time by name.
// Perfumes no longer in the catalogue stay in the record but are not listed.
std::vector<ReviewRow> reviewRows(const Record &record, const QHash<QString, QString> &byName);

// How many of the rows (in reviewRows' order) are due at `now`: they come first.
qsizetype dueCount(const std::vector<ReviewRow> &rows, qint64 now);

} // namespace learning
