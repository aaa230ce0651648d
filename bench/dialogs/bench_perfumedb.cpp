// Fills the database browser with "ALL" on generated catalogues and sets the
// time against the floor: decoding the same files with QImageReader alone.
#include "app/Unit1.h"
#include "dialogs/frmDB.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;

// Half icons, half bitmaps, 32 x 32, each a little different.
void writeCatalogue(const QString &perfumeFolder, int count)
{
    QDir().mkpath(perfumeFolder);
    for (int i = 0; i < count; ++i) {
        const bool icon = i % 2 == 0;
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(icon ? Qt::transparent : Qt::white);
        QPainter painter(&image);
        painter.setBrush(QColor::fromHsv(i * 37 % 360, 200, 230));
        painter.drawRoundedRect(8, 6, 16, 24, 3, 3);
        painter.end();
        const QString name = QStringLiteral("Perfume %1.%2").arg(i).arg(icon ? "ico" : "bmp");
        QFile file(perfumeFolder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, icon ? "ico" : "bmp"))
            qFatal("cannot write %s", qPrintable(name));
    }
}

double decodeFloorMs(const QString &perfumeFolder, const QStringList &entries)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype decoded = 0;
    for (const QString &entry : entries) {
        QImageReader reader(perfumeFolder + QLatin1Char('/') + entry);
        decoded += reader.read().isNull() ? 0 : 1;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (decoded != entries.size())
        qFatal("floor decoded %lld of %lld", qlonglong(decoded), qlonglong(entries.size()));
    return ms;
}

struct BrowserTimes {
    double fill;   // SetPerfumeDB alone
    double shown;  // SetPerfumeDB, the list's layout and one drawing
};

BrowserTimes browserMs(TMainForm &form)
{
    QElapsedTimer timer;
    timer.start();
    form.SetPerfumeDB(QStringLiteral("ALL"));
    const double fill = timer.nsecsElapsed() / 1e6;
    TPDB &pdb = *form.findChild<TPDB *>(QStringLiteral("PDB"));
    pdb.lsDB->doItemsLayout();
    pdb.lsDB->viewport()->repaint();
    const double shown = timer.nsecsElapsed() / 1e6;
    if (pdb.Items->rowCount() != form.PerfumeList().size())
        qFatal("listed %d of %lld", pdb.Items->rowCount(), qlonglong(form.PerfumeList().size()));
    return {fill, shown};
}

double layoutMs(QListView *list)
{
    QElapsedTimer timer;
    timer.start();
    list->doItemsLayout();
    list->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long peakMemoryKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void run(int count)
{
    QTemporaryDir dir;
    const QString perfumeFolder = dir.path() + QStringLiteral("/perfume");
    writeCatalogue(perfumeFolder, count);
    setProgramFolder(dir.path() + QLatin1Char('/'));

    TMainForm form;
    form.createStartupWindows();
    TPDB &pdb = *form.findChild<TPDB *>(QStringLiteral("PDB"));
    pdb.cmbSearch->setCurrentText(QStringLiteral("ALL"));
    pdb.show();

    // One round each first, so both read from a warm file cache.
    decodeFloorMs(perfumeFolder, form.PerfumeList());
    browserMs(form);

    std::vector<double> floor, fill, shown, listLayout;
    for (int round = 0; round < kRounds; ++round) {
        floor.push_back(decodeFloorMs(perfumeFolder, form.PerfumeList()));
        const BrowserTimes t = browserMs(form);
        fill.push_back(t.fill);
        shown.push_back(t.shown);
    }
    pdb.spdvslist->click();
    for (int round = 0; round < kRounds; ++round)
        listLayout.push_back(layoutMs(pdb.lsDB));

    const double f = median(floor);
    std::printf("%6d pictures: floor %8.1f ms | SetPerfumeDB %8.1f ms, ratio %.2f | "
                "with layout and drawing %8.1f ms, ratio %.2f | list view layout %6.1f ms\n",
                count, f, median(fill), median(fill) / f, median(shown), median(shown) / f,
                median(listLayout));
    setProgramFolder({});
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("Database browser, \"ALL\", median of %d rounds (goal: ratio at most 1.5 at 10000)\n",
                kRounds);
    run(1000);
    run(10000);
    std::printf("peak memory (VmHWM): %ld KiB\n", peakMemoryKiB());
    return 0;
}
