#pragma once

#include "core/Fsrs.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <vector>

// The figures behind the progress charts, apart from any chart.
namespace progress {

// One saved game of the chosen question count, in log order.
struct GamePoint
{
    int game = 0; // 1 for the log's first game of that count
    int score = 0;
    double rightShare = 0; // right answers / question count, 0 to 1
};

struct ScoreSeries
{
    QList<GamePoint> points;
    int best = -1; // index into points of the first game with the top score; -1 when none
};

// The saved games of `questionCount` whose checksum holds, in log order.
// A line whose score or right answers are not whole numbers, or which claims
// more right answers than questions, is left out.
ScoreSeries scoreSeries(const QList<QByteArray> &logLines, const QString &questionCount);

// At most about `maxPoints` of `points` for drawing: in each run of games
// the lowest and the first highest score, in order, so the line keeps its
// peaks and the best game. Fewer points come back unchanged.
QList<GamePoint> thinned(const QList<GamePoint> &points, int maxPoints);

constexpr int kDueDays = 30;

struct LearningSummary
{
    // Perfumes falling due on each of the next days, today first; those
    // already overdue count for today.
    std::array<int, kDueDays> duePerDay{};
    // Perfumes per state; new ones are those never asked.
    std::array<int, 4> perState{};
    // Mean predicted recall now over the perfumes met; 0 when none.
    double averageRecall = 0;
};

// `todayStart`: the local midnight that starts today, seconds since 1970 UTC.
LearningSummary learningSummary(const std::vector<fsrs::Card> &met, int newCount, qint64 now, qint64 todayStart,
                                const fsrs::Scheduler &scheduler);

} // namespace progress
