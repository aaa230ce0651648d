// take_screenshots FOLDER CATALOGUE
// Takes the README's screenshots from a real X display (run it under
// xvfb-run): the main window in a game, the database browser and the
// ranking dialog, as PNGs in FOLDER. The program runs on a temporary
// portable folder holding CATALOGUE and a small score log, so nothing of the
// player's is touched. QT_SCALE_FACTOR=2 gives the high-density versions.

#include "app/Unit1.h"
#include "core/LearningRecord.h"
#include "core/ScoreLog.h"
#include "dialogs/PerfumeItems.h"
#include "dialogs/frmDB.h"
#include "dialogs/frmRanking.h"
#include "dialogs/frmStats.h"
#include "platform/ErrorDisplay.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>

namespace {

// Reports the error on stderr and ends the run with status 1; every failure in this program goes
// through here, including a message box coming up.
[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "take_screenshots: %s\n", qPrintable(text));
    std::exit(1);
}

// Shows the window and waits until the display has drawn it.
void showAndSettle(QWidget &window)
{
    window.show();
    window.raise();
    QElapsedTimer clock;
    clock.start();
    // Each pass lets events run for up to 50 ms, until the window has a native handle that the
    // display reports as exposed; after 10 seconds the run fails, naming the window by its object
    // name.
    while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
        if (clock.elapsed() > 10000)
            fail(QStringLiteral("%1 was never shown").arg(window.objectName()));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The forced repaint and a last round of events let the contents be drawn before the caller
    // grabs the screen.
    window.repaint();
    QCoreApplication::processEvents();
}

// Waits until the browser's pictures on screen are decoded.
void showPictures(TPDB &browser)
{
    showAndSettle(browser);
    const auto *items = browser.findChild<TPerfumeItems *>(QStringLiteral("imlDB"));
    const auto *list = browser.findChild<QListView *>(QStringLiteral("lsDB"));
    // Only rows whose visual rectangle meets the list's viewport are checked, so pictures scrolled
    // out of sight need not be ready.
    const auto allShown = [&] {
        for (int row = 0; row < items->rowCount(); ++row)
            if (list->viewport()->rect().intersects(list->visualRect(items->index(row))) && !items->pictureReady(row))
                return false;
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    while (!allShown()) {
        if (clock.elapsed() > 10000)
            fail(QStringLiteral("the browser's pictures never came"));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// What the X server shows in the window's place, decorations included when a
// window manager draws them.
void grab(QWidget &window, const QString &path)
{
    showAndSettle(window);
    // Window id 0 grabs from the whole screen at the frame geometry, which is why a window
    // manager's decorations appear.
    const QPixmap shot = window.screen()->grabWindow(0, window.frameGeometry().x(), window.frameGeometry().y(),
                                                     window.frameGeometry().width(), window.frameGeometry().height());
    // A null pixmap and a failed save both end the run.
    if (shot.isNull() || !shot.save(path, "PNG"))
        fail(QStringLiteral("cannot write %1").arg(path));
    std::printf("%s (%dx%d)\n", qPrintable(path), shot.width(), shot.height());
}

void writeScoreLog(const QString &path)
{
    // Four games, three of ten questions and one of twenty, with every field given as text.
    const ScoreLogEntry entries[] = {
        {QStringLiteral("10"), QStringLiteral("18420"), QStringLiteral("00:41`20"), QStringLiteral("10"),
         QStringLiteral("10")},
        {QStringLiteral("10"), QStringLiteral("12950"), QStringLiteral("00:52`08"), QStringLiteral("8"),
         QStringLiteral("5")},
        {QStringLiteral("10"), QStringLiteral("9310"), QStringLiteral("01:03`45"), QStringLiteral("7"),
         QStringLiteral("3")},
        {QStringLiteral("20"), QStringLiteral("30120"), QStringLiteral("01:38`02"), QStringLiteral("18"),
         QStringLiteral("12")},
    };
    // Appended one by one, so the log holds them in this order.
    for (const ScoreLogEntry &entry : entries)
        appendScoreLogEntry(path, entry);
}

// Sixty perfumes of the catalogue met, their reviews spread over the coming weeks.
void writeLearningRecord(const QString &path, const QString &catalogue)
{
    // Sorted by name, so the same catalogue always gives the same perfumes.
    const QStringList files = QDir(catalogue).entryList(QDir::Files, QDir::Name);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QByteArray text = learning::headerLine() + '\n';
    for (int i = 0; i < files.size() && i < 60; ++i) {
        learning::Entry entry;
        // completeBaseName drops only the last suffix, so "a.b.png" gives "a.b".
        entry.name = QFileInfo(files.at(i)).completeBaseName();
        // asked cycles through 2 to 6, and right is asked minus 0 to 2, never below zero: i=5
        // gives asked 2, right 0.
        entry.asked = 2 + i % 5;
        entry.right = entry.asked - i % 3;
        fsrs::Card &card = entry.card;
        // Every seventh entry relearns (i=0 included), other multiples of five are learning, the
        // rest are in review.
        card.state = i % 7 == 0 ? fsrs::State::Relearning : i % 5 == 0 ? fsrs::State::Learning : fsrs::State::Review;
        // Stability runs from 1 to 40 and difficulty from 2 to 8.
        card.stability = 1 + (i * 13) % 40;
        card.difficulty = 2 + i % 7;
        // Due offsets run from -2 to 26 days: i=0 was due two days ago, i=1 is due in 15 days.
        card.due = now + qint64((i * 17) % 29 - 2) * 86400;
        // The last review lies 0.6 of the stability in days back: i=1 has stability 14, so 8.4
        // days ago.
        card.lastReview = now - qint64(card.stability * 86400 * 0.6);
        card.reps = entry.asked;
        text += learning::renderLine(entry) + '\n';
    }
    QFile file(path);
    // A short write fails the same as a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nirvelle"));
    QApplication::setApplicationDisplayName(kApplicationTitle);
    QApplication::setWindowIcon(programIcon());
    installErrorDisplay();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        fail(QStringLiteral("usage: take_screenshots FOLDER CATALOGUE"));
    // The slash lets file names be appended directly.
    const QString out = args.at(1) + QLatin1Char('/');
    QDir().mkpath(out);
    // Nothing may wait for an answer here.
    setMessageBoxHandler([](const MessageRequest &request) -> MsgResult {
        // fail never returns, so the handler never gives a result.
        fail(QStringLiteral("a message came up: %1").arg(request.text));
    });

    QTemporaryDir folder;
    const QString program = folder.path() + QLatin1Char('/');
    // The portable marker is created empty, and the catalogue is linked into the folder as
    // "perfume".
    QFile marker(program + kPortableMarker);
    if (!marker.open(QIODevice::WriteOnly)
        || !QFile::link(QDir(args.at(2)).absolutePath(), program + QStringLiteral("perfume")))
        fail(QStringLiteral("cannot prepare %1").arg(program));
    // The score log and learning record are written before the program folder is set and the main
    // form is built.
    writeScoreLog(program + QStringLiteral("log.dat"));
    writeLearningRecord(program + QLatin1String(learning::kFileName), args.at(2));
    setProgramFolder(program);

    TMainForm form;
    form.startUp();
    showAndSettle(form);
    // A game of ten questions, on its first question.
    form.mnu50Click(form.findChild<QAction *>(QStringLiteral("mnu10")));
    form.mnuStartClick();
    // The timer handler is called directly rather than waiting for the timer to fire.
    form.tmrQuestionTimer();
    grab(form, out + QStringLiteral("main-game.png"));
    // The game is stopped before the browser is taken.
    form.mnuStopClick();

    TPDB *browser = &form.databaseBrowser();
    auto *search = browser->findChild<QComboBox *>(QStringLiteral("cmbSearch"));
    // After selecting the "ALL" entry, its change handler is called explicitly.
    search->setCurrentIndex(search->findText(QStringLiteral("ALL")));
    browser->cmbSearchChange();
    showPictures(*browser);
    grab(*browser, out + QStringLiteral("database.png"));
    // Hidden so it is not left showing while the next dialog is taken.
    browser->hide();

    TRanking ranking(program, &form);
    GameSettings player;
    player.handleName = QStringLiteral("香水ﾏﾆｱ");
    ranking.setIdentity(player);
    // The dialog is grabbed only if opening the score log succeeds.
    if (!ranking.OpenScoreLog())
        fail(QStringLiteral("the ranking dialog did not open"));
    grab(ranking, out + QStringLiteral("ranking.png"));
    ranking.hide();

    form.mnuStatsClick();
    // Without a name, findChild returns the first stats dialog among the form's children, the one
    // the menu handler just opened.
    auto *stats = form.findChild<TStats *>();
    showAndSettle(*stats);
    grab(*stats, out + QStringLiteral("stats.png"));
    // The temporary folder is removed when it goes out of scope on return.
    return 0;
}
