// Opening the ranking dialog on a log.dat of 100,000 lines, a tenth of them
// of the question count it opens on, beside the floor: reading the same file
// and checking every line's checksum. Opening is creating the dialog,
// filling its question counts and list, showing it and handling the events
// that follow (its first paint). Goal: ratio at most 2.

#include "BenchSupport.h"
#include "bench/support/ScoreLogFixture.h"
#include "core/ScoreLog.h"
#include "dialogs/frmRanking.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using bench::kLines;

double floorMs(const QString &logPath, qsizetype &accepted)
{
    QElapsedTimer clock;
    clock.start();
    const QList<QByteArray> lines = readScoreLogLines(logPath).value_or(QList<QByteArray>());
    accepted = 0;
    for (const QByteArray &line : lines) {
        const qsizetype lastComma = line.lastIndexOf(',');
        if (QByteArray::number(Checksum(QByteArrayView(line).first(lastComma + 1)))
            == QByteArrayView(line).sliced(lastComma + 1))
            ++accepted;
    }
    return bench::msSince(clock);
}

} // namespace

int main(int argc, char *argv[])
{
    bench::prepareWindowedRun();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString appDir = folder.path() + QLatin1Char('/');
    bench::writeLog(appDir + QStringLiteral("log.dat"));

    qsizetype accepted = 0;
    int rows = 0;
    floorMs(appDir + QStringLiteral("log.dat"), accepted); // warm the caches
    bench::openRankingMs(appDir, rows);

    const int runs = 15;
    std::vector<double> floors, opens;
    for (int run = 0; run < runs; ++run) { // interleaved, so drift hits both alike
        floors.push_back(floorMs(appDir + QStringLiteral("log.dat"), accepted));
        opens.push_back(bench::openRankingMs(appDir, rows));
    }
    if (accepted != kLines || rows != kLines / 10)
        std::fprintf(stderr, "unexpected: %lld lines accepted, %d rows listed\n", qint64(accepted), rows);

    std::printf("read log.dat (100,000 lines) and check every checksum: %8.2f ms (median of %d)\n",
                bench::median(floors), runs);
    std::printf("open the ranking dialog on it (10,000 rows listed):    %8.2f ms (median of %d)\n",
                bench::median(opens), runs);
    bench::printGoal("ranking dialog on 100,000 lines", {"open", bench::median(opens)},
                     {"read and check", bench::median(floors)}, 2.0);
    return 0;
}
