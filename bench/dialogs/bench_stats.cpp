// Opening the progress window "成績" on a log.dat of 100,000 lines, against
// opening the ranking dialog on the same log: both read and check the whole
// log and show the games of one question count (a tenth of the lines); the
// progress window draws them as a chart. Opening is creating the window,
// showing it and handling the events that follow (its first paint).
#include "BenchSupport.h"
#include "bench/support/ScoreLogFixture.h"
#include "dialogs/frmStats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

double openStatsMs(const QString &appDir, qsizetype &games)
{
    QElapsedTimer clock;
    clock.start();
    TStats window(appDir + QStringLiteral("log.dat"), [] { return progress::LearningSummary(); });
    window.show();
    QApplication::processEvents();
    const double ms = bench::msSince(clock);
    games = window.scores().points.size();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::prepareWindowedRun();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString appDir = folder.path() + QLatin1Char('/');
    bench::writeLog(appDir + QStringLiteral("log.dat"));
    qsizetype games = 0;
    int rows = 0;
    openStatsMs(appDir, games); // warm the caches for both
    bench::openRankingMs(appDir, rows);
    const int runs = 9;
    std::vector<double> stats, ranking;
    for (int run = 0; run < runs; ++run) { // interleaved, so drift hits both alike
        stats.push_back(openStatsMs(appDir, games));
        ranking.push_back(bench::openRankingMs(appDir, rows));
    }
    if (games != bench::kLines / 10 || rows != bench::kLines / 10)
        std::fprintf(stderr, "unexpected: %lld games charted, %d rows listed\n", qint64(games), rows);
    std::printf("open 成績 on log.dat (100,000 lines, 10,000 games charted): %8.2f ms (median of %d)\n",
                bench::median(stats), runs);
    std::printf("open the ranking dialog on it (10,000 rows listed):       %8.2f ms (median of %d)\n",
                bench::median(ranking), runs);
    bench::printGoal("成績 on 100,000 log lines", {"open the progress window", bench::median(stats)},
                     {"open the ranking dialog", bench::median(ranking)}, 1.5);
    return 0;
}
