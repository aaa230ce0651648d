// Opening the review window on a 100,000-perfume learning record, against
// opening it with the same rows already in due order: what the schedule
// and the sort add to the table.
#include "BenchSupport.h"
#include "bench/support/LearningFixture.h"
#include "dialogs/frmReview.h"
#include "platform/Picture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using bench::median;
using bench::msSince;

constexpr int kEntries = 100'000;
constexpr int kRounds = 7;

// The window opened from the record: the rows found in the catalogue and
// put in due order, then the window and its first paint. Each visible row's
// picture is read from the one sample file, as the program reads each
// perfume's own.
double openMs(const learning::Record &record, const QHash<QString, QString> &byName, const QString &folder,
              qint64 now)
{
    QElapsedTimer timer;
    timer.start();
    TReview review(learning::reviewRows(record, byName),
                   [&folder](const QString &) { return loadPerfumePicture(folder, QStringLiteral("sample.bmp")); },
                   nullptr, now);
    review.show();
    auto *list = review.findChild<QTableView *>(QStringLiteral("lsReview"));
    list->viewport()->repaint();
    const double ms = msSince(timer);
    if (list->model()->rowCount() != kEntries)
        qFatal("listed %d", list->model()->rowCount());
    return ms;
}

// The same window given the rows already in order: the table and its paint alone.
double openSortedMs(const std::vector<learning::ReviewRow> &sorted, const QString &folder, qint64 now)
{
    QElapsedTimer timer;
    timer.start();
    TReview review(sorted,
                   [&folder](const QString &) { return loadPerfumePicture(folder, QStringLiteral("sample.bmp")); },
                   nullptr, now);
    review.show();
    review.findChild<QTableView *>(QStringLiteral("lsReview"))->viewport()->repaint();
    return msSince(timer);
}

} // namespace

int main(int argc, char *argv[])
{
    bench::prepareWindowedRun();
    QApplication app(argc, argv);
    QTemporaryDir dir(QStringLiteral("./bench-review-XXXXXX"));
    QImage sample(32, 32, QImage::Format_RGB32);
    sample.fill(Qt::white);
    QPainter(&sample).fillRect(8, 6, 16, 24, QColor(200, 120, 160));
    sample.save(dir.filePath(QStringLiteral("sample.bmp")));
    QStringList catalogue;
    for (int i = 0; i < kEntries; ++i)
        catalogue.append(bigLearningName(i) + (i % 2 ? QStringLiteral(".bmp") : QStringLiteral(".ico")));
    const QHash<QString, QString> byName = learning::entriesByName(catalogue);
    // Schedules spread over a year, a tenth of them due.
    const qint64 now = 1'768'003'200;
    const learning::Record record = bigLearningRecord(kEntries, now);
    const std::vector<learning::ReviewRow> sorted = learning::reviewRows(record, byName);

    openMs(record, byName, dir.path(), now); // warm both
    openSortedMs(sorted, dir.path(), now);
    std::vector<double> fromRecord, fromSorted;
    for (int round = 0; round < kRounds; ++round) {
        fromRecord.push_back(openMs(record, byName, dir.path(), now));
        fromSorted.push_back(openSortedMs(sorted, dir.path(), now));
    }
    const double a = median(fromRecord);
    const double b = median(fromSorted);
    std::printf("Review window, %d met perfumes in the record and the catalogue, median of %d rounds, warm cache\n",
                kEntries, kRounds);
    std::printf("  opening it from the record (due order, sort, first paint)  %8.1f ms\n", a);
    std::printf("  opening it with the rows already in order (first paint)     %8.1f ms\n", b);
    bench::printGoal("review window with 100,000 met perfumes", {"from the record", a}, {"rows already sorted", b}, 1.3);
    return 0;
}
