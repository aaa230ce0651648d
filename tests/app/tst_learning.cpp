/*
 * Drives a real TMainForm through keyboard answers, lifeline keys, the learning record, the review
 * dialog, practice games and the progress window. Game fixes the tick count at its now field and
 * makes the time-of-day clock advance by 7 at each read. It writes an optional record after a
 * version-1 header, starts the form, and selects the mnu10 length before showing it. Tests open
 * each question by calling tmrQuestionTimer, give countdown ticks with tmrRestTimer, and answer
 * with the digit key matching rightPosition. The destructor drops the form before clearing both
 * clock sources, so the form never outlives them.
 */
#include "TestSupport.h"

#include "app/Unit1.h"
#include "core/Deck.h"
#include "core/LearningRecord.h"
#include "core/Random.h"
#include "dialogs/frmResult.h"
#include "dialogs/frmReview.h"
#include "dialogs/frmStats.h"
#include "platform/Controls.h"
#include "platform/ErrorDisplay.h"
#include "platform/TickCount.h"
#include "platform/Timer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

// Keyboard play, the learning record kept by the game, the review menu
// item and the practice game, on the real main window.
class TestLearning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installErrorDisplay(); }

    void keyboardOnlyGameToSavedLine();
    void keysThatDoNothing_data();
    void keysThatDoNothing();
    void lifelineKeys();
    void heldKeyAnswersOnce();
    void recordUpdatedEachQuestionAndSavedAtTheEnd();
    void badLineAtStartUp();
    void reviewListsMetPerfumesInTheCatalogue();
    void practiceNeverReachesTheScoreLog();
    void practiceWithNothingMet();
    void progressWindowFollowsGamesAndDueReminderKeepsOut();

private:
    static QStatusBar *stb(const TMainForm &form) { return control<QStatusBar>(form, "stb"); }
    struct Game
    {
        ProgramFolderFixture folder;
        MessageBoxRecorder boxes;
        // Tick value returned to the form; tests move it by hand between opening and answering a
        // question.
        quint32 now = 1000;
        // Each read adds 7 first, so no two reads return the same value.
        int timeOfDay = 36000000;
        std::unique_ptr<TMainForm> form;

        explicit Game(int pictures, const QByteArray &record = {})
        {
            folder.addPictures(pictures);
            // An empty record means no learning file is written at all.
            if (!record.isEmpty())
                write(learning::kFileName, "# Nirvelle learning record 1\n" + record);
            // Both lambdas capture this, so the sources read this Game's fields until the
            // destructor clears them.
            setTickCountSource([this] { return now; });
            rng::setTimeOfDayClock([this] { return timeOfDay += 7; });
            form = std::make_unique<TMainForm>();
            form->startUp();
            form->mnu50Click(form->findChild<QAction *>(QStringLiteral("mnu10")));
            form->show();
        }
        ~Game()
        {
            form.reset();
            setTickCountSource({});
            rng::setTimeOfDayClock({});
        }
        void write(const QString &name, const QByteArray &bytes) const { writeFile(folder.path() + name, bytes); }
        QByteArray read(const QString &name) const { return readFile(folder.path() + name); }
        QPushButton *button(int k) const
        {
            return form->findChild<QPushButton *>(QStringLiteral("spdAnswer%1").arg(k));
        }
        // Positions 1 to 4 map to Key_1 to Key_4 through Qt::Key_0 + k, and to the buttons
        // spdAnswer1 to spdAnswer4.
        int rightKey() const { return form->game().rightPosition(); }
        int visibleCount() const
        {
            int n = 0;
            for (int k = 1; k <= 4; ++k)
                n += button(k)->isHidden() ? 0 : 1;
            return n;
        }
        void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
        {
            QTest::keyClick(form.get(), Qt::Key(key), modifiers);
        }
        // QuestionNo is 1-based, so QuestionNo() - 1 indexes the current question in QuestionList.
        QString asked() const { return deck::displayName(form->QuestionList()->at(form->QuestionNo() - 1)); }
    };
};

void TestLearning::keyboardOnlyGameToSavedLine()
{
    Game game(30);
    TMainForm &form = *game.form;
    // The window must be active for Alt+F to reach the menu bar.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Alt+F opens the file menu, S starts the game.
    game.key(Qt::Key_F, Qt::AltModifier);
    // The popup opens asynchronously, so this polls until it appears.
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_S);
    QVERIFY(form.Playing());

    for (int q = 0; q < 10; ++q) {
        // Each call opens the next question; the clock then moves one second before the answer.
        form.tmrQuestionTimer();
        game.now += 1000;
        // Main row and keypad alike.
        game.key(Qt::Key_0 + game.rightKey(), q % 2 ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(stb(form)->currentMessage(), QStringLiteral("○正解！！"));
    }
    QCOMPARE(form.score().CorrectCount, 10);

    ModalDialogAction save([](QDialog &dialog) {
        QVERIFY(qobject_cast<TGameResult *>(&dialog));
        // The offscreen platform leaves the main window active under a
        // modal dialog; a window manager activates the dialog.
        QApplication::setActiveWindow(&dialog);
        QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
        // The accelerator presses its button as an animated click.
        const bool closed = QTest::qWaitFor([&] { return !dialog.isVisible(); });
        // Rejecting on a timeout still ends the modal loop, so a failure cannot hang the run.
        if (!closed)
            dialog.reject();
        QVERIFY(closed);
    });
    // After ten answers this call ends the game and shows the result dialog that the action
    // handles.
    form.tmrQuestionTimer();
    QVERIFY(save.done());
    QVERIFY(!form.Playing());
    const QByteArray log = game.read(QStringLiteral("log.dat"));
    QVERIFY2(log.startsWith("10,"), log.constData());
    // Exactly one line is added to the log.
    QCOMPARE(log.count('\n'), 1);
}

void TestLearning::keysThatDoNothing_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    // Three states times four keys give twelve rows. Two more rows have a question open: Ctrl+1,
    // and 5, which has no button.
    for (const char *when : {"before a game", "during the pause", "while waiting for question 1"}) {
        QTest::addRow("%s: 1", when) << when << int(Qt::Key_1) << 0;
        QTest::addRow("%s: keypad 4", when) << when << int(Qt::Key_4) << int(Qt::KeypadModifier);
        QTest::addRow("%s: Q", when) << when << int(Qt::Key_Q) << 0;
        QTest::addRow("%s: R", when) << when << int(Qt::Key_R) << 0;
    }
    QTest::addRow("question open: Ctrl+1") << "question open" << int(Qt::Key_1) << int(Qt::ControlModifier);
    QTest::addRow("question open: 5") << "question open" << int(Qt::Key_5) << 0;
}

void TestLearning::keysThatDoNothing()
{
    QFETCH(QString, when);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Game game(30);
    TMainForm &form = *game.form;
    // Before a game nothing is done. Waiting only starts the game. The other two open question 1,
    // and the pause also answers it correctly.
    if (when != QLatin1String("before a game")) {
        form.mnuStartClick();
        if (when != QLatin1String("while waiting for question 1"))
            form.tmrQuestionTimer();
        if (when == QLatin1String("during the pause"))
            form.spdAnswer1Click(game.button(game.rightKey()));
    }
    // Snapshot of everything the key could change, compared after the press.
    const QString status = stb(form)->currentMessage();
    const int score = form.score().Score, correct = form.score().CorrectCount, combo = form.score().Combo;
    const bool countdown = control<TTimer>(form, "tmrRest")->enabled(), rescue = form.RescueReady();

    game.key(key, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(stb(form)->currentMessage(), status);
    QCOMPARE(form.score().Score, score);
    QCOMPARE(form.score().CorrectCount, correct);
    QCOMPARE(form.score().Combo, combo);
    QCOMPARE(control<TTimer>(form, "tmrRest")->enabled(), countdown);
    QCOMPARE(form.RescueReady(), rescue);
    // All four buttons and all four lifeline images must stay shown.
    QCOMPARE(game.visibleCount(), 4);
    for (TImage *image : {control<TImage>(form, "imgSaving1"), control<TImage>(form, "imgSaving2"),
                          control<TImage>(form, "imgSaving3"), control<TImage>(form, "imgSaving4")})
        QVERIFY(!image->isHidden());
}

void TestLearning::lifelineKeys()
{
    Game game(30);
    TMainForm &form = *game.form;
    form.mnuStartClick();
    form.tmrQuestionTimer();

    game.key(Qt::Key_W); // the second two-choice lifeline
    QVERIFY(control<TImage>(form, "imgSaving2")->isHidden());
    QCOMPARE(game.visibleCount(), 2);
    // A hidden button's key does nothing; the question stays open.
    int hidden = 1;
    // Finds the first hidden button; one exists because two of the four are hidden.
    while (!game.button(hidden)->isHidden())
        ++hidden;
    game.key(Qt::Key_0 + hidden);
    // The countdown still running means the question was not answered.
    QVERIFY(control<TTimer>(form, "tmrRest")->enabled());
    // A second lifeline on the same question is refused as a click is.
    game.key(Qt::Key_R);
    QCOMPARE(stb(form)->currentMessage(), QStringLiteral("すでに救済処置を使っているので使えません！"));
    // The refused lifeline's image stays shown.
    QVERIFY(!control<TImage>(form, "imgSaving4")->isHidden());
    game.key(Qt::Key_0 + game.rightKey());
    QCOMPARE(form.score().CorrectCount, 1);

    form.tmrQuestionTimer();
    game.key(Qt::Key_R); // the sure answer
    QVERIFY(control<TImage>(form, "imgSaving4")->isHidden());
    QCOMPARE(game.visibleCount(), 1);
    game.key(Qt::Key_0 + game.rightKey());
    QCOMPARE(form.score().CorrectCount, 2);

    form.tmrQuestionTimer();
    game.key(Qt::Key_W); // used: nothing, no refusal text either
    // RescueReady stays true and all four buttons stay shown.
    QVERIFY(form.RescueReady());
    QCOMPARE(game.visibleCount(), 4);
}

void TestLearning::heldKeyAnswersOnce()
{
    Game game(30);
    TMainForm &form = *game.form;
    form.mnuStartClick();
    form.tmrQuestionTimer();
    const int k = game.rightKey();
    game.key(Qt::Key_0 + k);
    form.tmrQuestionTimer();
    // The last argument marks the event as autorepeat, standing for the same digit still held when
    // question 2 opens.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_0 + k, Qt::NoModifier, QString::number(k), true);
    QApplication::sendEvent(&form, &repeat);
    QVERIFY(control<TTimer>(form, "tmrRest")->enabled()); // the new question is still open
    QCOMPARE(form.QuestionNo(), 2);
    QCOMPARE(form.score().CorrectCount, 1);
}

void TestLearning::recordUpdatedEachQuestionAndSavedAtTheEnd()
{
    Game game(30, "P0029\t4\t6\t5\t-\t-\nGone for good\t2\t3\t1\t-\t-\n");
    TMainForm &form = *game.form;
    const QString path = game.folder.path() + learning::kFileName;
    const QByteArray before = game.read(learning::kFileName);
    form.mnuStartClick();

    QStringList right, wrong, late;
    for (int q = 0; q < 10; ++q) {
        form.tmrQuestionTimer();
        const QString asked = game.asked();
        // q cycles right, wrong, late: q = 0, 3, 6, 9 are right; 1, 4, 7 wrong; 2, 5, 8 late.
        if (q % 3 == 0) {
            game.key(Qt::Key_0 + game.rightKey());
            right << asked;
        } else if (q % 3 == 1) {
            // rightKey % 4 + 1 always gives a different key: 4 becomes 1, 2 becomes 3.
            const int wrongKey = game.rightKey() % 4 + 1;
            // The picked name is read before the key press moves the game on.
            const QString picked = form.game().nameAt(wrongKey);
            game.key(Qt::Key_0 + wrongKey);
            wrong << asked + QLatin1Char('=') + picked;
        } else {
            // Ten countdown ticks with no answer, which the saved record must show as TimedOut.
            for (int tick = 0; tick < 10; ++tick)
                form.tmrRestTimer();
            late << asked;
        }
        // Updated at once, written only at the end.
        const learning::Entry *entry = form.learningRecord().find(asked);
        QVERIFY(entry);
        // A right answer moves a new perfume to box 2, and P0029 from 4 to 5. Wrong or late
        // answers put the perfume in box 1.
        QCOMPARE(entry->box, q % 3 == 0 ? (asked == QLatin1String("P0029") ? 5 : 2) : 1);
        // The file bytes stay as they were until the game ends.
        QCOMPARE(game.read(learning::kFileName), before);
    }
    // Stopping the game writes the record.
    form.mnuStopClick();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const learning::Record saved = learning::Record::parse(file.readAll());
    for (const QString &name : right)
        QCOMPARE(saved.find(name)->lastGame, learning::Outcome::Right);
    for (const QString &pair : wrong) {
        const learning::Entry *entry = saved.find(pair.section(u'=', 0, 0));
        QCOMPARE(entry->lastGame, learning::Outcome::Wrong);
        QCOMPARE(entry->picked, pair.section(u'=', 1));
        QVERIFY(entry->lastMissed > 0);
    }
    for (const QString &name : late)
        QCOMPARE(saved.find(name)->lastGame, learning::Outcome::TimedOut);
    // A perfume no longer in the catalogue is kept.
    QCOMPARE(saved.find(QStringLiteral("Gone for good"))->box, 2);
}

void TestLearning::badLineAtStartUp()
{
    // The first record line is rejected and the second is kept.
    Game game(12, "P0001\t9\t1\t0\t-\t-\nP0002\t2\t1\t1\t-\t-\n");
    const QStringList texts = game.boxes.texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY(texts[0].contains(QStringLiteral("learning.txt.rejected")));
    QVERIFY(texts[0].contains(QStringLiteral("2行目")));
    QCOMPARE(game.boxes.requests()[0].icon, MsgIcon::Warning);
    QVERIFY(!game.form->learningRecord().find(QStringLiteral("P0001")));
    QCOMPARE(game.form->learningRecord().find(QStringLiteral("P0002"))->box, 2);
    // The rejected line is copied byte for byte into learning.txt.rejected.
    QCOMPARE(game.read(QStringLiteral("learning.txt.rejected")), "P0001\t9\t1\t0\t-\t-\n");

    // The good lines live on after a game; the bad one stays set aside.
    game.form->mnuStartClick();
    game.form->tmrQuestionTimer();
    game.form->spdAnswer1Click(game.button(game.rightKey()));
    game.form->mnuStopClick();
    const QByteArray saved = game.read(learning::kFileName);
    QVERIFY(saved.startsWith("# Nirvelle learning record 2\n")); // converted at the first save
    QVERIFY(saved.contains("P0002\t"));
    QVERIFY(!saved.contains("P0001\t9"));
    // The save leaves the set-aside file unchanged.
    QCOMPARE(game.read(QStringLiteral("learning.txt.rejected")), "P0001\t9\t1\t0\t-\t-\n");
}

void TestLearning::reviewListsMetPerfumesInTheCatalogue()
{
    // Gone is not in the catalogue of 12, so only P0003 and P0005 should be listed. P0003's last
    // field names the perfume picked.
    Game game(12, "P0003\t1\t2\t0\t2025-01-01T00:00:00Z\twrong:P0004\nP0005\t3\t2\t2\t-\t-\nGone\t1\t1\t0\t-\t-\n");
    TMainForm &form = *game.form;
    auto *item = form.findChild<QAction *>(QStringLiteral("mnuReview"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("復習(&R)"));
    QVERIFY(control<QMenu>(form, "mnuFile")->actions().contains(item));

    QStringList names;
    ModalDialogAction look([&](QDialog &dialog) {
        auto *review = qobject_cast<TReview *>(&dialog);
        QVERIFY(review);
        QCOMPARE(review->windowTitle(), QStringLiteral("復習"));
        const QAbstractItemModel *model = control<QTableView>(*review, "lsReview")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, TReviewItems::Name).data().toString();
        // Row 0's LastGame column shows the picked name from P0003's entry.
        QCOMPARE(model->index(0, TReviewItems::LastGame).data().toString(), QStringLiteral("『P0004』を選択"));
        control<QPushButton>(*review, "btnClose")->click();
    });
    item->trigger();
    QVERIFY(look.done());
    QCOMPARE(names, (QStringList{"P0003", "P0005"}));
    // Closing the review without practising starts no game.
    QVERIFY(!form.Playing());
}

void TestLearning::practiceNeverReachesTheScoreLog()
{
    // Two met perfumes out of thirty: a practice of 10 asks those two.
    Game game(30, "P0007\t3\t4\t3\t-\t-\nP0011\t1\t2\t0\t2025-01-01T00:00:00Z\t-\n");
    TMainForm &form = *game.form;
    ModalDialogAction practise([](QDialog &dialog) {
        auto *review = qobject_cast<TReview *>(&dialog);
        QVERIFY(review);
        // The length is chosen by its text, not by its index.
        control<QComboBox>(*review, "cmbLength")
            ->setCurrentIndex(control<QComboBox>(*review, "cmbLength")->findText(QStringLiteral("10")));
        control<QPushButton>(*review, "btnPractice")->click();
    });
    form.mnuReviewClick();
    QVERIFY(practise.done());
    QVERIFY(form.Playing());
    QVERIFY(form.practising());
    QVERIFY(!control<QLabel>(form, "lblPractice")->isHidden());
    QCOMPARE(control<QLabel>(form, "lblPractice")->text(), QStringLiteral("練習中"));

    QStringList asked;
    for (int q = 0; q < 2; ++q) {
        form.tmrQuestionTimer();
        asked << game.asked();
        // Three distinct wrong names from the whole catalogue.
        QSet<QString> names;
        for (int k = 1; k <= 4; ++k)
            names << game.button(k)->text();
        // Four distinct texts means no wrong name repeats the right one or another wrong one.
        QCOMPARE(names.size(), 4);
        QVERIFY(!control<QLabel>(form, "lblPractice")->isHidden()); // survives the status bar's clearing
        game.key(Qt::Key_0 + game.rightKey());
    }
    asked.sort(); // the practice shuffles what it chose
    QCOMPARE(asked, (QStringList{"P0007", "P0011"}));
    // Read now so the game length setting can be compared after the practice ends.
    const QString checked = form.findChild<QAction *>(QStringLiteral("mnu10"))->text();

    // Cleared so that only the end notice is counted.
    game.boxes.clear();
    form.tmrQuestionTimer(); // the end: a notice, no result dialog
    QVERIFY(!form.Playing());
    QVERIFY(!form.practising());
    QVERIFY(control<QLabel>(form, "lblPractice")->isHidden());
    QCOMPARE(game.boxes.texts().size(), 1);
    QVERIFY(game.boxes.texts()[0].contains(QStringLiteral("練習が終わりました")));
    // No score log is written.
    QVERIFY(!QFile::exists(game.folder.path() + QStringLiteral("log.dat")));
    QCOMPARE(form.QuestionCount(), checked.toInt()); // the game length setting is untouched

    // The boxes moved all the same.
    QFile file(game.folder.path() + learning::kFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const learning::Record saved = learning::Record::parse(file.readAll());
    // Both perfumes were answered right: P0011 moves from box 1 to 2, and P0007 from 3 to 4.
    QCOMPARE(saved.find(QStringLiteral("P0011"))->box, 2);
    QCOMPARE(saved.find(QStringLiteral("P0007"))->box, 4);
}

void TestLearning::practiceWithNothingMet()
{
    Game game(12);
    // With no record, practice refuses with one box and starts no game.
    game.form->startPractice(10);
    QVERIFY(!game.form->Playing());
    QCOMPARE(game.boxes.texts().size(), 1);
}

// The status bar tells what is due only outside a game, over nothing of
// the game's; the progress window opens next to review and shows a game
// that ends while it is open.
void TestLearning::progressWindowFollowsGamesAndDueReminderKeepsOut()
{
    Game game(30, "P0003\t1\t1\t0\t-\t-\n"); // box 1: due at once
    TMainForm &form = *game.form;
    QCOMPARE(stb(form)->currentMessage(), QStringLiteral("いま復習する香水が 1 件あります（ﾌｧｲﾙ → 復習）"));

    const QList<QAction *> items = control<QMenu>(form, "mnuFile")->actions();
    const qsizetype review = items.indexOf(control<QAction>(form, "mnuReview"));
    // The progress item comes right after review in the file menu.
    QCOMPARE(items.value(review + 1)->objectName(), QStringLiteral("mnuStats"));
    QCOMPARE(items.value(review + 1)->text(), QStringLiteral("成績(&G)"));
    form.mnuStatsClick();
    auto *stats = form.findChild<TStats *>();
    QVERIFY(stats && stats->isVisible());
    // Thirty perfumes with one met gives 29 new and 1 learning, and that one is due today.
    QCOMPARE(stats->learning().perState[int(fsrs::State::New)], 29);
    QCOMPARE(stats->learning().perState[int(fsrs::State::Learning)], 1);
    QCOMPARE(stats->learning().duePerDay[0], 1);

    // The only met perfume is P0003, so the practice asks it.
    form.startPractice(10);
    form.tmrQuestionTimer();
    QCOMPARE(game.asked(), QStringLiteral("P0003"));
    game.now += 800;
    game.key(Qt::Key_0 + game.rightKey()); // Easy: in review, days away
    form.tmrQuestionTimer();
    QVERIFY(!form.Playing());
    // The open window updated without being reopened: P0003 is now in review and nothing is due
    // today.
    QCOMPARE(stats->learning().perState[int(fsrs::State::Review)], 1);
    QCOMPARE(stats->learning().duePerDay[0], 0);
    // The game's last verdict stays in the status bar.
    QCOMPARE(stb(form)->currentMessage(), QStringLiteral("○正解！！"));
    form.mnuStatsClick(); // brought up again, not a second one
    QCOMPARE(form.findChildren<TStats *>().size(), 1);
}

QTEST_MAIN(TestLearning)
#include "tst_learning.moc"
