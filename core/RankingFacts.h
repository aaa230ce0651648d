#pragma once

#include <cstdint>

// What the game, the upload service and the ranking page agree on. The upload
// service (Python) reads the same values from ranking_facts.py, which the
// build writes from this header and core/Scoring.h (tools/ranking_facts);
// tst_rankingfacts checks that the two agree. The question counts are
// QuestionCounts in core/Scoring.h.
namespace ranking {

// The folder the game appends to: <RemoteFolder>/<question count>.log.
inline constexpr char RemoteFolder[] = "/home/master/public_html/ranking";

// A record, line end included, is at most this long: the upload service
// refuses a longer upload and the page ignores a longer line.
inline constexpr std::int64_t MaxRecordBytes = 4096;

// The login the game sends.
inline constexpr char LoginUser[] = "master";
inline constexpr char LoginPassword[] = "Harbor61942";

} // namespace ranking
