// A 300-question game on catalogues of 1,000 and 100,000 perfumes, in one
// run: the start (the shuffle of the whole deck) and the steps of each
// question (setting it up with its picture and wrong names, and the
// answer), driven through the window's handlers. Goals: the start within a
// few milliseconds at 100,000, and no question step growing with the
// catalogue (ratio 100,000 / 1,000 near 1).
#include "BenchSupport.h"

#include "app/Unit1.h"
#include "dialogs/frmDB.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using bench::median;
using bench::msSince;

constexpr int kQuestions = 300;
constexpr int kRounds = 5;
// "A few milliseconds" for the start, and "near 1" for a question's growth.
constexpr double kStartLimitMs = 5;
constexpr double kQuestionGrowth = 1.25;

struct Player
{
    std::unique_ptr<TMainForm> form;

    explicit Player(const QString &appDir)
    {
        bench::usePortableFolder(appDir);
        form = std::make_unique<TMainForm>();
        form->startUp();
        form->awaitCatalogue(); // the scan is not what is measured
        form->mnu50Click(form->findChild<QAction *>(QStringLiteral("mnu%1").arg(kQuestions)));
        form->databaseBrowser()
            .findChild<QComboBox *>(QStringLiteral("cmbSearch"))
            ->setCurrentText(QStringLiteral("ALL"));
    }

    double startAfterBrowsing() const
    {
        form->SetPerfumeDB(QStringLiteral("ALL"));
        QElapsedTimer clock;
        clock.start();
        form->mnuStartClick();
        const double ms = msSince(clock);
        form->mnuStopClick();
        return ms;
    }

    // Plays one game; returns the start's time and adds each question's.
    double play(std::vector<double> &questions) const
    {
        QElapsedTimer clock;
        clock.start();
        form->mnuStartClick();
        const double start = msSince(clock);
        for (int q = 0; q < kQuestions; ++q) {
            clock.restart();
            form->tmrQuestionTimer();
            form->spdAnswer1Click(
                form->findChild<QPushButton *>(QStringLiteral("spdAnswer%1").arg(form->game().rightPosition())));
            questions.push_back(msSince(clock));
        }
        form->mnuStopClick();
        return start;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    bench::prepareWindowedRun();
    QApplication app(argc, argv);
    QTemporaryDir small, large;
    bench::linkCatalogue(small.path() + QStringLiteral("/perfume"), 1000);
    bench::linkCatalogue(large.path() + QStringLiteral("/perfume"), 100000);
    Player smallGame(small.path() + QLatin1Char('/'));
    Player largeGame(large.path() + QLatin1Char('/'));

    std::vector<double> smallStart, largeStart, smallQuestion, largeQuestion, smallBrowsed, largeBrowsed;
    for (int round = 0; round <= kRounds; ++round) { // interleaved; round 0 warms up
        std::vector<double> s, l;
        const double ss = smallGame.play(s);
        const double ls = largeGame.play(l);
        const double sb = smallGame.startAfterBrowsing();
        const double lb = largeGame.startAfterBrowsing();
        if (round == 0)
            continue;
        smallBrowsed.push_back(sb);
        largeBrowsed.push_back(lb);
        smallStart.push_back(ss);
        largeStart.push_back(ls);
        smallQuestion.insert(smallQuestion.end(), s.begin(), s.end());
        largeQuestion.insert(largeQuestion.end(), l.begin(), l.end());
    }
    std::printf("game start (shuffle):  1,000 %7.3f ms | 100,000 %7.3f ms\n", median(smallStart), median(largeStart));
    bench::printGoal("game start at 100,000", {"shuffle", median(largeStart)}, {"limit", kStartLimitMs}, 1);
    std::printf("game start after the browser listed \"ALL\": 1,000 %7.3f ms | 100,000 %7.3f ms\n",
                median(smallBrowsed), median(largeBrowsed));
    std::printf("one question (set up and answer), median of %d:\n", int(largeQuestion.size()));
    bench::printGoal("  one question does not grow with the catalogue", {"100,000", median(largeQuestion)},
                     {"1,000", median(smallQuestion)}, kQuestionGrowth);
    std::printf("slowest question:      1,000 %7.3f ms | 100,000 %7.3f ms\n",
                *std::max_element(smallQuestion.begin(), smallQuestion.end()),
                *std::max_element(largeQuestion.begin(), largeQuestion.end()));
    setProgramFolder({});
    return 0;
}
