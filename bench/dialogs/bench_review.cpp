// Opening the review window on a 100,000-perfume learning record, against
// the floor of reading the record file and sorting it weakest first.
#include "BenchSupport.h"
#include "bench/support/LearningFixture.h"
#include "core/TextFile.h"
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

constexpr int kEntries = 100'000;
constexpr int kRounds = 7;

double readAndSortMs(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const learning::Record record = learning::Record::parse(readWholeFile(path));
    std::vector<const learning::Entry *> order;
    order.reserve(record.entries().size());
    for (const learning::Entry &entry : record.entries())
        order.push_back(&entry);
    learning::sortWeakestFirst(order);
    return timer.nsecsElapsed() / 1e6;
}

struct OpenTimes {
    double window; // the record in memory, as the program opens it
    double withRead; // the same after reading the file
};

// Each visible row's picture is read from the one sample file, as the
// program reads each perfume's own. The catalogue's names are indexed once
// a run, at the first opening, as the program does.
OpenTimes openMs(const QString &path, const QHash<QString, QString> &byName, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    const learning::Record record = learning::Record::parse(readWholeFile(path));
    const double read = timer.nsecsElapsed() / 1e6;
    TReview review(learning::reviewRows(record, byName),
                   [&folder](const QString &) { return loadPerfumePicture(folder, QStringLiteral("sample.bmp")); });
    review.show();
    auto *list = review.findChild<QTableView *>(QStringLiteral("lsReview"));
    list->viewport()->repaint();
    const double total = timer.nsecsElapsed() / 1e6;
    if (list->model()->rowCount() != kEntries)
        qFatal("listed %d", list->model()->rowCount());
    return {total - read, total};
}

} // namespace

int main(int argc, char *argv[])
{
    bench::prepareWindowedRun();
    QApplication app(argc, argv);
    QTemporaryDir dir(QStringLiteral("./bench-review-XXXXXX"));
    const QString path = dir.filePath(QString::fromLatin1(learning::kFileName));
    saveFileAtomically(path, bigLearningRecord(kEntries).serialize());
    QImage sample(32, 32, QImage::Format_RGB32);
    sample.fill(Qt::white);
    QPainter(&sample).fillRect(8, 6, 16, 24, QColor(200, 120, 160));
    sample.save(dir.filePath(QStringLiteral("sample.bmp")));
    QStringList catalogue;
    for (int i = 0; i < kEntries; ++i)
        catalogue.append(bigLearningName(i) + (i % 2 ? QStringLiteral(".bmp") : QStringLiteral(".ico")));

    QElapsedTimer indexing;
    indexing.start();
    const QHash<QString, QString> byName = learning::entriesByName(catalogue);
    const double indexMs = indexing.nsecsElapsed() / 1e6;

    readAndSortMs(path); // warm file cache for both
    openMs(path, byName, dir.path());
    std::vector<double> floor, window, withRead;
    for (int round = 0; round < kRounds; ++round) {
        floor.push_back(readAndSortMs(path));
        const OpenTimes t = openMs(path, byName, dir.path());
        window.push_back(t.window);
        withRead.push_back(t.withRead);
    }
    const double f = median(floor);
    std::printf("Review window, %d perfumes in the record and the catalogue, median of %d rounds, warm cache\n",
                kEntries, kRounds);
    std::printf("  floor: reading the file and sorting it   %8.1f ms\n", f);
    bench::printGoal("  opening the window (record in memory)", {"window", median(window)},
                     {"reading and sorting", f}, 1.5);
    std::printf("  reading the file, then opening it        %8.1f ms, ratio %.2f\n", median(withRead),
                median(withRead) / f);
    std::printf("  (once a run, at the first opening: indexing the catalogue's names %.1f ms)\n", indexMs);
    return 0;
}
