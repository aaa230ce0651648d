// The database browser's "ALL" on catalogues of 1,000 and 100,000 tiny
// pictures (each a file of its own), in one run:
// - choice to the first painted screen (names and empty cells), and to the
//   first screen with every picture on it, at 100,000 against 1,000
//   (goal: at most 2x), and against the floor: decoding the pictures of
//   that screen with QImageReader alone, one after the other;
// - the longest time the GUI thread is blocked (a 2 ms timer probe) during
//   the fill and a scroll through the whole list, screen by screen, at
//   100,000 (goal: at most 50 ms), measured first, in a new process;
// - peak memory after that (goal: at most 150 MiB);
// - the first screen with the pictures dropped from the page cache against
//   the same with them cached (goal: at most 3x);
// - laying out the list view and the icon view at 100,000 (goal: 16 ms).
#include "BenchSupport.h"

#include "app/Unit1.h"
#include "dialogs/PerfumeItems.h"
#include "dialogs/frmDB.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImageReader>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <time.h>

namespace {

using bench::median;
using bench::msSince;

constexpr int kRounds = 5;

double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The longest gap between the ticks of a 2 ms timer while it runs: in wall
// time, and in the GUI thread's own processor time, which leaves out the
// time other processes on a busy machine took the processor away.
class BlockProbe
{
public:
    BlockProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestWall = std::max(m_longestWall, msSince(m_clock));
            m_longestCpu = std::max(m_longestCpu, threadCpuMs() - m_cpuAtTick);
            m_clock.restart();
            m_cpuAtTick = threadCpuMs();
        });
        m_clock.start();
        m_timer.start();
    }
    double longestWallMs() const { return m_longestWall; }
    double longestCpuMs() const { return m_longestCpu; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_cpuAtTick = threadCpuMs();
    double m_longestWall = 0;
    double m_longestCpu = 0;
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

    void scrollThroughWholeList() const
    {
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
    {
        Browser browser(largeDir);
        BlockProbe probe;
        browser.chooseAll();
        browser.scrollThroughWholeList();
        std::printf("GUI thread blocked during the fill and a scroll through all 100,000: longest gap %.2f ms "
                    "in wall time, %.2f ms in its own processor time (goal: at most 50)\n",
                    probe.longestWallMs(), probe.longestCpuMs());
        std::printf("peak memory (VmHWM) after that: %.1f MiB (goal: at most 150)\n",
                    double(bench::peakMemoryKiB()) / 1024.0);

        std::vector<double> iconLayout, listLayout;
        for (int round = 0; round < kRounds; ++round)
            iconLayout.push_back(browser.layoutMs());
        browser.pdb->findChild<QToolButton *>(QStringLiteral("spdvslist"))->click();
        for (int round = 0; round < kRounds; ++round)
            listLayout.push_back(browser.layoutMs());
        std::printf("layout at 100,000: list view %6.2f ms (goal: at most 16) | icon view %6.2f ms\n",
                    median(listLayout), median(iconLayout));
    }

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
    std::printf("choice to first paint:         1,000 %7.2f ms | 100,000 %7.2f ms | ratio %.2f\n",
                median(smallNames), median(largeNames), median(largeNames) / median(smallNames));
    std::printf("choice to first full screen:   1,000 %7.2f ms | 100,000 %7.2f ms | ratio %.2f (goal: at most 2)\n",
                median(smallScreen), median(largeScreen), median(largeScreen) / median(smallScreen));
    std::printf("  against decoding that screen's pictures alone: %7.2f ms, ratio %.2f (median of %d)\n",
                median(floor), median(largeScreen) / median(floor), kRounds);

    // Cold against warm, interleaved.
    std::vector<double> cold, warm;
    QString how;
    {
        std::vector<std::unique_ptr<Browser>> browsers;
        for (int round = 0; round < 6; ++round)
            browsers.push_back(std::make_unique<Browser>(largeDir));
        for (int round = 0; round < 3; ++round) {
            warm.push_back(browsers[2 * round]->chooseAll().screen);
            how = bench::dropFromPageCache(largeDir + QStringLiteral("perfume"));
            cold.push_back(browsers[2 * round + 1]->chooseAll().screen);
        }
    }
    std::printf("first full screen at 100,000, pictures not cached %7.2f ms | cached %7.2f ms | ratio %.2f "
                "(goal: at most 3; %s)\n",
                median(cold), median(warm), median(cold) / median(warm), qPrintable(how));
    setProgramFolder({});
    return 0;
}
