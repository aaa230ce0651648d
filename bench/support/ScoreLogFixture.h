#pragma once

// A log.dat of 100,000 lines, a tenth of them of each of ten question
// counts, and opening the ranking dialog on it: shared by the benchmarks
// that open a window on a long score log.
#include "BenchSupport.h"
#include "core/ScoreLog.h"
#include "dialogs/frmRanking.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>

#include <cstdio>

namespace bench {

inline constexpr int kLines = 100000;
inline const char *const kCounts[] = {"50", "10", "20", "30", "40", "60", "70", "80", "90", "100"};

inline void writeLog(const QString &path)
{
    QByteArray bytes;
    for (int k = 0; k < kLines; ++k) {
        const ScoreLogEntry entry{kCounts[k % 10], QString::number(1000 + k % 7919),
                                  QStringLiteral("%1:%2`%3")
                                      .arg(k % 60, 2, 10, QLatin1Char('0'))
                                      .arg(k % 59, 2, 10, QLatin1Char('0'))
                                      .arg(k % 100, 2, 10, QLatin1Char('0')),
                                  QString::number(k % 51), QString::number(k % 13)};
        bytes += scoreLogLine(entry) + "\r\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Creating the ranking dialog, filling it from the log, showing it and its
// first paint; `rows` is what it listed.
inline double openRankingMs(const QString &appDir, int &rows)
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

} // namespace bench
