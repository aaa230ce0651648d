#pragma once

#include <QString>

#include <cstdint>

// A question's time limit in milliseconds; a wrong answer or a time-out costs
// this much on the play clock.
constexpr int QuestionTime = 10000;

// The question counts a game can have (the question-count menu).
inline constexpr int QuestionCounts[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200, 250, 300};

// Points for a right answer given `elapsedMs` after the question was shown,
// `combo` being the run of right answers including this one:
// 10 x round((10000 - elapsed) x (combo div 5 + 1) / 100), never below 0.
int answerPoints(int elapsedMs, int combo);

// The most that `rightAnswers` right answers can score: all in one run, each
// at once (0 ms). Every score of a game with that many right answers is at
// most this.
int maxScore(int rightAnswers);

// The least time, in milliseconds, that the ranking believes a right answer
// took by default (a human reads the picture and four names first).
constexpr int kDefaultHumanMinimumMs = 150;

// The totals a ranking record states of its game.
struct GameTotals
{
    int questionCount = 0;
    int correctAnswers = 0;
    int combo = 0; // at the end of the game
    int score = 0;
    std::int64_t playTimeCs = 0; // the clock text's value: hundredths, cut
};

// True when a game of the game's own rules can end with these totals, every
// right answer having taken at least `humanMinimumMs`. See Scoring.cpp for
// how the bounds follow from answerPoints and GameScore.
bool totalsAddUp(const GameTotals &totals, int humanMinimumMs);

// The play clock as shown and saved: "MM:SS`hh", each part two digits.
// Minutes beyond 99 take as many digits as they need (no wrap).
QString clockText(int ms);

// The running totals of one game and how an answer changes them.
struct GameScore
{
    int Score = 0;
    int Combo = 0;
    int CorrectCount = 0;
    int PlayTime = 0; // milliseconds on the play clock

    // Raises the combo and the count, adds the points and the answer time;
    // returns the points.
    int rightAnswer(int elapsedMs);
    // Halves the combo and adds QuestionTime to the clock.
    void wrongAnswer();
    // All totals back to 0, for a new game.
    void reset() { *this = GameScore(); }
};
