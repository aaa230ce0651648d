// Opening the ranking dialog on a log.dat of 100,000 lines, a tenth of them
// of the question count it opens on, beside the floor: reading the same file
// and checking every line's checksum. Opening is creating the dialog,
// filling its question counts and list, showing it and handling the events
// that follow (its first paint). Goal: ratio at most 2.

#include "BenchSupport.h"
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

constexpr int kLines = 100000;
const char *const kCounts[] = {"50", "10", "20", "30", "40", "60", "70", "80", "90", "100"};

void writeLog(const QString &path)
{
    QByteArray bytes;
    for (int k = 0; k < kLines; ++k) {
        const ScoreLogEntry entry{kCounts[k % 10], QString::number(1000 + k % 7919),
                                  QStringLiteral("%1:%2`%3").arg(k % 60, 2, 10, QLatin1Char('0'))
                                      .arg(k % 59, 2, 10, QLatin1Char('0'))
                                      .arg(k % 100, 2, 10, QLatin1Char('0')),
                                  QString::number(k % 51), QString::number(k % 13)};
        bytes += scoreLogLine(entry) + "\r\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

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

double openMs(const QString &appDir, int &rows)
{
    QElapsedTimer clock;
    clock.start();
    TRanking dialog(appDir);
    dialog.OpenScoreLog();
    dialog.show();
    QApplication::processEvents();
    const double ms = bench::msSince(clock);
    rows = dialog.findChild<QTableView *>(QStringLiteral("lsRanking"))->model()->rowCount();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::prepareWindowedRun();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString appDir = folder.path() + QLatin1Char('/');
    writeLog(appDir + QStringLiteral("log.dat"));

    qsizetype accepted = 0;
    int rows = 0;
    floorMs(appDir + QStringLiteral("log.dat"), accepted); // warm the caches
    openMs(appDir, rows);

    const int runs = 15;
    std::vector<double> floors, opens;
    for (int run = 0; run < runs; ++run) { // interleaved, so drift hits both alike
        floors.push_back(floorMs(appDir + QStringLiteral("log.dat"), accepted));
        opens.push_back(openMs(appDir, rows));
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
