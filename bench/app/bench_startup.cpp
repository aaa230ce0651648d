// Start-up time to the first paint, in one run of interleaved fresh
// processes: the program with a catalogue of 100,000 pictures, the program
// with an empty catalogue, and a plain Qt window of the same size and fonts
// with a line of text on it. Each start runs the program's own start-up
// (application, main window, settings) and counts as painted once the window
// is exposed and its own content — client area, the two pictures, menu bar
// and status bar; the plain window's text — has been painted and flushed.
// The catalogue scan runs on a worker meanwhile: the program then reports
// how long after the first paint the catalogue was in (the count menu
// ready). Goals: 100,000 at most 1.3x empty; empty at most 1.4x the plain
// window. The scan itself is also compared with merely reading the folder.

#include "BenchSupport.h"

#include "app/Unit1.h"
#include "core/Catalogue.h"
#include "platform/ErrorDisplay.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace {

// Calls `painted` once every watched widget has had its paint event; queued,
// so the backing store has been flushed to the window by then.
class FirstPaint : public QObject
{
public:
    FirstPaint(const QList<QWidget *> &widgets, std::function<void()> painted)
        : m_waiting(widgets),
          m_painted(std::move(painted))
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_waiting.removeOne(static_cast<QWidget *>(watched))
            && m_waiting.isEmpty())
            QMetaObject::invokeMethod(this, m_painted, Qt::QueuedConnection);
        return false;
    }

private:
    QList<QWidget *> m_waiting;
    std::function<void()> m_painted;
};

// The child's first line: the window is painted.
void sayPainted()
{
    const char line[] = "painted\n";
    if (::write(STDOUT_FILENO, line, sizeof line - 1) != ssize_t(sizeof line - 1))
        std::_Exit(1);
}

int runProgram(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);
    installErrorDisplay();
    setProgramFolder(QString::fromLocal8Bit(argv[2]));
    TMainForm MainForm;
    MainForm.startUp();
    // After the first paint: how much later the catalogue is in.
    QElapsedTimer sincePaint;
    const auto catalogueIn = [&] {
        std::printf("%.3f %lld\n", bench::msSince(sincePaint), qlonglong(MainForm.PerfumeList().size()));
        std::fflush(nullptr);
        std::_Exit(0);
    };
    FirstPaint firstPaint({MainForm.centralWidget(), MainForm.findChild<QWidget *>(QStringLiteral("imgNew")),
                           MainForm.findChild<QWidget *>(QStringLiteral("imgDB")), MainForm.menuBar(),
                           MainForm.statusBar()},
                          [&] {
                              sayPainted();
                              sincePaint.start();
                              if (MainForm.catalogueReady())
                                  catalogueIn();
                              QObject::connect(&MainForm, &TMainForm::catalogueChanged, catalogueIn);
                          });
    MainForm.show();
    return app.exec();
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
    FirstPaint firstPaint({&window, &text}, [] {
        sayPainted();
        std::_Exit(0);
    });
    window.show();
    return app.exec();
}

struct Start
{
    double paintMs = 0; // process start to first paint
    double catalogueAfterMs = 0; // first paint to the catalogue in (program only)
    qlonglong catalogueSize = 0;
};

// A fresh process to the first paint; no folder: the plain window.
Start start(const QString &self, const QString &folder, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    child.start(self,
                folder.isEmpty() ? QStringList{QStringLiteral("--plain")}
                                 : QStringList{QStringLiteral("--program"), folder});
    Start result;
    while (!child.canReadLine() && child.waitForReadyRead(60000)) {}
    result.paintMs = bench::msSince(clock);
    // A start that fails would make any ratio meaningless.
    if (child.readLine() != "painted\n")
        qFatal("no first paint in %s", qPrintable(folder));
    if ((child.state() != QProcess::NotRunning && !child.waitForFinished(60000))
        || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("start-up failed in %s", qPrintable(folder));
    const QList<QByteArray> fields = child.readLine().trimmed().split(' ');
    if (fields.size() == 2) {
        result.catalogueAfterMs = fields[0].toDouble();
        result.catalogueSize = fields[1].toLongLong();
    }
    return result;
}

// The names of a folder as the system lists them, nothing more: the floor
// of any scan of it.
qsizetype readFolder(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    qsizetype entries = 0;
    while (dir && ::readdir(dir))
        ++entries;
    if (dir)
        ::closedir(dir);
    return entries;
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
    QTemporaryDir empty, full, runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()); // quiet, as on a desktop
    QDir().mkpath(empty.path() + QStringLiteral("/perfume"));
    const QString fullCatalogue = full.path() + QStringLiteral("/perfume");
    bench::linkCatalogue(fullCatalogue, 100000);
    for (const QTemporaryDir *dir : {&empty, &full}) { // portable: the catalogue beside the program
        QFile marker(dir->path() + QLatin1Char('/') + kPortableMarker);
        if (!marker.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(marker.fileName()));
    }

    // The scan in this process, warm cache, against reading the folder alone.
    std::vector<double> scanMs, readMs;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer clock;
        clock.start();
        if (readFolder(fullCatalogue) != 100002)
            qFatal("the folder does not list 100,000 pictures");
        readMs.push_back(bench::msSince(clock));
        clock.restart();
        if (catalogue::scan(fullCatalogue).size() != 100000)
            qFatal("the scan does not find 100,000 pictures");
        scanMs.push_back(bench::msSince(clock));
    }

    start(self, full.path(), environment); // warm the file-system and library caches
    start(self, QString(), environment);
    const int runs = 15;
    std::vector<double> plainMs, emptyMs, fullMs, fullCatalogueMs, fullTotalMs;
    for (int run = 0; run < runs; ++run) { // interleaved, so drift hits all alike
        plainMs.push_back(start(self, QString(), environment).paintMs);
        emptyMs.push_back(start(self, empty.path(), environment).paintMs);
        const Start program = start(self, full.path(), environment);
        if (program.catalogueSize != 100000)
            qFatal("the program found %lld pictures, not 100,000", program.catalogueSize);
        fullMs.push_back(program.paintMs);
        fullCatalogueMs.push_back(program.catalogueAfterMs);
        fullTotalMs.push_back(program.paintMs + program.catalogueAfterMs);
    }
    std::printf("start-up to first paint, fresh processes, warm caches, median of %d:\n", runs);
    bench::printGoal("  empty catalogue", {"", bench::median(emptyMs)}, {"plain Qt window", bench::median(plainMs)},
                     1.4);
    bench::printGoal("  100,000 pictures", {"", bench::median(fullMs)}, {"empty catalogue", bench::median(emptyMs)},
                     1.3);
    std::printf("  100,000 pictures: count menu ready %.2f ms after the first paint (%.2f ms after the start; "
                "no goal)\n",
                bench::median(fullCatalogueMs), bench::median(fullTotalMs));
    std::printf("  catalogue scan of 100,000 in one process: %.2f ms vs reading the folder alone %.2f ms = %.2f "
                "(no goal)\n",
                bench::median(scanMs), bench::median(readMs), bench::median(scanMs) / bench::median(readMs));
    return 0;
}
