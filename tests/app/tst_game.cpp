/*
 * Plays the quiz on a real main window without waiting on real time. Each test builds a Game,
 * which fills a program folder with pictures, installs a fake tick count and time-of-day clock,
 * starts the form and picks a question count. Tests advance Game::now themselves and call the
 * form's timer and click handlers directly, or send real mouse events where the route through the
 * window matters. showQuestion checks the visible effects of the question timer's tick against the
 * shuffled deck, and the checks after each answer cover score, combo, play clock, status text and
 * the pause before the next question. Message boxes are captured by the recorder rather than
 * shown.
 */
#include "TestSupport.h"
#include "app/Unit1.h"
#include "core/Deck.h"
#include "core/Random.h"
#include "core/ScoreLog.h"
#include "dialogs/frmResult.h"
#include "dialogs/frmSetting.h"
#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "platform/TickCount.h"
#include "platform/Timer.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>

#include <memory>

// The quiz game and the lifelines on the main window, driven by calling the
// timers' handlers with the clock, the random source and the boxes replaced.
class TestGame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installErrorDisplay(); }

    void startShufflesTheCatalogueInPlace();
    void doubleClickStartsOneGame();
    void startRefusedWhenTheCatalogueIsTooSmall_data();
    void startRefusedWhenTheCatalogueIsTooSmall();
    void answerScoring_data();
    void answerScoring();
    void timeOut();
    void displayTimes_data();
    void displayTimes();
    void zeroDisplayTimeGoesOnAtOnce();
    void fullGameEndsInASavedResult();
    void smallCatalogueGameCanBeFinished();
    void countPickedDuringAGameLeavesItsLength_data();
    void countPickedDuringAGameLeavesItsLength();
    void restart_data();
    void restart();
    void gameGoesOnBehindABox();
    void stopDuringAnOpenQuestion();
    void stopOutsideAGameChangesNothing();
    void coverTakesClicksDuringThePause();
    void pressHeldThroughTheTimeOutAnswersNothing();
    void handlersIgnoreForeignSenders();
    void unreadablePictureKeepsTheGameGoing();
    void statusTextSurvivesMenuHover();

    void twoChoiceLifelines();
    void oneLifelinePerQuestion();
    void sureAnswerThenTimeOutIsWrong();
    void disabledLifelinesIgnoreClicks();

private:
    // A program with a catalogue of `pictures` and the given count checked.
    struct Game
    {
        // Declared first, so it is destroyed after the recorder and the form.
        ProgramFolderFixture folder;
        MessageBoxRecorder boxes;
        // Near the wrap of the 32-bit tick count: answer times are differences.
        quint32 now = 0xFFFFF000u;
        // Each reading adds 7, so successive shuffles read different values.
        int timeOfDay = 36000000;
        std::unique_ptr<TMainForm> form;

        // A count of 0 skips the menu click and leaves whichever count the form started with
        // checked.
        explicit Game(int pictures, int count = 10)
        {
            folder.addPictures(pictures);
            // These lambdas capture this, so they must be removed before the Game goes away.
            setTickCountSource([this] { return now; });
            rng::setTimeOfDayClock([this] { return timeOfDay += 7; });
            form = std::make_unique<TMainForm>();
            form->startUp();
            if (count)
                form->mnu50Click(form->findChild<QAction *>(QStringLiteral("mnu%1").arg(count)));
            form->show();
        }
        ~Game()
        {
            // The form goes first, while the fake clocks still answer, then the hooks are cleared
            // so later tests do not call into a destroyed Game.
            form.reset();
            setTickCountSource({});
            rng::setTimeOfDayClock({});
        }

        QPushButton *button(int k) const
        {
            // The answer buttons are spdAnswer1 to spdAnswer4.
            return form->findChild<QPushButton *>(QStringLiteral("spdAnswer%1").arg(k));
        }
        QList<QPushButton *> buttons() const { return {button(1), button(2), button(3), button(4)}; }
        // The game knows where the right name is; the buttons only show it.
        QPushButton *right() const { return button(form->game().rightPosition()); }
        // The first visible button that is not the right one; nullptr once a lifeline has left
        // only the right button.
        QPushButton *wrong() const
        {
            for (QPushButton *b : buttons())
                if (b != right() && b->isVisible())
                    return b;
            return nullptr;
        }
        QList<QPushButton *> visibleButtons() const
        {
            QList<QPushButton *> visible;
            for (QPushButton *b : buttons())
                if (b->isVisible())
                    visible << b;
            return visible;
        }
        QString status() const { return form->statusBar()->currentMessage(); }
        // True while a question has widened the form, as after showQuestion; it is false again
        // once a game stops or ends.
        bool wide() const { return form->width() + TMainForm::kFrameWidth == TMainForm::kWideWidth; }

        // The question timer's tick that shows the next question, checked
        // against the deck.
        void showQuestion()
        {
            // q is the number of questions shown so far, so the new question is deck[q] and its
            // label reads q + 1.
            const int q = form->QuestionNo();
            form->tmrQuestionTimer();
            QCOMPARE(form->QuestionNo(), q + 1);
            QCOMPARE(control<QLabel>(*form, "lblQuestion")->text(), QStringLiteral("第 %1 問").arg(q + 1));
            QCOMPARE(control<QLabel>(*form, "lblRest")->text(), QStringLiteral("10"));
            QVERIFY(control<TTimer>(*form, "tmrRest")->enabled());
            QVERIFY(!control<TTimer>(*form, "tmrQuestion")->enabled());
            QVERIFY(!control<TImage>(*form, "imgCover")->isVisible());
            QVERIFY(form->RescueReady());
            QVERIFY(status().isEmpty());
            // Answer times are measured from this tick, which answer() and the tests then advance.
            QCOMPARE(form->QuestionStartTick(), now);
            QCOMPARE(visibleButtons().size(), 4);

            const QStringList &deck = *form->QuestionList();
            // The right name is the deck entry's display name; wrong names are found back in the
            // deck by adding .bmp to the button text.
            QCOMPARE(right()->text(), deck::displayName(deck[q]));
            QSet<int> wrongPositions;
            for (QPushButton *b : buttons()) {
                if (b == right())
                    continue;
                const int position = int(deck.indexOf(b->text() + QStringLiteral(".bmp")));
                QVERIFY2(position >= 0 && position != q, qPrintable(b->text()));
                // From the positions after the question while three remain.
                if (deck.size() - q - 1 >= 3)
                    QVERIFY2(position > q, qPrintable(b->text()));
                wrongPositions << position;
            }
            // Three different positions mean no wrong name is repeated.
            QCOMPARE(wrongPositions.size(), 3);
        }
        void answer(QPushButton *b, int elapsedMs)
        {
            // Time moves before the click, so the handler reads the elapsed time from the fake
            // tick count.
            now += quint32(elapsedMs);
            form->spdAnswer1Click(b);
        }
        void timeOut()
        {
            // Ten rest ticks take the countdown from 10 to 0; the clock is moved first so the
            // time-out happens 10000 ms after the question.
            now += 10000;
            for (int tick = 0; tick < 10; ++tick)
                form->tmrRestTimer();
        }
        // A game started and its first question shown.
        void startAndShowFirst()
        {
            form->mnuStartClick();
            showQuestion();
        }
        // A run of `count` right answers given at once, so the play clock
        // stays at 0; the next question is shown.
        void buildCombo(int count)
        {
            // Each right answer at 0 ms adds one to the combo, and showQuestion ends the pause
            // before the next.
            for (int k = 0; k < count; ++k) {
                answer(right(), 0);
                showQuestion();
            }
        }
    };

    // The status text expected after a wrong answer or a time-out; name is the right answer's
    // button text.
    static QString wrongText(const QString &name)
    {
        return QStringLiteral("×不正解！！『") + name + QStringLiteral("』です...");
    }
};

void TestGame::startShufflesTheCatalogueInPlace()
{
    Game game(30);
    TMainForm &form = *game.form;
    // A score left from an earlier game.
    game.startAndShowFirst();
    // Answering and stopping leave a nonzero score, so its reset to 0 on the next start can be
    // seen.
    game.answer(game.right(), 1000);
    form.mnuStopClick();
    QVERIFY(form.score().Score > 0);
    const QStringList before = form.PerfumeList();
    // Triggering the action takes the same path as choosing it from the menu.
    control<QAction>(form, "mnuStart")->trigger();

    QCOMPARE(form.QuestionList(), &form.PerfumeList()); // the deck is the catalogue itself
    // The copy shows the catalogue was reordered in place; the sorted comparison shows nothing was
    // added or lost.
    QVERIFY(form.PerfumeList() != before);
    QStringList after = form.PerfumeList();
    QStringList expected = before;
    after.sort();
    expected.sort();
    QCOMPARE(after, expected);
    QCOMPARE(game.status(), QStringLiteral("現在問題をシャッフル中です..."));
    QVERIFY(form.Playing());
    // 10 is the count the Game constructor picked.
    QCOMPARE(form.QuestionCount(), 10);
    QCOMPARE(form.QuestionNo(), 0);
    QCOMPARE(form.score().Score, 0);
    QCOMPARE(control<QLabel>(form, "lblTime")->text(), QStringLiteral("00:00`00"));
    QVERIFY(control<TTimer>(form, "tmrQuestion")->enabled());
    QCOMPARE(control<TTimer>(form, "tmrQuestion")->interval(), 1000);
    QVERIFY(!control<QFrame>(form, "pnlQ")->isVisible()); // waiting: nothing shown yet
    QVERIFY(!game.wide());

    game.showQuestion();
    QVERIFY(control<QFrame>(form, "pnlQ")->isVisible());
    QVERIFY(game.wide());
    for (TImage *image : {control<TImage>(form, "imgSaving1"), control<TImage>(form, "imgSaving2"),
                          control<TImage>(form, "imgSaving3"), control<TImage>(form, "imgSaving4")})
        QVERIFY(image->isVisible() && image->isEnabled());
    QVERIFY(!control<TImage>(form, "imgPerfume")->pixmap().isNull());
    QVERIFY(game.boxes.requests().isEmpty());
}

void TestGame::doubleClickStartsOneGame()
{
    Game game(30);
    TMainForm &form = *game.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const TImage *start = control<TImage>(form, "imgNew");
    const QPoint at = start->mapTo(&form, start->rect().center());
    // Sent to the window handle at the picture's centre, so it passes through the window as a
    // user's double-click would.
    QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, at);
    // The second click of a double-click is no click: no restart question.
    QVERIFY(form.Playing());
    QVERIFY(game.boxes.requests().isEmpty());
}

void TestGame::startRefusedWhenTheCatalogueIsTooSmall_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("message");
    // With count 0 the Game keeps 50 checked, so 49 pictures are one too few and an empty
    // catalogue has none at all.
    QTest::newRow("50 checked, 49 perfumes")
        << 49 << "香水データが49件しかないため、50問のゲームは開始できません。問題数を選び直してください。";
    QTest::newRow("empty catalogue")
        << 0 << "香水データが0件しかないため、50問のゲームは開始できません。問題数を選び直してください。";
}

void TestGame::startRefusedWhenTheCatalogueIsTooSmall()
{
    QFETCH(int, pictures);
    QFETCH(QString, message);
    Game game(pictures, 0); // "50" stays checked, though disabled
    const QStringList before = game.form->PerfumeList();
    game.form->mnuStartClick();
    QCOMPARE(game.boxes.texts(), QStringList{message});
    QCOMPARE(game.boxes.requests().first().caption, QStringLiteral("Nirvelle"));
    QCOMPARE(game.boxes.requests().first().buttons, MsgButtons::Ok);
    QVERIFY(!game.form->Playing());
    QVERIFY(!control<TTimer>(*game.form, "tmrQuestion")->enabled());
    // A refused start must leave the catalogue unshuffled.
    QCOMPARE(game.form->PerfumeList(), before);
    QVERIFY(game.status().isEmpty());
}

void TestGame::answerScoring_data()
{
    QTest::addColumn<int>("comboBefore");
    QTest::addColumn<bool>("rightAnswer");
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("comboAfter");
    QTest::addColumn<QString>("clock");

    // Worked numbers: 2345 ms gives 770 and the clock 00:02`34, with hundredths cut off; 1000 ms
    // gives 900 alone and 1800 at combo 5; 0 ms gives 1000 alone and 3000 at combo 10.
    QTest::newRow("right after 2345 ms, first of a run") << 0 << true << 2345 << 770 << 1 << "00:02`34";
    QTest::newRow("right after 3210 ms making combo 7") << 6 << true << 3210 << 1360 << 7 << "00:03`21";
    QTest::newRow("right after 1000 ms making combo 5") << 4 << true << 1000 << 1800 << 5 << "00:01`00";
    QTest::newRow("right at once making combo 10") << 9 << true << 0 << 3000 << 10 << "00:00`00";
    // 9950 ms still earns 10 points, while 9951 ms earns none but still counts as right and raises
    // the combo.
    QTest::newRow("right at 9950 ms") << 0 << true << 9950 << 10 << 1 << "00:09`95";
    QTest::newRow("right at 9951 ms") << 0 << true << 9951 << 0 << 1 << "00:09`95";
    // Past 10000 ms a right click earns nothing, yet the clock shows the real 10400 ms.
    QTest::newRow("right click handled late: no points taken") << 0 << true << 10400 << 0 << 1 << "00:10`40";
    // A wrong answer halves the combo, rounding down (7 to 3, 1 to 0), and the clock counts the
    // full 10 seconds whatever the elapsed time.
    QTest::newRow("wrong after one second, combo 7") << 7 << false << 1000 << 0 << 3 << "00:10`00";
    QTest::newRow("wrong, combo 1") << 1 << false << 8000 << 0 << 0 << "00:10`00";
}

void TestGame::answerScoring()
{
    QFETCH(int, comboBefore);
    QFETCH(bool, rightAnswer);
    QFETCH(int, elapsed);
    QFETCH(int, points);
    QFETCH(int, comboAfter);
    QFETCH(QString, clock);

    Game game(20);
    TMainForm &form = *game.form;
    game.startAndShowFirst();
    // comboBefore right answers at 0 ms leave the clock at 0 and the combo at comboBefore.
    game.buildCombo(comboBefore);
    const int scoreBefore = form.score().Score;
    const QString rightName = game.right()->text();
    game.answer(rightAnswer ? game.right() : game.wrong(), elapsed);

    QCOMPARE(form.score().Score - scoreBefore, points);
    QCOMPARE(control<QLabel>(form, "lblScore")->text(), QString::number(scoreBefore + points));
    QCOMPARE(form.score().Combo, comboAfter);
    QCOMPARE(control<QLabel>(form, "lblCombo")->text(), QString::number(comboAfter));
    // CorrectCount includes the answers from buildCombo.
    QCOMPARE(form.score().CorrectCount, comboBefore + (rightAnswer ? 1 : 0));
    QCOMPARE(control<QLabel>(form, "lblTime")->text(), clock);
    QCOMPARE(game.status(), rightAnswer ? QStringLiteral("○正解！！") : wrongText(rightName));
    // The display pause: the question stays under the cover, its countdown stopped.
    QVERIFY(control<TImage>(form, "imgCover")->isVisible());
    QVERIFY(!control<TTimer>(form, "tmrRest")->enabled());
    QCOMPARE(control<QLabel>(form, "lblRest")->text(), QStringLiteral("10"));
    // Lifelines are disabled for the pause.
    for (TImage *image : {control<TImage>(form, "imgSaving1"), control<TImage>(form, "imgSaving2"),
                          control<TImage>(form, "imgSaving3"), control<TImage>(form, "imgSaving4")})
        QVERIFY(!image->isEnabled());
    QVERIFY(control<TTimer>(form, "tmrQuestion")->enabled());
    // The pause lasts 1000 ms after a right answer and 3000 ms after a wrong one with the default
    // settings.
    QCOMPARE(control<TTimer>(form, "tmrQuestion")->interval(), rightAnswer ? 1000 : 3000);
}

void TestGame::timeOut()
{
    Game game(20);
    TMainForm &form = *game.form;
    game.startAndShowFirst();
    game.buildCombo(5);
    const int scoreBefore = form.score().Score;
    const QString rightName = game.right()->text();
    // Nine countdown ticks leave 1 second and the question still open.
    for (int tick = 1; tick <= 9; ++tick)
        form.tmrRestTimer();
    QCOMPARE(control<QLabel>(form, "lblRest")->text(), QStringLiteral("1"));
    QVERIFY(control<TTimer>(form, "tmrRest")->enabled());
    QVERIFY(!control<TImage>(form, "imgCover")->isVisible());
    QVERIFY(game.status().isEmpty());

    form.tmrRestTimer();
    QCOMPARE(control<QLabel>(form, "lblRest")->text(), QStringLiteral("0"));
    QVERIFY(!control<TTimer>(form, "tmrRest")->enabled());
    QVERIFY(control<TImage>(form, "imgCover")->isVisible());
    QCOMPARE(game.status(), wrongText(rightName));
    // The time-out charges 10000 ms even though the fake clock never moved in this test.
    QCOMPARE(form.score().PlayTime, 10000);
    QCOMPARE(control<QLabel>(form, "lblTime")->text(), QStringLiteral("00:10`00"));
    // Combo 5 halves to 2, as after a wrong answer.
    QCOMPARE(form.score().Combo, 2);
    QCOMPARE(form.score().Score - scoreBefore, 0);
    QVERIFY(control<TTimer>(form, "tmrQuestion")->enabled());
    QCOMPARE(control<TTimer>(form, "tmrQuestion")->interval(), 3000);
}

void TestGame::displayTimes_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rightAnswer");
    QTest::addColumn<int>("interval");
    QTest::newRow("right, 250") << "cmbCorrect"
                                << "250" << true << 250;
    QTest::newRow("wrong, 4500") << "cmbError"
                                 << "4500" << false << 4500;
    // An edit text that is not a number, or is too large for one, falls back to 1000 ms after a
    // right answer and 3000 ms after a wrong one.
    QTest::newRow("right, not a number") << "cmbCorrect"
                                         << "" << true << 1000;
    QTest::newRow("wrong, not a number") << "cmbError"
                                         << "abc" << false << 3000;
    QTest::newRow("wrong, too large for a number") << "cmbError"
                                                   << "99999999999" << false << 3000;
    // 0 is kept as a valid interval.
    QTest::newRow("right, 0") << "cmbCorrect"
                              << "0" << true << 0;
}

void TestGame::displayTimes()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, rightAnswer);
    QFETCH(int, interval);
    Game game(20);
    game.startAndShowFirst();
    // Changed in the settings dialog while the question is open: the answer uses it.
    (&game.form->settingDialog())->findChild<QComboBox *>(field)->setEditText(text);
    game.answer(rightAnswer ? game.right() : game.wrong(), 1500);
    QCOMPARE(control<TTimer>(*game.form, "tmrQuestion")->interval(), interval);
    QVERIFY(control<TTimer>(*game.form, "tmrQuestion")->enabled());
}

void TestGame::zeroDisplayTimeGoesOnAtOnce()
{
    Game game(20);
    // Set before the game starts; zero lets the pause end on the first pass of the event loop.
    control<QComboBox>(*(&game.form->settingDialog()), "cmbCorrect")->setEditText(QStringLiteral("0"));
    game.startAndShowFirst();
    game.answer(game.right(), 1500);
    // The real question timer: the next question comes as soon as the loop runs.
    QTRY_COMPARE(game.form->QuestionNo(), 2);
    QVERIFY(!control<TImage>(*game.form, "imgCover")->isVisible());
    QVERIFY(control<TTimer>(*game.form, "tmrRest")->enabled());
}

void TestGame::fullGameEndsInASavedResult()
{
    Game game(30);
    TMainForm &form = *game.form;
    // The picture starts a game as the menu does.
    QTest::mouseClick(control<TImage>(form, "imgNew"), Qt::LeftButton);

    // Moves the fake clock, then sends a real click, so the answer goes through the button's click
    // signal.
    const auto click = [&](QWidget *target, int elapsedMs) {
        game.now += quint32(elapsedMs);
        QTest::mouseClick(target, Qt::LeftButton);
    };
    game.showQuestion(); // 1: right after 2345 ms, 770
    click(game.right(), 2345);
    game.showQuestion();
    click(game.right(), 1000); // 2: 900
    game.showQuestion();
    click(game.wrong(), 1500); // 3: wrong, combo 2 -> 1
    game.showQuestion();
    game.timeOut(); // 4: time-out, combo 1 -> 0
    QCOMPARE(control<QLabel>(form, "lblRest")->text(), QStringLiteral("0"));
    game.showQuestion();
    // 5: two choices, right after 500 ms: 950
    QTest::mouseClick(control<TImage>(form, "imgSaving2"), Qt::LeftButton);
    QCOMPARE(game.visibleButtons().size(), 2);
    click(game.right(), 500);
    game.showQuestion();
    QTest::mouseClick(control<TImage>(form, "imgSaving4"), Qt::LeftButton); // 6: sure answer, at once: 1000
    QCOMPARE(game.visibleButtons(), QList<QPushButton *>{game.right()});
    click(game.right(), 0);
    game.showQuestion();
    click(game.right(), 9951); // 7: 0 points
    game.showQuestion();
    click(game.right(), 3000); // 8: combo 4, 700
    game.showQuestion();
    click(game.right(), 2000); // 9: combo 5 doubles: 1600
    game.showQuestion();
    click(game.wrong(), 4000); // 10: wrong, combo 5 -> 2
    QCOMPARE(form.QuestionNo(), 10);
    QVERIFY(form.Playing());

    // Totals: points 770+900+950+1000+700+1600 = 5920; time
    // 2345+1000+10000+10000+500+0+9951+3000+2000+10000 = 48796 ms, shown as 00:48`79; seven right
    // answers, including the one that scored 0.
    const ScoreLogEntry expected{"10", "5920", "00:48`79", "7", "2"};
    ScoreLogEntry shown;
    // Runs when the result dialog opens modally, reads its labels and presses OK.
    ModalDialogAction save([&](QDialog &dialog) {
        auto *result = qobject_cast<TGameResult *>(&dialog);
        QVERIFY(result);
        shown = {control<QLabel>(*result, "lblMondai")->text(), control<QLabel>(*result, "lblScore")->text(),
                 control<QLabel>(*result, "lblTime")->text(), control<QLabel>(*result, "lblSeikai")->text(),
                 control<QLabel>(*result, "lblCombo")->text()};
        QTest::mouseClick(control<QPushButton>(*result, "btnOK"), Qt::LeftButton);
    });
    form.tmrQuestionTimer(); // the end of the last pause opens the result
    QVERIFY(save.done());
    QCOMPARE(shown, expected); // the combo at the end, not the best run of 5

    QVERIFY(!form.Playing());
    QVERIFY(!control<QFrame>(form, "pnlQ")->isVisible());
    QVERIFY(!game.wide());
    QVERIFY(!control<TTimer>(form, "tmrQuestion")->enabled());
    QVERIFY(!control<TTimer>(form, "tmrRest")->enabled());
    // After OK, log.dat in the program folder holds exactly one CRLF-ended line with the shown
    // fields.
    QCOMPARE(readFile(game.folder.path() + QStringLiteral("log.dat")), scoreLogLine(expected) + "\r\n");
    QVERIFY(game.boxes.requests().isEmpty());
}

void TestGame::smallCatalogueGameCanBeFinished()
{
    // Ten perfumes for ten questions: the last questions draw their wrong
    // names from every other entry.
    Game game(10);
    game.form->mnuStartClick();
    for (int q = 0; q < 10; ++q) {
        game.showQuestion();
        // A failing check inside showQuestion only returns from that helper, so the loop stops
        // here rather than clicking on in a broken state.
        if (QTest::currentTestFailed())
            return;
        game.answer(game.right(), 1000);
    }
    // Cancel closes the result without writing the log, as the last check shows.
    ModalDialogAction cancel(
        [](QDialog &dialog) { QTest::mouseClick(control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton); });
    game.form->tmrQuestionTimer();
    QVERIFY(cancel.done());
    QVERIFY(!game.form->Playing());
    QVERIFY(!QFile::exists(game.folder.path() + QStringLiteral("log.dat")));
}

void TestGame::countPickedDuringAGameLeavesItsLength_data()
{
    QTest::addColumn<int>("picked");
    QTest::newRow("shorter than the questions already asked") << 10;
    QTest::newRow("longer") << 30;
}

void TestGame::countPickedDuringAGameLeavesItsLength()
{
    QFETCH(int, picked);
    Game game(30, 20);
    TMainForm &form = *game.form;
    form.mnuStartClick();
    for (int q = 0; q < 20; ++q) {
        game.showQuestion();
        if (QTest::currentTestFailed())
            return;
        // The new count is picked at question 15 of 20; QuestionCount changes, but the running
        // game still asks all 20.
        if (q == 14)
            form.findChild<QAction *>(QStringLiteral("mnu%1").arg(picked))->trigger();
        game.answer(game.right(), 1000);
    }
    // The count picked applies from the next game; the saved settings get it now.
    QCOMPARE(form.QuestionCount(), picked);
    QString shownCount;
    ModalDialogAction cancel([&](QDialog &dialog) {
        auto *result = qobject_cast<TGameResult *>(&dialog);
        shownCount = control<QLabel>(*result, "lblMondai")->text();
        QTest::mouseClick(control<QPushButton>(*result, "btnCancel"), Qt::LeftButton);
    });
    form.tmrQuestionTimer();
    QVERIFY(cancel.done());
    QCOMPARE(shownCount, QStringLiteral("20"));
    QCOMPARE(form.QuestionNo(), 20);
    QVERIFY(!form.Playing());
}

void TestGame::restart_data()
{
    QTest::addColumn<bool>("duringPause");
    QTest::addColumn<MsgResult>("answer");
    QTest::newRow("open question, No") << false << MsgResult::No;
    QTest::newRow("open question, Yes") << false << MsgResult::Yes;
    QTest::newRow("pause, No") << true << MsgResult::No;
    QTest::newRow("pause, Yes") << true << MsgResult::Yes;
}

void TestGame::restart()
{
    QFETCH(bool, duringPause);
    QFETCH(MsgResult, answer);
    Game game(30);
    TMainForm &form = *game.form;
    game.startAndShowFirst();
    game.answer(game.right(), 1000);
    game.showQuestion();
    // A lifeline used in the old game lets the last check see it restored in the new one.
    form.imgSaving1Click(control<TImage>(form, "imgSaving1"));
    if (duringPause)
        game.answer(game.wrong(), 500);
    const int score = form.score().Score;
    const bool coverBefore = control<TImage>(form, "imgCover")->isVisible();

    // The recorder gives this answer to the next box instead of showing it.
    game.boxes.answerNext(answer);
    control<QAction>(form, "mnuStart")->trigger();
    QCOMPARE(game.boxes.requests().size(), 1);
    const MessageRequest &box = game.boxes.requests().first();
    QCOMPARE(box.text, QStringLiteral("現在はゲームプレイ中ですが、すべて破棄して新しく開始しますか？"));
    QCOMPARE(box.icon, MsgIcon::Warning);
    QCOMPARE(box.buttons, MsgButtons::YesNo);
    QCOMPARE(box.helpContext, 1);
    QVERIFY(form.Playing());

    // After No, the same timer runs as before the box: the countdown if a question was open, the
    // question timer if paused.
    if (answer == MsgResult::No) {
        // Nothing changes: the game and its timers go on.
        QCOMPARE(form.QuestionNo(), 2);
        QCOMPARE(form.score().Score, score);
        QCOMPARE(control<TImage>(form, "imgCover")->isVisible(), coverBefore);
        QCOMPARE(control<TTimer>(form, "tmrRest")->enabled(), !duringPause);
        QCOMPARE(control<TTimer>(form, "tmrQuestion")->enabled(), duringPause);
        return;
    }
    // The old question is closed at once; the question timer's next tick
    // shows question 1 of the new game.
    QVERIFY(control<TImage>(form, "imgCover")->isVisible());
    QVERIFY(!control<TTimer>(form, "tmrRest")->enabled());
    QVERIFY(control<TTimer>(form, "tmrQuestion")->enabled());
    // Example: a restart from the 3000 ms pause after a wrong answer keeps 3000, while one from an
    // open question waits 1000 ms.
    QCOMPARE(control<TTimer>(form, "tmrQuestion")->interval(), duringPause ? 3000 : 1000);
    QCOMPARE(form.QuestionNo(), 0);
    QCOMPARE(form.score().Score, 0);
    QCOMPARE(form.score().PlayTime, 0);
    QCOMPARE(control<QLabel>(form, "lblScore")->text(), QStringLiteral("0"));
    QCOMPARE(control<QLabel>(form, "lblTime")->text(), QStringLiteral("00:00`00"));
    QCOMPARE(game.status(), QStringLiteral("現在問題をシャッフル中です..."));
    game.showQuestion();
    QCOMPARE(control<QLabel>(form, "lblQuestion")->text(), QStringLiteral("第 1 問"));
    QVERIFY(control<TImage>(form, "imgSaving1")->isVisible()); // a lifeline used in the old game is back
}

void TestGame::gameGoesOnBehindABox()
{
    Game game(20);
    TMainForm &form = *game.form;
    // A pause of 0 lets the question timer fire as soon as any event loop runs.
    control<QComboBox>(*(&form.settingDialog()), "cmbCorrect")->setEditText(QStringLiteral("0"));
    game.startAndShowFirst();
    game.answer(game.right(), 1000);
    // A box runs its own event loop; the game's timers keep ticking behind it.
    setMessageBoxHandler([&](const MessageRequest &) {
        [&] { QTRY_COMPARE(form.QuestionNo(), 2); }();
        return MsgResult::No;
    });
    form.mnuEndClick();
    setMessageBoxHandler({});
    QCOMPARE(form.QuestionNo(), 2);
    QVERIFY(form.Playing());
    QVERIFY(form.isVisible());
}

void TestGame::stopDuringAnOpenQuestion()
{
    Game game(20);
    TMainForm &form = *game.form;
    game.startAndShowFirst();
    // One countdown tick, so the game has run a little before the stop.
    form.tmrRestTimer();
    control<QAction>(form, "mnuStop")->trigger();
    QVERIFY(!form.Playing());
    QVERIFY(!control<TTimer>(form, "tmrRest")->enabled());
    QVERIFY(!control<TTimer>(form, "tmrQuestion")->enabled());
    QVERIFY(!control<QFrame>(form, "pnlQ")->isVisible());
    QVERIFY(!game.wide());
    // A tick already on its way sets up nothing and opens no result.
    ModalDialogAction noDialog([](QDialog &dialog) { dialog.reject(); });
    // Stands for a tick that was already queued when the game stopped.
    form.tmrQuestionTimer();
    QCOMPARE(form.QuestionNo(), 1);
    QVERIFY(!noDialog.done());
    QVERIFY(game.status().isEmpty());
    QVERIFY(game.boxes.requests().isEmpty());
}

void TestGame::stopOutsideAGameChangesNothing()
{
    Game game(20);
    const QSize size = game.form->size();
    game.form->mnuStopClick();
    QCOMPARE(game.form->size(), size);
    QVERIFY(!control<QFrame>(*game.form, "pnlQ")->isVisible());
    QVERIFY(!game.form->Playing());
    QVERIFY(game.boxes.requests().isEmpty());
}

void TestGame::coverTakesClicksDuringThePause()
{
    Game game(20);
    TMainForm &form = *game.form;
    game.startAndShowFirst();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const auto clickInWindow = [&](QWidget *target) {
        const QPoint at = target->mapTo(&form, target->rect().center());
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);
    };
    // An answer after 1200 ms earns 880 points.
    game.now += 1200;
    clickInWindow(game.right());
    QCOMPARE(form.score().Score, 880);
    QCOMPARE(game.status(), QStringLiteral("○正解！！"));
    // Under the cover a second click counts nothing.
    game.now += 100;
    clickInWindow(game.right());
    clickInWindow(game.wrong());
    QCOMPARE(form.score().Score, 880);
    QCOMPARE(form.score().CorrectCount, 1);
    QCOMPARE(game.status(), QStringLiteral("○正解！！"));
}

void TestGame::pressHeldThroughTheTimeOutAnswersNothing()
{
    Game game(20);
    TMainForm &form = *game.form;
    game.startAndShowFirst();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString name = game.right()->text();
    const QPoint at = game.right()->mapTo(&form, game.right()->rect().center());
    // The press is held through the whole time-out, so the release lands after the question has
    // closed.
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, at);
    game.timeOut();
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(game.status(), wrongText(name));
    QCOMPARE(form.score().CorrectCount, 0);
    QCOMPARE(form.score().Score, 0);
    QCOMPARE(form.score().PlayTime, 10000);
    QCOMPARE(control<TTimer>(form, "tmrQuestion")->interval(), 3000);
}

void TestGame::handlersIgnoreForeignSenders()
{
    Game game(20);
    TMainForm &form = *game.form;
    game.startAndShowFirst();
    // A sender that is not an answer button, or null, is ignored, as is an answer button sent to
    // the lifeline handler.
    form.spdAnswer1Click(control<TImage>(form, "imgSaving1"));
    form.spdAnswer1Click(nullptr);
    form.imgSaving1Click(control<QPushButton>(form, "spdAnswer1"));
    QVERIFY(control<TTimer>(form, "tmrRest")->enabled());
    QVERIFY(!control<TImage>(form, "imgCover")->isVisible());
    QVERIFY(form.RescueReady());
    QCOMPARE(game.visibleButtons().size(), 4);
}

void TestGame::unreadablePictureKeepsTheGameGoing()
{
    Game game(12);
    game.folder.addRawFile(QStringLiteral("Broken.bmp"), QByteArray("not a picture"));
    // The form is replaced after the broken file is added, since the catalogue is read when the
    // form starts.
    game.form = std::make_unique<TMainForm>(); // rescan with the broken file
    game.form->startUp();
    game.form->mnu50Click(game.form->findChild<QAction *>(QStringLiteral("mnu10")));
    game.form->show();
    TMainForm &form = *game.form;
    // A clock reading whose shuffle puts the broken picture first.
    int reading = 0;
    // Tries clock readings until the shuffle puts the broken file first; mnuStartClick below then
    // shuffles with that same reading.
    for (;; ++reading) {
        QVERIFY(reading < 100000);
        rng::setTimeOfDayClock([reading] { return reading; });
        QStringList deck = form.PerfumeList();
        deck::shuffle(deck);
        if (deck.first() == QStringLiteral("Broken.bmp"))
            break;
    }
    form.mnuStartClick();
    // From here on each reading differs again.
    rng::setTimeOfDayClock([&game] { return game.timeOfDay += 7; });
    QCOMPARE(form.PerfumeList().first(), QStringLiteral("Broken.bmp"));
    game.showQuestion();
    QCOMPARE(game.right()->text(), QStringLiteral("Broken"));
    // The unreadable picture leaves the image empty with no box, and the countdown still runs.
    QVERIFY(control<TImage>(form, "imgPerfume")->pixmap().isNull());
    QVERIFY(game.boxes.requests().isEmpty());
    QVERIFY(control<TTimer>(form, "tmrRest")->enabled());
    game.answer(game.right(), 1000);
    game.showQuestion();
    QVERIFY(!control<TImage>(form, "imgPerfume")->pixmap().isNull());
}

void TestGame::statusTextSurvivesMenuHover()
{
    Game game(20);
    game.startAndShowFirst();
    const QString name = game.right()->text();
    game.answer(game.wrong(), 1000);
    // An empty status tip, as hovering a menu sends, must not clear the result text.
    QStatusTipEvent emptyTip{QString()};
    QCoreApplication::sendEvent(game.form.get(), &emptyTip);
    QCOMPARE(game.status(), wrongText(name));
}

void TestGame::twoChoiceLifelines()
{
    Game game(30);
    TMainForm &form = *game.form;
    form.mnuStartClick();
    for (TImage *image : {control<TImage>(form, "imgSaving1"), control<TImage>(form, "imgSaving2"),
                          control<TImage>(form, "imgSaving3")}) {
        game.showQuestion();
        // Each of the first three lifelines hides two wrong buttons, leaving the right one and one
        // other.
        form.imgSaving1Click(image);
        QVERIFY(!image->isVisible());
        QVERIFY(!form.RescueReady());
        const QList<QPushButton *> visible = game.visibleButtons();
        QCOMPARE(visible.size(), 2);
        QVERIFY(visible.contains(game.right()));
        QVERIFY(game.status().isEmpty());
        game.answer(game.right(), 2000);
    }
    // At the next question all four buttons are back; used lifelines stay hidden.
    game.showQuestion();
    QCOMPARE(game.visibleButtons().size(), 4);
    QVERIFY(!control<TImage>(form, "imgSaving1")->isVisible() && !control<TImage>(form, "imgSaving2")->isVisible()
            && !control<TImage>(form, "imgSaving3")->isVisible());
    QVERIFY(control<TImage>(form, "imgSaving4")->isVisible());
    // Three right answers at 2000 ms, combo 1 to 3, earn 800 each.
    QCOMPARE(form.score().Score, 3 * 800); // lifelines do not touch the scoring
}

void TestGame::oneLifelinePerQuestion()
{
    Game game(30);
    TMainForm &form = *game.form;
    game.startAndShowFirst();
    // imgSaving3 is used first, so the sure answer and imgSaving1 are refused on the same
    // question.
    form.imgSaving1Click(control<TImage>(form, "imgSaving3"));
    form.imgSaving4Click();
    QCOMPARE(game.status(), QStringLiteral("すでに救済処置を使っているので使えません！"));
    QVERIFY(control<TImage>(form, "imgSaving4")->isVisible());
    QCOMPARE(game.visibleButtons().size(), 2);
    form.imgSaving1Click(control<TImage>(form, "imgSaving1")); // refused as well
    QVERIFY(control<TImage>(form, "imgSaving1")->isVisible());
    game.answer(game.right(), 1000);

    // The sure answer on a later question: only the right name stays, and it
    // scores by the time since the question was shown.
    game.showQuestion();
    // The sure answer comes 1200 ms in and the click adds no time, so it scores 880, the same as a
    // plain answer after 1200 ms.
    game.now += 1200;
    form.imgSaving4Click();
    QVERIFY(!control<TImage>(form, "imgSaving4")->isVisible());
    QCOMPARE(game.visibleButtons(), QList<QPushButton *>{game.right()});
    const int before = form.score().Score;
    game.answer(game.right(), 0);
    QCOMPARE(form.score().Score - before, 880);
}

void TestGame::sureAnswerThenTimeOutIsWrong()
{
    Game game(20);
    TMainForm &form = *game.form;
    game.startAndShowFirst();
    const QString name = game.right()->text();
    // The sure answer is taken but never clicked, so the time-out still counts as wrong.
    form.imgSaving4Click();
    game.timeOut();
    QCOMPARE(game.status(), wrongText(name));
    QCOMPARE(form.score().PlayTime, 10000);
    QCOMPARE(form.score().CorrectCount, 0);
}

void TestGame::disabledLifelinesIgnoreClicks()
{
    Game game(20);
    TMainForm &form = *game.form;
    game.startAndShowFirst();
    game.answer(game.right(), 1000);
    // Real clicks during the pause, while the lifelines are disabled, change nothing.
    for (TImage *image : {control<TImage>(form, "imgSaving1"), control<TImage>(form, "imgSaving4")})
        QTest::mouseClick(image, Qt::LeftButton);
    QVERIFY(control<TImage>(form, "imgSaving1")->isVisible() && control<TImage>(form, "imgSaving4")->isVisible());
    QVERIFY(form.RescueReady());
    QCOMPARE(game.status(), QStringLiteral("○正解！！"));
    QCOMPARE(game.visibleButtons().size(), 4);
}

QTEST_MAIN(TestGame)
#include "tst_game.moc"
