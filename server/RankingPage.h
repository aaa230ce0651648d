#pragma once

#include "server/RankingCache.h"

#include <string>
#include <string_view>
#include <vector>

namespace ranking {

struct CountBoard
{
    int questionCount = 0;
    Board board;
};

// Text for HTML, in content and in quoted attributes.
std::string escapeHtml(std::string_view utf8);

// A field as the page shows it: decoded from code page 932 (U+FFFD for each
// byte that starts no character), every control character as U+FFFD.
std::string shownText(std::string_view cp932);

// The ranking page, UTF-8 HTML5 in Japanese: links to the question counts
// that have a log, the best ten of each board shown, and the rules they were
// chosen by. Every field is
// decoded from code page 932 and escaped; a comment's "<br />" is the one
// markup kept; a home page is a link only for http:// and https://; mail
// addresses are never shown. `problem`, when not empty, is said at the top.
// `humanMinimumMs` is stated with the rules.
std::string rankingPage(const std::vector<int> &counts, const std::vector<CountBoard> &shown, std::string_view problem,
                        int humanMinimumMs = kDefaultHumanMinimumMs);

} // namespace ranking
