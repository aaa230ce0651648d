#pragma once

#include "core/LearningRecord.h"

#include <QString>

// Reading the learning record at start and saving it after a game; what
// happens to a file that cannot be read as it is.
namespace learning {

// Beside the record: the lines that could not be read, as they were.
inline constexpr char kSetAsideSuffix[] = ".rejected";
// A record of this many bytes is no record: 100,000 perfumes take about 11 MB.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// The record as the program starts with it. A missing file is a fresh
// start. A file that is no record (wrong first line), is larger than
// kMaxFileSize (refused before it is read) or cannot be read is a fresh
// start too: the file is renamed beside itself and `message` tells the
// player where it went. A record with a few bad lines keeps its good ones:
// the bad lines are appended as they were to the file + kSetAsideSuffix, the
// record is written again without them, and `message` names them once.
// When a file cannot be moved or its bad lines cannot be set aside,
// `savable` is false so it is never overwritten. A record of a later
// version is left as it is, unread and never overwritten (`savable` false),
// and `message` says so.
struct LoadedRecord
{
    Record record;
    QString message;
    bool savable = true;
};
LoadedRecord loadRecordFile(const QString &path, qint64 now = 0);

// Replaces the file atomically: a failed write leaves the old file whole.
// Throws EInOutError.
void saveRecordFile(const QString &path, Record &record);

} // namespace learning
