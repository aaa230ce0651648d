// Start-up time to the first paint, in one run of interleaved fresh
// processes: the program with a catalogue of 100,000 pictures, the program
// with an empty catalogue, and a plain Qt window of the same size and fonts
// with a line of text on it. Each start runs the program's own start-up
// (application, main window with its catalogue scan, the windows created at
// start) and ends as soon as the window is exposed. Goals: 100,000 at most
// 1.3x empty; empty at most 1.4x the plain window.

#include "BenchSupport.h"

#include "app/Unit1.h"
#include "platform/ErrorDisplay.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void exitWhenExposed(QWidget &window)
{
    const bool exposed = QTest::qWaitForWindowExposed(&window);
    std::fflush(nullptr);
    std::_Exit(exposed ? 0 : 1);
}

int runProgram(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);
    installErrorDisplay();
    setProgramFolder(QString::fromLocal8Bit(argv[2]));
    TMainForm MainForm;
    MainForm.createStartupWindows();
    MainForm.show();
    exitWhenExposed(MainForm);
}

// The main window's size and type with nothing of the program in it.
int runPlainWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Nirvelle"));
    window.setFont(uiFont(12));
    window.setFixedSize(TMainForm::kNarrowWidth - 6, TMainForm::kClientHeight + QMenuBar().sizeHint().height());
    QLabel text(QStringLiteral(">> この香水の名前はどれでしょう？"), &window);
    text.move(96, 90);
    window.show();
    exitWhenExposed(window);
}

// A fresh process to the first paint; no folder: the plain window.
double startMs(const QString &self, const QString &folder)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(self, folder.isEmpty() ? QStringList{QStringLiteral("--plain")}
                                       : QStringList{QStringLiteral("--program"), folder});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        std::fprintf(stderr, "start-up failed in %s\n", qPrintable(folder));
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it is measured
    if (argc == 3 && std::strcmp(argv[1], "--program") == 0)
        return runProgram(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--plain") == 0)
        return runPlainWindow(argc, argv);

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir empty, full;
    QDir().mkpath(empty.path() + QStringLiteral("/perfume"));
    bench::linkCatalogue(full.path() + QStringLiteral("/perfume"), 100000);
    for (const QTemporaryDir *dir : {&empty, &full}) { // portable: the catalogue beside the program
        QFile marker(dir->path() + QLatin1Char('/') + kPortableMarker);
        if (!marker.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(marker.fileName()));
    }

    startMs(self, full.path()); // warm the file-system and library caches
    startMs(self, QString());
    const int runs = 15;
    std::vector<double> plainMs, emptyMs, fullMs;
    for (int run = 0; run < runs; ++run) { // interleaved, so drift hits all alike
        plainMs.push_back(startMs(self, QString()));
        emptyMs.push_back(startMs(self, empty.path()));
        fullMs.push_back(startMs(self, full.path()));
    }
    std::printf("start-up to first paint, median of %d:\n", runs);
    std::printf("  plain Qt window, same size and fonts: %8.2f ms\n", bench::median(plainMs));
    std::printf("  program, empty catalogue:             %8.2f ms, ratio to plain %.2f (goal: at most 1.40)\n",
                bench::median(emptyMs), bench::median(emptyMs) / bench::median(plainMs));
    std::printf("  program, 100,000 pictures:            %8.2f ms, ratio to empty %.2f (goal: at most 1.30)\n",
                bench::median(fullMs), bench::median(fullMs) / bench::median(emptyMs));
    return 0;
}
