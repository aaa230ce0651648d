#pragma once

#include "server/RankingBoard.h"

#include <string>
#include <vector>

namespace ranking {

// A log is read in chunks of this size: small enough to stay in the CPU's
// cache between the read and the scan (about 5 % faster than 1 MiB chunks).
constexpr std::size_t ReadChunkBytes = 128 << 10;

// The best ten of one ranking log.
struct Board
{
    enum class State { Ok, Missing, Unreadable };
    State state = State::Ok;
    std::string error; // why it is unreadable
    std::vector<Entry> entries;
};

// Evaluates the log `logPath` as `judging` says. A log that is not a regular
// file (a FIFO, a device) is reported as unreadable; opening it never blocks.
//
// With a `cachePath`, the evaluation is incremental: the cache holds the best
// ten, the byte offset and line count read so far (always just after a LF),
// what identifies the log (device, inode, birth time where the file system
// keeps one, modification time, size, a hash of the 256 bytes before the
// offset) and what it was judged by (human minimum, moderation rules). A
// request reads only the bytes appended since; a cache that no longer matches
// is rebuilt from the start: the log shorter than the offset, born again, or
// modified while its size stayed at the offset (a rewrite in place), the
// bytes before the offset changed, other rules. A rewrite in place that also
// appends, under the same inode and the same 256 bytes before the offset,
// goes unseen: `ranking_admin.py rebuild` drops the caches. Requests for one
// log take turns on an flock of `cachePath`.lock; the cache is replaced
// atomically (temporary file, then rename). A cache that cannot be read or
// written only costs time: the log is read from the start.
Board evaluateLog(const std::string &logPath, const Judging &judging, const std::string &cachePath = {});

} // namespace ranking
