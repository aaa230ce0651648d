#include "Scoring.h"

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
    int total = 0;
    for (int combo = 1; combo <= rightAnswers; ++combo)
        total += answerPoints(0, combo);
    return total;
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
