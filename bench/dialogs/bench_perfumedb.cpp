// The database browser's "ALL" on catalogues of 1,000 and 100,000 tiny
// pictures (each a file of its own), in one run; each goal is printed on one
// line, "figure vs what it is measured by = ratio (goal) met/NOT met":
// - choice to the first painted screen (names and empty cells), and to the
//   first screen with every picture on it, at 100,000 against 1,000
//   (goal: at most 2x); for scale, against decoding the pictures of that
//   screen with QImageReader alone, one after the other;
// - the longest wall-clock gap between the ticks of a 2 ms timer on the GUI
//   thread during the fill and a scroll through the whole list, screen by
//   screen, at both sizes (goal: at most 50 ms), the large one first, in a
//   new process; the same, each path on a line of its own, for relisting
//   while scrolled to the middle ("ア", then "ALL"), scrolling by jumps of
//   a hundred pages from the top to the end, and switching to the list view
//   and back while scrolled to the middle. The walk is made three times; a block of the program's own
//   comes back at the same step every time, while this virtual machine stalls
//   now and then by itself (a plain C loop sleeping 2 ms sees gaps of 40 ms
//   and more, with no steal time reported), so each step counts with its
//   shortest gap of the three. The longest gap of each walk as it was, and
//   the same probe with the thread idle, are printed for scale;
// - peak memory after that (goal: at most 150 MiB);
// - the first screen with the pictures dropped from the page cache against
//   the same with them cached (goal: at most 3x); for scale, reading those
//   files alone, as many at once as the browser does;
// - laying out every row of the list view at 100,000 (goal: 16 ms).
#include "BenchSupport.h"

#include "app/Unit1.h"
#include "dialogs/PerfumeItems.h"
#include "dialogs/frmDB.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using bench::median;
using bench::msSince;

constexpr int kRounds = 5;

void printGoal(const QString &figures, double figure, double against, double goal)
{
    const double ratio = figure / against;
    std::printf("%s = %.2f (goal \u2264 %g) %s\n", qPrintable(figures), ratio, goal, ratio <= goal ? "met" : "NOT met");
}

QString ms(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral(" ms");
}

// The gaps between the ticks of a 2 ms timer while it runs: what a player
// feels as the program not answering. The longest gap of each step (a choice,
// a page scrolled) is kept apart.
class BlockProbe
{
public:
    BlockProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double gap = msSince(m_clock);
            m_longest = std::max(m_longest, gap);
            m_stepLongest = std::max(m_stepLongest, gap);
            m_clock.restart();
        });
    }
    void start()
    {
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    // Ends a step of the given path of the walk.
    void endStep(int path = 0)
    {
        m_steps.push_back(m_stepLongest);
        m_paths.push_back(path);
        m_stepLongest = 0;
    }
    double longestMs() const { return m_longest; }
    const std::vector<double> &steps() const { return m_steps; }
    const std::vector<int> &paths() const { return m_paths; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
    double m_stepLongest = 0;
    std::vector<double> m_steps;
    std::vector<int> m_paths;
};

// The longest of the steps of a path (every path when -1), each taken with
// its shortest gap over the walks.
double longestRecurringGap(const std::vector<BlockProbe> &walks, int path = -1)
{
    std::size_t steps = walks.front().steps().size();
    for (const BlockProbe &walk : walks)
        steps = std::min(steps, walk.steps().size());
    double longest = 0;
    for (std::size_t step = 0; step < steps; ++step) {
        if (path >= 0 && walks.front().paths()[step] != path)
            continue;
        double shortest = walks.front().steps()[step];
        for (const BlockProbe &walk : walks)
            shortest = std::min(shortest, walk.steps()[step]);
        longest = std::max(longest, shortest);
    }
    return longest;
}

// A program with its browser open on a perfume folder.
struct Browser
{
    std::unique_ptr<TMainForm> form;
    TPDB *pdb;
    QListView *list;
    TPerfumeItems *items;
    int paints = 0;

    explicit Browser(const QString &appDir)
    {
        bench::usePortableFolder(appDir);
        form = std::make_unique<TMainForm>();
        form->startUp();
        form->PerfumeList(); // the catalogue scanned before anything is timed
        form->awaitCatalogue(); // the scan is not what is measured
        pdb = &form->databaseBrowser();
        list = pdb->findChild<QListView *>(QStringLiteral("lsDB"));
        items = pdb->findChild<TPerfumeItems *>(QStringLiteral("imlDB"));
        pdb->show();
        if (!QTest::qWaitForWindowExposed(pdb))
            qFatal("the browser is not shown");
        QObject::connect(items, &QAbstractItemModel::modelReset, [this] { paints = 0; });
        list->viewport()->installEventFilter(new PaintCounter(&paints, list));
        pdb->findChild<QComboBox *>(QStringLiteral("cmbSearch"))->setCurrentText(QStringLiteral("ALL"));
    }

    struct PaintCounter : QObject
    {
        PaintCounter(int *count, QObject *parent) : QObject(parent), m_count(count) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*m_count;
            return false;
        }
        int *m_count;
    };

    QList<int> rowsOnScreen() const
    {
        QList<int> rows;
        const QRect screen = list->viewport()->rect();
        const QModelIndex first = list->indexAt(QPoint(1, 1));
        for (int row = first.isValid() ? first.row() : 0; row < items->rowCount(); ++row) {
            const QRect cell = list->visualRect(items->index(row));
            if (cell.intersects(screen))
                rows.append(row);
            else if (cell.top() > screen.bottom() || cell.left() > screen.right())
                break;
        }
        return rows;
    }

    bool screenReady() const
    {
        const QList<int> rows = rowsOnScreen();
        return std::all_of(rows.begin(), rows.end(), [this](int row) { return items->pictureReady(row); });
    }

    void waitForScreen() const
    {
        while (!screenReady())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(); // the paint of the last pictures
    }

    struct Times
    {
        double names; // choice to the first paint
        double screen; // choice to the first screen with its pictures
    };

    Times chooseAll()
    {
        QElapsedTimer clock;
        clock.start();
        pdb->cmbSearchChange();
        while (paints == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double names = msSince(clock);
        waitForScreen();
        return {names, msSince(clock)};
    }

    // Decoding the pictures of the screen shown, and nothing else.
    double floorMs() const
    {
        const QString folder = form->AppDir() + QStringLiteral("perfume/");
        QElapsedTimer clock;
        clock.start();
        int decoded = 0;
        for (int row : rowsOnScreen()) {
            QImageReader reader(folder + form->PerfumeList().at(row));
            decoded += reader.read().isNull() ? 0 : 1;
        }
        if (decoded == 0)
            qFatal("the floor decoded nothing");
        return msSince(clock);
    }

    // Reading the files of the screen shown, as many at once as the browser
    // reads: what the disk alone takes for them.
    double readMs() const
    {
        const QString folder = form->AppDir() + QStringLiteral("perfume/");
        QStringList files;
        for (int row : rowsOnScreen())
            files.append(folder + form->PerfumeList().at(row));
        QThreadPool readers;
        readers.setMaxThreadCount(8);
        QElapsedTimer clock;
        clock.start();
        QtConcurrent::blockingMap(&readers, files, [](const QString &name) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly) || file.readAll().isEmpty())
                qFatal("cannot read %s", qPrintable(name));
        });
        return msSince(clock);
    }

    // Until every row has its place: a large list is laid out in batches.
    void waitForLayout() const
    {
        const QModelIndex last = items->index(items->rowCount() - 1);
        while (!list->visualRect(last).isValid())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    void scrollThroughWholeList(BlockProbe &probe) const
    {
        waitForLayout();
        probe.endStep();
        QScrollBar *bar = list->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            waitForScreen();
            probe.endStep();
        }
        bar->setValue(bar->maximum());
        waitForScreen();
        probe.endStep();
    }

    void scrollToMiddle(BlockProbe &probe, int path) const
    {
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        waitForScreen();
        probe.endStep(path);
    }

    void choose(const QString &text) const
    {
        pdb->findChild<QComboBox *>(QStringLiteral("cmbSearch"))->setCurrentText(text);
        pdb->cmbSearchChange();
    }

    // "ア" (none of the bench's names), then "ALL" again, from the middle.
    void relistWhileScrolled(BlockProbe &probe, int path) const
    {
        scrollToMiddle(probe, path);
        choose(QStringLiteral("ア"));
        waitForScreen();
        probe.endStep(path);
        choose(QStringLiteral("ALL"));
        waitForScreen();
        probe.endStep(path);
        waitForLayout();
        probe.endStep(path);
    }

    // From the top to the end by a hundred pages at a time.
    void jumpThroughList(BlockProbe &probe, int path) const
    {
        waitForLayout();
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(0);
        waitForScreen();
        probe.endStep(path);
        for (int value = 0; value <= bar->maximum(); value += 100 * bar->pageStep()) {
            bar->setValue(value);
            waitForScreen();
            probe.endStep(path);
        }
        bar->setValue(bar->maximum());
        waitForScreen();
        probe.endStep(path);
    }

    // To the list view and back to the icon view, from the middle.
    void switchViewsWhileScrolled(BlockProbe &probe, int path) const
    {
        waitForLayout();
        scrollToMiddle(probe, path);
        for (const char *button : {"spdvslist", "spdvsicon"}) {
            pdb->findChild<QToolButton *>(QLatin1String(button))->click();
            waitForScreen();
            probe.endStep(path);
        }
    }

    double layoutMs() const
    {
        QElapsedTimer clock;
        clock.start();
        list->doItemsLayout();
        waitForLayout();
        return msSince(clock);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    bench::prepareWindowedRun();
    QApplication app(argc, argv);

    QTemporaryDir small, large;
    const QString smallDir = small.path() + QLatin1Char('/');
    const QString largeDir = large.path() + QLatin1Char('/');
    bench::writeCatalogue(smallDir + QStringLiteral("perfume"), 1000);
    std::printf("Database browser, \"ALL\"; writing 100,000 tiny pictures...\n");
    std::fflush(stdout);
    bench::writeCatalogue(largeDir + QStringLiteral("perfume"), 100000);

    // First, while the process is new, so that its peak memory is the first
    // walk's: the fill and a scroll through the whole list, with the probe.
    constexpr int kWalks = 3;
    enum Path { FillAndScroll, Relist, Jumps, ViewSwitch, PathCount };
    const auto walk = [](Browser &browser, BlockProbe &probe) {
        probe.start();
        browser.chooseAll();
        probe.endStep(FillAndScroll);
        browser.scrollThroughWholeList(probe);
        browser.relistWhileScrolled(probe, Relist);
        browser.jumpThroughList(probe, Jumps);
        browser.switchViewsWhileScrolled(probe, ViewSwitch);
        probe.stop();
    };
    std::vector<BlockProbe> largeWalks(kWalks), smallWalks(kWalks);
    QElapsedTimer largeClock;
    largeClock.start();
    double peakMiB = 0;
    std::vector<double> iconLayout, listLayout;
    {
        Browser browser(largeDir);
        walk(browser, largeWalks[0]);
        peakMiB = double(bench::peakMemoryKiB()) / 1024.0;
        for (int round = 0; round < kRounds; ++round)
            iconLayout.push_back(browser.layoutMs());
        browser.pdb->findChild<QToolButton *>(QStringLiteral("spdvslist"))->click();
        for (int round = 0; round < kRounds; ++round)
            listLayout.push_back(browser.layoutMs());
    }
    for (int round = 1; round < kWalks; ++round) {
        Browser browser(largeDir);
        walk(browser, largeWalks[round]);
    }
    const double largeDuration = msSince(largeClock);
    for (BlockProbe &probe : smallWalks) {
        Browser browser(smallDir);
        walk(browser, probe);
    }
    // The same probe with the GUI thread idle for as long as one walk: what
    // the machine itself lets a timer do.
    double idleLongest = 0;
    {
        BlockProbe probe;
        probe.start();
        QEventLoop loop;
        QTimer::singleShot(int(largeDuration / kWalks), &loop, &QEventLoop::quit);
        loop.exec();
        idleLongest = probe.longestMs();
    }
    const auto eachWalk = [](const std::vector<BlockProbe> &walks) {
        QStringList longest;
        for (const BlockProbe &walk : walks)
            longest.append(QString::number(walk.longestMs(), 'f', 1));
        return longest.join(QStringLiteral(" / "));
    };
    const char *pathNames[PathCount] = {"the fill and scroll to the end", "relisting (\"ア\", \"ALL\") while scrolled",
                                        "jumps of 100 pages", "switching views while scrolled"};
    for (int path = 0; path < PathCount; ++path) {
        const double largeGap = longestRecurringGap(largeWalks, path), smallGap = longestRecurringGap(smallWalks, path);
        printGoal(QStringLiteral("GUI thread's longest gap at one step of %1, recurring in %2 walks: 100,000 %3, "
                                 "1,000 %4 vs limit 50 ms")
                      .arg(QString::fromUtf8(pathNames[path]))
                      .arg(kWalks)
                      .arg(ms(largeGap), ms(smallGap)),
                  std::max(largeGap, smallGap), 50, 1);
    }
    std::printf("  for scale: the longest gap of each walk as it was: 100,000 %s ms, 1,000 %s ms; the same probe "
                "with the GUI thread idle for %.1f s: %.2f ms\n",
                qPrintable(eachWalk(largeWalks)), qPrintable(eachWalk(smallWalks)), largeDuration / kWalks / 1e3,
                idleLongest);
    printGoal(QStringLiteral("peak memory (VmHWM) after \"ALL\" and a full scroll at 100,000: %1 MiB vs limit 150 MiB")
                  .arg(peakMiB, 0, 'f', 1),
              peakMiB, 150, 1);
    printGoal(QStringLiteral("list-view layout of every row at 100,000: %1 (icon view %2) vs limit 16 ms")
                  .arg(ms(median(listLayout)), ms(median(iconLayout))),
              median(listLayout), 16, 1);

    // Interleaved rounds, each on a browser of its own (an empty picture
    // cache), all made before the first is timed; round 0 only warms up.
    std::vector<double> smallNames, smallScreen, largeNames, largeScreen, floor;
    {
        std::vector<std::unique_ptr<Browser>> smallBrowsers, largeBrowsers;
        for (int round = 0; round <= kRounds; ++round) {
            smallBrowsers.push_back(std::make_unique<Browser>(smallDir));
            largeBrowsers.push_back(std::make_unique<Browser>(largeDir));
        }
        for (int round = 0; round <= kRounds; ++round) {
            const Browser::Times s = smallBrowsers[round]->chooseAll();
            const Browser::Times l = largeBrowsers[round]->chooseAll();
            const double f = largeBrowsers[round]->floorMs();
            if (round == 0)
                continue;
            smallNames.push_back(s.names);
            smallScreen.push_back(s.screen);
            largeNames.push_back(l.names);
            largeScreen.push_back(l.screen);
            floor.push_back(f);
        }
    }
    printGoal(QStringLiteral("\"ALL\", choice to first paint (names, empty cells): 100,000 %1 vs 1,000 %2")
                  .arg(ms(median(largeNames)), ms(median(smallNames))),
              median(largeNames), median(smallNames), 2);
    printGoal(QStringLiteral("\"ALL\", choice to first full screen (its pictures drawn): 100,000 %1 vs 1,000 %2")
                  .arg(ms(median(largeScreen)), ms(median(smallScreen))),
              median(largeScreen), median(smallScreen), 2);
    std::printf("  for scale: decoding that screen's pictures alone, one thread: %.2f ms (median of %d)\n",
                median(floor), kRounds);

    // Cold against warm, interleaved.
    std::vector<double> cold, warm, coldRead;
    QString how;
    {
        std::vector<std::unique_ptr<Browser>> browsers;
        for (int round = 0; round < 2 * kRounds; ++round)
            browsers.push_back(std::make_unique<Browser>(largeDir));
        for (int round = 0; round < kRounds; ++round) {
            warm.push_back(browsers[2 * round]->chooseAll().screen);
            how = bench::dropFromPageCache(largeDir + QStringLiteral("perfume"));
            cold.push_back(browsers[2 * round + 1]->chooseAll().screen);
            bench::dropFromPageCache(largeDir + QStringLiteral("perfume"));
            coldRead.push_back(browsers[2 * round + 1]->readMs());
        }
    }
    printGoal(QStringLiteral("first full screen at 100,000, pictures not in the page cache: %1 vs cached %2 (%3)")
                  .arg(ms(median(cold)), ms(median(warm)), how),
              median(cold), median(warm), 3);
    std::printf("  for scale: reading that screen's files alone after the same drop, 8 at once: %.2f ms\n",
                median(coldRead));
    setProgramFolder({});
    return 0;
}
