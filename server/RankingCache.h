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

// Evaluates the log `logPath` of `questionCount` questions.
//
// With a `cachePath`, the evaluation is incremental: the cache holds the best
// ten, the byte offset read so far (always just after a LF) and what
// identifies the log (device, inode and a hash of the 256 bytes before the
// offset). A request reads only the bytes appended since; a cache that no
// longer matches its log (truncated, replaced, rewritten) is rebuilt from the
// start. Requests for one log take turns on an flock of `cachePath`.lock; the
// cache is replaced atomically (temporary file, then rename). A cache that
// cannot be read or written only costs time: the log is read from the start.
Board evaluateLog(const std::string &logPath, int questionCount, const std::string &cachePath = {});

} // namespace ranking
