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

// The window opened from the record as the main window opens it: the rows
// found in the catalogue (through the match it keeps between openings) and
// put in due order, then the window and its first paint. Each visible row's
// picture is read from the one sample file, as the program reads each
// perfume's own.
double openMs(const learning::Record &record, learning::CatalogueMatch &match, const QString &folder, qint64 now)
{
    QElapsedTimer timer;
    timer.start();
    TReview review(
        match.reviewRows(record),
        [&folder](const QString &) { return loadPerfumePicture(folder, QStringLiteral("sample.bmp")); }, nullptr, now);
    review.show();
    auto *list = review.findChild<QTableView *>(QStringLiteral("lsReview"));
    list->viewport()->repaint();
    const double ms = msSince(timer);
    if (list->model()->rowCount() != kEntries)
        qFatal("listed %d", list->model()->rowCount());
    return ms;
}

// The same window given the rows already in order (copied before the clock
// starts, handed over as the record's rows are): the table and its paint alone.
double openSortedMs(const std::vector<learning::ReviewRow> &sorted, const QString &folder, qint64 now)
{
    std::vector<learning::ReviewRow> rows = sorted;
    QElapsedTimer timer;
    timer.start();
    TReview review(
        std::move(rows),
        [&folder](const QString &) { return loadPerfumePicture(folder, QStringLiteral("sample.bmp")); }, nullptr, now);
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
    // Schedules spread over a year, a tenth of them due.
    const qint64 now = 1'768'003'200;
    const learning::Record record = bigLearningRecord(kEntries, now);
    const std::vector<learning::ReviewRow> sorted = learning::reviewRows(record, learning::entriesByName(catalogue));

    learning::CatalogueMatch match(catalogue);
    openMs(record, match, dir.path(), now); // warm both; the match now knows every entry
    openSortedMs(sorted, dir.path(), now);
    std::vector<double> fromRecord, fromSorted, firstOpening;
    for (int round = 0; round < kRounds; ++round) {
        fromRecord.push_back(openMs(record, match, dir.path(), now));
        fromSorted.push_back(openSortedMs(sorted, dir.path(), now));
        // The first opening after the catalogue is read looks every name up.
        learning::CatalogueMatch fresh(catalogue);
        firstOpening.push_back(openMs(record, fresh, dir.path(), now));
    }
    const double a = median(fromRecord);
    const double b = median(fromSorted);
    std::printf("Review window, %d met perfumes in the record and the catalogue, median of %d rounds, warm cache\n",
                kEntries, kRounds);
    std::printf("  opening it from the record (due order, sort, first paint)  %8.1f ms\n", a);
    std::printf("  opening it with the rows already in order (first paint)     %8.1f ms\n", b);
    std::printf("  the first opening after the catalogue is read (every name looked up) %8.1f ms\n",
                median(firstOpening));
    bench::printGoal("review window with 100,000 met perfumes", {"from the record", a}, {"rows already sorted", b},
                     1.3);
    return 0;
}
