// Start-up time of the program with a catalogue of 10,000 pictures beside the
// same start with an empty catalogue. Each start is a fresh process that runs
// the program's own start-up (application, main window with its catalogue
// scan, settings dialog, database browser) and ends as soon as the main
// window is exposed. Goal: ratio at most 1.3.

#include "app/Unit1.h"
#include "platform/ErrorDisplay.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int runChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);
    installErrorDisplay();
    setProgramFolder(QString::fromLocal8Bit(argv[2]));
    TMainForm MainForm;
    MainForm.createStartupWindows();
    MainForm.show();
    const bool exposed = QTest::qWaitForWindowExposed(&MainForm);
    std::fflush(nullptr);
    std::_Exit(exposed ? 0 : 1);
}

void fillCatalogue(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bitmap, icon;
    QBuffer b(&bitmap), i(&icon);
    image.save(&b, "bmp");
    image.save(&i, "ico");
    for (int k = 0; k < count; ++k) {
        const bool isIcon = k % 2 == 0;
        QFile file(QStringLiteral("%1/Perfume %2.%3").arg(folder).arg(k).arg(isIcon ? "ico" : "bmp"));
        file.open(QIODevice::WriteOnly);
        file.write(isIcon ? icon : bitmap);
    }
}

double startMs(const QString &self, const QString &folder)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(self, {QStringLiteral("--child"), folder});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        std::fprintf(stderr, "start-up failed in %s\n", qPrintable(folder));
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir empty, full;
    QDir().mkpath(empty.path() + QStringLiteral("/perfume"));
    fillCatalogue(full.path() + QStringLiteral("/perfume"), 10000);
    for (const QTemporaryDir *dir : {&empty, &full}) { // portable: the catalogue beside the program
        QFile marker(dir->path() + QLatin1Char('/') + kPortableMarker);
        if (!marker.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(marker.fileName()));
    }

    startMs(self, full.path()); // warm the file-system and library caches
    const int runs = 15;
    std::vector<double> emptyMs, fullMs;
    for (int run = 0; run < runs; ++run) { // interleaved, so drift hits both alike
        emptyMs.push_back(startMs(self, empty.path()));
        fullMs.push_back(startMs(self, full.path()));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("start-up, empty catalogue:  %8.2f ms (median of %d)\n", median(emptyMs), runs);
    std::printf("start-up, 10,000 pictures:  %8.2f ms (median of %d)\n", median(fullMs), runs);
    std::printf("ratio 10,000 / empty:       %8.2f (goal: at most 1.30)\n",
                median(fullMs) / median(emptyMs));
    return 0;
}
