/*
 * Turns score-log lines and FSRS cards into the figures behind the progress charts. scoreSeries
 * numbers each accepted game of one question count and marks the best one. thinned cuts a long
 * series down to the extremes of each run. learningSummary counts the cards per state and per due
 * day and averages the recall.
 */
#include "core/Progress.h"

#include "core/ScoreLog.h"

#include <algorithm>

namespace progress {

ScoreSeries scoreSeries(const QList<QByteArray> &logLines, const QString &questionCount)
{
    ScoreSeries series;
    bool countOk = false;
    const int questions = questionCount.toInt(&countOk);
    int game = 0;
    for (const ScoreLogEntry &entry : acceptedScoreLogEntries(logLines, questionCount)) {
        // Counted before the checks, so game numbers follow the log even when a line is skipped.
        ++game;
        bool scoreOk = false;
        bool rightOk = false;
        const int score = entry.score.toInt(&scoreOk);
        const int right = entry.correctAnswers.toInt(&rightOk);
        if (!countOk || questions <= 0 || !scoreOk || !rightOk || right < 0 || right > questions)
            continue;
        // A strictly higher score is needed, so the first game with the top score stays the best.
        if (series.best < 0 || score > series.points[series.best].score)
            series.best = int(series.points.size());
        series.points.append({game, score, double(right) / questions});
    }
    return series;
}

QList<GamePoint> thinned(const QList<GamePoint> &points, int maxPoints)
{
    if (points.size() <= maxPoints || maxPoints < 2)
        return points;
    // Each run gives up to two points, so the run is points / (maxPoints / 2), rounded up: 1,000
    // points with maxPoints 100 make runs of 20 and at most 100 points.
    const qsizetype run = (points.size() + maxPoints / 2 - 1) / (maxPoints / 2);
    QList<GamePoint> kept;
    kept.reserve(maxPoints + 1);
    for (qsizetype start = 0; start < points.size(); start += run) {
        const qsizetype end = std::min(points.size(), start + run);
        qsizetype low = start;
        qsizetype high = start;
        for (qsizetype i = start + 1; i < end; ++i) {
            if (points[i].score < points[low].score)
                low = i;
            if (points[i].score > points[high].score)
                high = i;
        }
        // The two points are appended in game order, so the line is still drawn from left to
        // right.
        kept.append(points[std::min(low, high)]);
        if (low != high)
            kept.append(points[std::max(low, high)]);
    }
    return kept;
}

LearningSummary learningSummary(const std::vector<fsrs::Card> &met, int newCount, qint64 now, qint64 todayStart,
                                const fsrs::Scheduler &scheduler)
{
    constexpr qint64 kDay = 86400;
    LearningSummary summary;
    summary.perState[int(fsrs::State::New)] = newCount;
    double recall = 0;
    int counted = 0;
    for (const fsrs::Card &card : met) {
        ++summary.perState[int(card.state)];
        if (card.state == fsrs::State::New)
            continue;
        recall += scheduler.retrievability(card, now);
        ++counted;
        // Overdue cards count as day 0, and a card due at todayStart + 90,000 counts as day 1;
        // cards due kDueDays or more days out are not counted.
        const qint64 day = card.due < todayStart ? 0 : (card.due - todayStart) / kDay;
        if (day < kDueDays)
            ++summary.duePerDay[size_t(day)];
    }
    summary.averageRecall = counted ? recall / counted : 0;
    return summary;
}

} // namespace progress
