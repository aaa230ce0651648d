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
//   new process; for scale, the same probe with the thread idle;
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
#include <QFile>
#include <QEventLoop>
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

// The calling thread's time on a processor and time spent ready but waiting
// for one (other processes had it), in ms.
struct ThreadTimes {
    double running = 0;
    double waiting = 0;
};
ThreadTimes threadTimes()
{
    ThreadTimes times;
    if (std::FILE *file = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long running = 0, waiting = 0;
        if (std::fscanf(file, "%llu %llu", &running, &waiting) == 2)
            times = {double(running) / 1e6, double(waiting) / 1e6};
        std::fclose(file);
    }
    return times;
}

void printGoal(const QString &figures, double figure, double against, double goal)
{
    const double ratio = figure / against;
    std::printf("%s = %.2f (goal \u2264 %g) %s\n", qPrintable(figures), ratio, goal,
                ratio <= goal ? "met" : "NOT met");
}

QString ms(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral(" ms");
}

// The longest gap between the ticks of a 2 ms timer while it runs: what a
// player feels as the program not answering. How much of that gap the GUI
// thread ran, and how long it waited for a processor that other processes
// had, tells a busy machine from work of our own.
class BlockProbe
{
public:
    BlockProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double wall = msSince(m_clock);
            const ThreadTimes now = threadTimes();
            if (wall > m_longest) {
                m_longest = wall;
                m_ofLongest = {now.running - m_atTick.running, now.waiting - m_atTick.waiting};
            }
            m_clock.restart();
            m_atTick = now;
        });
        m_clock.start();
        m_timer.start();
    }
    double longestMs() const { return m_longest; }
    ThreadTimes ofLongest() const { return m_ofLongest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    ThreadTimes m_atTick = threadTimes();
    double m_longest = 0;
    ThreadTimes m_ofLongest;
};

// A program with its browser open on a perfume folder.
struct Browser {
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

    struct PaintCounter : QObject {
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

    struct Times {
        double names;  // choice to the first paint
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

    void scrollThroughWholeList() const
    {
        waitForLayout();
        QScrollBar *bar = list->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            waitForScreen();
        }
        bar->setValue(bar->maximum());
        waitForScreen();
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it is measured
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir small, large;
    const QString smallDir = small.path() + QLatin1Char('/');
    const QString largeDir = large.path() + QLatin1Char('/');
    bench::writeCatalogue(smallDir + QStringLiteral("perfume"), 1000);
    std::printf("Database browser, \"ALL\"; writing 100,000 tiny pictures...\n");
    std::fflush(stdout);
    bench::writeCatalogue(largeDir + QStringLiteral("perfume"), 100000);

    // First, while the process is new, so that its peak memory is this
    // part's: the fill and a scroll through the whole list, with the probe.
    struct Blocked {
        double wall;
        ThreadTimes of;
        double duration;
    };
    const auto fillAndScroll = [](Browser &browser) {
        QElapsedTimer clock;
        clock.start();
        BlockProbe probe;
        browser.chooseAll();
        browser.scrollThroughWholeList();
        return Blocked{probe.longestMs(), probe.ofLongest(), msSince(clock)};
    };
    // The same probe with the GUI thread idle for as long: what the machine
    // itself lets a timer do.
    const auto idle = [](double duration) {
        BlockProbe probe;
        QEventLoop loop;
        QTimer::singleShot(int(duration), &loop, &QEventLoop::quit);
        loop.exec();
        return Blocked{probe.longestMs(), probe.ofLongest(), duration};
    };
    Blocked largeBlocked{}, smallBlocked{}, idleBlocked{};
    double peakMiB = 0;
    std::vector<double> iconLayout, listLayout;
    {
        Browser browser(largeDir);
        largeBlocked = fillAndScroll(browser);
        peakMiB = double(bench::peakMemoryKiB()) / 1024.0;
        for (int round = 0; round < kRounds; ++round)
            iconLayout.push_back(browser.layoutMs());
        browser.pdb->findChild<QToolButton *>(QStringLiteral("spdvslist"))->click();
        for (int round = 0; round < kRounds; ++round)
            listLayout.push_back(browser.layoutMs());
    }
    idleBlocked = idle(largeBlocked.duration);
    {
        Browser browser(smallDir);
        smallBlocked = fillAndScroll(browser);
    }
    printGoal(QStringLiteral("GUI thread's longest wall-clock gap, fill and scroll to the end: 100,000 %1 "
                             "(running %2, waiting for a processor %3), 1,000 %4 vs limit 50 ms")
                  .arg(ms(largeBlocked.wall), ms(largeBlocked.of.running), ms(largeBlocked.of.waiting),
                       ms(smallBlocked.wall)),
              std::max(largeBlocked.wall, smallBlocked.wall), 50, 1);
    std::printf("  for scale: the same probe, GUI thread idle for as long (%.1f s): %.2f ms (running %.2f ms, "
                "waiting for a processor %.2f ms)\n",
                idleBlocked.duration / 1e3, idleBlocked.wall, idleBlocked.of.running, idleBlocked.of.waiting);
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
        for (int round = 0; round < 6; ++round)
            browsers.push_back(std::make_unique<Browser>(largeDir));
        for (int round = 0; round < 3; ++round) {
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
