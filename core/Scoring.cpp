#include "Scoring.h"

#include <algorithm>
#include <array>
#include <cmath>

int answerPoints(int elapsedMs, int combo)
{
    // 64-bit, so that a very late click cannot wrap round to a large score.
    const qint64 p = (QuestionTime - qint64(elapsedMs)) * (combo / 5 + 1);
    const double rounded = std::trunc(p / 100.0 + 0.5);
    // A click handled after the ten seconds must not take points away.
    return rounded > 0 ? static_cast<int>(rounded) * 10 : 0;
}

int maxScore(int rightAnswers)
{
    // Asked for every record the ranking judges: worked out once per count.
    constexpr int kLongest = std::ranges::max(QuestionCounts);
    static const auto table = [] {
        std::array<int, kLongest + 1> totals{};
        for (int combo = 1; combo <= kLongest; ++combo)
            totals[std::size_t(combo)] = totals[std::size_t(combo - 1)] + answerPoints(0, combo);
        return totals;
    }();
    if (rightAnswers >= 0 && rightAnswers <= kLongest)
        return table[std::size_t(rightAnswers)];
    int total = 0;
    for (int combo = 1; combo <= rightAnswers; ++combo)
        total += answerPoints(0, combo);
    return total;
}

// How a game's totals are bounded. A game of n questions with c right ones:
//  - the clock gains QuestionTime for each of the n - c others and the answer
//    time e (0 <= e <= QuestionTime, the countdown ends a question at ten
//    seconds) for each right one; so the play time is at most n x QuestionTime
//    and E = play time - (n - c) x QuestionTime, the right answers' time, is
//    at least 0;
//  - a right answer with multiplier m scores 10 x round((10000 - e) x m / 100),
//    at most (10000 - e) x m / 10 + 5 <= 1000 m - e / 10 + 5 (and 0, when it
//    rounds to nothing, is below that too as long as e <= 10000);
//  - the k-th right answer has a combo of at most k, so the 1000 m terms add
//    up to at most maxScore(c); hence score <= maxScore(c) - E / 10 + 5 c;
//  - with each right answer taking at least h ms, E >= h x c.
// The record's clock is cut to hundredths: E in ms lies in [10 Ecs, 10 Ecs + 9],
// so the checks below take the side of E that lets a genuine game through.
bool totalsAddUp(const GameTotals &t, int humanMinimumMs)
{
    const int n = t.questionCount, c = t.correctAnswers;
    if (n < 0 || c < 0 || c > n || t.combo < 0 || t.combo > c || t.score < 0 || t.score % 10 != 0)
        return false;
    constexpr std::int64_t QuestionCs = QuestionTime / 10;
    if (t.playTimeCs > std::int64_t(n) * QuestionCs)
        return false;
    const std::int64_t answersCs = t.playTimeCs - std::int64_t(n - c) * QuestionCs;
    if (answersCs < 0)
        return false;
    if (std::int64_t(std::max(humanMinimumMs, 0)) * c > answersCs * 10 + 9)
        return false;
    const std::int64_t best = maxScore(c);
    return t.score <= best && t.score <= best + 5 * std::int64_t(c) - answersCs;
}

int GameScore::rightAnswer(int elapsedMs)
{
    ++Combo;
    ++CorrectCount;
    const int points = answerPoints(elapsedMs, Combo);
    Score += points;
    PlayTime += elapsedMs;
    return points;
}

void GameScore::wrongAnswer()
{
    Combo /= 2;
    PlayTime += QuestionTime;
}
