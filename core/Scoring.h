#pragma once

#include <QString>

// A question's time limit in milliseconds; a wrong answer or a time-out costs
// this much on the play clock.
constexpr int QuestionTime = 10000;

// Points for a right answer given `elapsedMs` after the question was shown,
// `combo` being the run of right answers including this one:
// 10 x round((10000 - elapsed) x (combo div 5 + 1) / 100), never below 0.
int answerPoints(int elapsedMs, int combo);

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
};
