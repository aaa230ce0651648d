/*
 * Drives the Game model without a window, using a fake tick counter and a fake time-of-day source
 * for the random generator, so every game is reproducible. Fixture builds a catalogue of numbered
 * .bmp names. Its play helper turns a compact step string into a new question, an optional
 * lifeline and a right, wrong or timed-out answer. The data-driven tests check score, run, correct
 * count and clock after whole sequences; what one answer reports through its return value, the
 * answered signal and the learning record; and how lifelines are used, refused or unavailable. The
 * rest cover ignored events, how questions and wrong names are drawn, game resets, practice,
 * learning-record changes and key mapping.
 */
#include "core/Deck.h"
#include "core/Game.h"
#include "core/Random.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The quiz rules on the game model alone, no window: answer sequences with
// their times, the countdown, the lifelines, keys, and what each answer
// reports to the learning record.
class TestGameModel : public QObject
{
    Q_OBJECT

private slots:
    void answerSequences_data();
    void answerSequences();
    void answerReports_data();
    void answerReports();
    void lifelineSequences_data();
    void lifelineSequences();
    void eventsOutsideAnOpenQuestionCountNothing();
    void questionsDrawFromTheDeck();
    void smallCatalogueLeavesAPositionEmpty();
    void rankedGameShufflesTheCatalogueInPlace();
    void newGameResetsScoreLifelinesAndOpenQuestion();
    void practiceAsksItsQuestionsWithCatalogueNames();
    void learningGameBeginsAtTheFirstAnswer();
    void keys_data();
    void keys();
};

namespace {

// A game on a catalogue of P0000.bmp, P0001.bmp, ... with the tick count
// and the random source's clock in the test's hands.
struct Fixture
{
    // Near the wrap of the 32-bit tick count: answer times are differences.
    quint32 now = 0xFFFFF000u;
    int timeOfDay = 36000000;
    std::unique_ptr<Game> game;

    explicit Fixture(int perfumes)
    {
        // Each call advances the fake time of day by 7 and returns the new value, giving the
        // random source a fixed but changing sequence; the destructor clears it with an empty
        // function.
        rng::setTimeOfDayClock([this] { return timeOfDay += 7; });
        // The game reads its tick count through this lambda, so tests move time by changing now.
        // game is the last member and is destroyed first, so the captured this outlives every
        // call.
        game = std::make_unique<Game>([this] { return now; });
        QStringList catalogue;
        // Names are zero-padded to four digits: 0 gives P0000.bmp and 29 gives P0029.bmp.
        for (int i = 0; i < perfumes; ++i)
            catalogue << QStringLiteral("P%1.bmp").arg(i, 4, 10, QLatin1Char('0'));
        game->setCatalogue(catalogue);
    }
    ~Fixture() { rng::setTimeOfDayClock({}); }

    int wrongPosition() const
    {
        // Returns the first visible position other than the right one, or 0 when only the right
        // one is visible, as after the sure answer.
        for (int k = 1; k <= Game::kPositions; ++k)
            if (k != game->rightPosition() && !game->hidden(k))
                return k;
        return 0;
    }
    int choicesLeft() const
    {
        int n = 0;
        for (int k = 1; k <= Game::kPositions; ++k)
            n += game->hidden(k) ? 0 : 1;
        return n;
    }
    // Lets the countdown run out; the last tick gives the time-out.
    std::optional<Game::Answer> timeOut()
    {
        // Advances the clock 10000 ms before ticking, so a time-out reports an answer time of
        // 10000, as answerReports expects.
        now += 10000;
        std::optional<Game::Answer> last;
        for (int tick = 0; tick < Game::kCountdownSeconds; ++tick) {
            last = game->tick();
            // Any answer before the final tick makes the helper return nothing, which fails the
            // caller's QVERIFY.
            if (tick < Game::kCountdownSeconds - 1 && last)
                return std::nullopt; // too early
        }
        return last;
    }
    // One step of a sequence: "R1200" right after 1200 ms, "W800" wrong,
    // "T" the countdown running out; a "2" or "4" prefix uses that lifeline
    // first (at once).
    std::optional<Game::Answer> play(QString step)
    {
        // Every step opens a new question first, so a sequence string holds exactly one step per
        // question.
        game->nextQuestion();
        if (step.front().isDigit()) {
            // A lifeline that is not Used ends the step with no answer, so the caller's check
            // fails instead of playing on.
            if (game->useLifeline(step.front().digitValue()) != Game::LifelineResult::Used)
                return std::nullopt;
            step.remove(0, 1);
        }
        if (step == QLatin1String("T"))
            return timeOut();
        // The digits after the letter are the answer time in ms. now starts 4096 ms below 2^32, so
        // any sequence whose times pass 4096 ms in total, such as "R10400", crosses the wrap of
        // the quint32.
        now += quint32(step.mid(1).toInt());
        // Any letter other than R answers at wrongPosition.
        return game->answer(step.front() == u'R' ? game->rightPosition() : wrongPosition());
    }
};

// Turns an outcome into the words used in the data tables; a value outside the three gives an
// empty string.
QString outcomeText(Game::Outcome outcome)
{
    switch (outcome) {
    case Game::Outcome::Right: return QStringLiteral("right");
    case Game::Outcome::Wrong: return QStringLiteral("wrong");
    case Game::Outcome::TimedOut: return QStringLiteral("timeout");
    }
    return {};
}

} // namespace

void TestGameModel::answerSequences_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("combo");
    QTest::addColumn<int>("correct");
    QTest::addColumn<QString>("clock");

    // The clock shows minutes, seconds and hundredths, so 2345 ms reads 00:02`34.
    QTest::newRow("a right answer after 2345 ms scores 770") << "R2345" << 770 << 1 << 1 << "00:02`34";
    QTest::newRow("the fifth in a run scores double") << "R0 R0 R0 R0 R1000" << 5800 << 5 << 5 << "00:01`00";
    // Answer times add up on the clock: 9950 + 9951 ms reads 00:19`90.
    QTest::newRow("at 9950 ms still 10 points, at 9951 none") << "R9950 R9951" << 10 << 2 << 2 << "00:19`90";
    QTest::newRow("a right click handled late takes no points away") << "R10400" << 0 << 1 << 1 << "00:10`40";
    // Seven right answers then a wrong one after 1 s: the run of seven drops to three, and the
    // clock reads 10 s rather than the 1 s the wrong answer took.
    QTest::newRow("a wrong answer halves the run and costs ten seconds")
        << "R0 R0 R0 R0 R0 R0 R0 W1000" << 10000 << 3 << 7 << "00:10`00";
    // The time-out drops the run of five to two and puts 10 s on the clock, like the wrong answer
    // above.
    QTest::newRow("a time-out is a wrong answer") << "R0 R0 R0 R0 R0 T" << 6000 << 2 << 5 << "00:10`00";
    QTest::newRow("lifelines leave the scoring alone") << "2R500 4R0" << 1950 << 2 << 2 << "00:00`50";
    QTest::newRow("the sure answer still times out") << "4T" << 0 << 0 << 0 << "00:10`00";
    QTest::newRow("a whole game ends with the last run, not the best")
        << "R2345 R1000 W1500 T 2R500 4R0 R9951 R3000 R2000 W4000" << 5920 << 2 << 7 << "00:48`79";
}

void TestGameModel::answerSequences()
{
    QFETCH(QString, steps);
    QFETCH(int, score);
    QFETCH(int, combo);
    QFETCH(int, correct);
    QFETCH(QString, clock);

    const QStringList list = steps.split(u' ');
    Fixture f(30);
    // The game is exactly as long as the step list, so atEnd must hold right after the last step.
    f.game->startRanked(int(list.size()));
    for (const QString &step : list) {
        QVERIFY2(f.play(step), qPrintable(step));
        // Each answer closes the question until the next nextQuestion call.
        QVERIFY(!f.game->questionOpen());
    }
    QVERIFY(f.game->atEnd());
    QCOMPARE(f.game->score().Score, score);
    QCOMPARE(f.game->score().Combo, combo);
    QCOMPARE(f.game->score().CorrectCount, correct);
    QCOMPARE(clockText(f.game->score().PlayTime), clock);
}

void TestGameModel::answerReports_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("answerMs");
    QTest::addColumn<Game::Lifeline>("lifeline");
    QTest::addColumn<int>("points");
    // How the perfume's first review was graded, seen in its next due time:
    // Again one minute on, Hard six, Good ten, Easy eight days.
    QTest::addColumn<qint64>("dueAfter");

    const qint64 again = 60, hard = 360, good = 600, easy = 8 * 86400;
    QTest::newRow("right within 2 s: Easy") << "R1500"
                                            << "right" << 1500 << Game::Lifeline::None << 850 << easy;
    QTest::newRow("right within 5 s: Good") << "R4200"
                                            << "right" << 4200 << Game::Lifeline::None << 580 << good;
    QTest::newRow("right later: Hard") << "R7000"
                                       << "right" << 7000 << Game::Lifeline::None << 300 << hard;
    // Lifeline digits 1 to 3 all report TwoChoice and 4 reports SureAnswer, as these rows show.
    QTest::newRow("right after two choices: Hard") << "2R500"
                                                   << "right" << 500 << Game::Lifeline::TwoChoice << 950 << hard;
    QTest::newRow("wrong after two choices") << "1W700"
                                             << "wrong" << 700 << Game::Lifeline::TwoChoice << 0 << again;
    QTest::newRow("right after the sure answer: Again") << "4R300"
                                                        << "right" << 300 << Game::Lifeline::SureAnswer << 970 << again;
    QTest::newRow("time-out after two choices") << "3T"
                                                << "timeout" << 10000 << Game::Lifeline::TwoChoice << 0 << again;
}

void TestGameModel::answerReports()
{
    QFETCH(QString, step);
    QFETCH(QString, outcome);
    QFETCH(int, answerMs);
    QFETCH(Game::Lifeline, lifeline);
    QFETCH(int, points);
    QFETCH(qint64, dueAfter);

    Fixture f(30);
    // The spy is attached before the game starts, so the single answered emission is caught.
    QSignalSpy reported(f.game.get(), &Game::answered);
    f.game->startRanked(10);
    // Taken before play opens the question, so it names the entry the coming question asks; both
    // reports must carry it.
    const QString asked = deck::displayName(f.game->nextEntry());
    const std::optional<Game::Answer> answer = f.play(step);
    QVERIFY(answer);
    QCOMPARE(reported.size(), 1);
    const auto sent = reported.first().first().value<Game::Answer>();
    // The returned answer and the one carried by the signal must agree field by field.
    for (const Game::Answer &a : {*answer, sent}) {
        QCOMPARE(a.perfume, asked);
        QCOMPARE(outcomeText(a.outcome), outcome);
        QCOMPARE(a.answerMs, answerMs);
        QCOMPARE(a.lifeline, lifeline);
        QCOMPARE(a.points, points);
    }
    const learning::Entry *entry = f.game->learningRecord().find(asked);
    QVERIFY(entry);
    QVERIFY(f.game->learningChanged());
    // A fresh perfume has exactly one review after this answer, so due minus lastReview reveals
    // the grade its first review got.
    QCOMPARE(entry->card.reps, 1);
    QCOMPARE(entry->card.due - entry->card.lastReview, dueAfter);
    if (outcome == QLatin1String("right")) {
        QVERIFY(answer->picked == asked);
        QCOMPARE(entry->lastGame, learning::Outcome::Right);
    } else if (outcome == QLatin1String("wrong")) {
        // A wrong answer records the picked name, which differs from the asked one, both in the
        // answer and in the learning entry.
        QVERIFY(!answer->picked.isEmpty() && answer->picked != asked);
        QCOMPARE(entry->lastGame, learning::Outcome::Wrong);
        QCOMPARE(entry->picked, answer->picked);
    } else {
        QVERIFY(answer->picked.isEmpty());
        QCOMPARE(entry->lastGame, learning::Outcome::TimedOut);
    }
}

void TestGameModel::lifelineSequences_data()
{
    // Each step uses a lifeline ("1" to "4"), answers right and opens the
    // next question ("next"), or answers and tries during the pause ("pause").
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("results"); // U used, R refused, X unavailable, one per lifeline step
    QTest::addColumn<int>("choicesLeft");

    QTest::newRow("two choices leave the right name and one other") << "1"
                                                                    << "U" << 2;
    QTest::newRow("the sure answer leaves the right name only") << "4"
                                                                << "U" << 1;
    QTest::newRow("a second lifeline on one question is refused") << "2 4 1"
                                                                  << "URR" << 2;
    QTest::newRow("each two-choice lifeline once a game") << "1 next 2 next 3 next 1"
                                                          << "UUUX" << 4;
    QTest::newRow("a spent lifeline is not offered even as a refusal") << "4 next 4"
                                                                       << "UX" << 4;
    QTest::newRow("nothing during the pause") << "pause 1"
                                              << "X" << 4;
}

void TestGameModel::lifelineSequences()
{
    QFETCH(QString, steps);
    QFETCH(QString, results);
    QFETCH(int, choicesLeft);

    Fixture f(30);
    f.game->startRanked(10);
    // Opens the first question; lifeline steps act on it until a "next" step opens another.
    f.game->nextQuestion();
    QString got;
    for (const QString &step : steps.split(u' ')) {
        if (step == QLatin1String("next") || step == QLatin1String("pause")) {
            // "next" answers right and opens a new question; "pause" answers and stays in the gap
            // between questions, where lifelines are unavailable.
            QVERIFY(f.game->answer(f.game->rightPosition()));
            if (step == QLatin1String("next"))
                f.game->nextQuestion();
            continue;
        }
        const int lifeline = step.toInt();
        // rescueReady is sampled before the call, so a Used result can be checked to flip it from
        // true to false.
        const bool ready = f.game->rescueReady();
        switch (f.game->useLifeline(lifeline)) {
        case Game::LifelineResult::Used:
            got += u'U';
            QVERIFY(ready && !f.game->rescueReady());
            QVERIFY(f.game->lifelineSpent(lifeline));
            break;
        case Game::LifelineResult::Refused: got += u'R'; break;
        case Game::LifelineResult::Unavailable: got += u'X'; break;
        }
        // Whatever the lifeline result, the right position stays visible.
        QVERIFY(!f.game->hidden(f.game->rightPosition()));
    }
    QCOMPARE(got, results);
    // Choices left are counted on the last question only.
    QCOMPARE(f.choicesLeft(), choicesLeft);
}

void TestGameModel::eventsOutsideAnOpenQuestionCountNothing()
{
    Fixture f(30);
    // Before any game starts, answers and ticks are ignored.
    QVERIFY(!f.game->answer(1)); // no game
    QVERIFY(!f.game->tick());
    f.game->startRanked(10);
    QVERIFY(!f.game->answer(f.game->rightPosition())); // waiting for question 1
    f.game->nextQuestion();
    // rest counts the questions not yet answered: 10 now, 9 after the one answer below.
    QCOMPARE(f.game->rest(), 10);
    QVERIFY(!f.game->answer(5));
    QVERIFY(!f.game->answer(-1));
    QVERIFY(f.game->useLifeline(4) == Game::LifelineResult::Used);
    // With only the right position visible, rightPosition() % 4 + 1 names another, hidden
    // position; for example 4 gives 1.
    QVERIFY(!f.game->answer(f.game->rightPosition() % 4 + 1)); // hidden by the lifeline
    QVERIFY(!f.game->tick());
    QVERIFY(f.game->questionOpen());
    QVERIFY(f.game->answer(f.game->rightPosition()));
    // The pause: a held press released, a stale tick, a second answer.
    QVERIFY(!f.game->answer(f.game->rightPosition()));
    QVERIFY(!f.game->answer(0));
    QVERIFY(!f.game->tick());
    QCOMPARE(f.game->rest(), 9);
    QCOMPARE(f.game->score().CorrectCount, 1);
    // The fake clock never moved, so the right answer added no play time.
    QCOMPARE(f.game->score().PlayTime, 0);
}

void TestGameModel::questionsDrawFromTheDeck()
{
    // The catalogue is only as large as the game, so the last questions run short of later entries
    // for wrong names.
    Fixture f(10);
    f.game->startRanked(10);
    const QStringList &deck = *f.game->deck();
    for (int q = 0; q < 10; ++q) {
        QCOMPARE(f.game->questionNo(), q);
        f.game->nextQuestion();
        QCOMPARE(f.game->nameAt(f.game->rightPosition()), deck::displayName(deck[q]));
        QCOMPARE(f.game->askedName(), deck::displayName(deck[q]));
        QSet<int> wrongPositions;
        for (int k = 1; k <= Game::kPositions; ++k) {
            if (k == f.game->rightPosition())
                continue;
            // nameAt gives display names while deck entries keep ".bmp", hence the suffix added
            // for the lookup. For q from 7 to 9 fewer than three later entries remain, so wrong
            // names may come from earlier positions.
            const int position = int(deck.indexOf(f.game->nameAt(k) + QStringLiteral(".bmp")));
            QVERIFY2(position >= 0 && position != q, qPrintable(f.game->nameAt(k)));
            // From the positions after the question while three remain.
            if (deck.size() - q - 1 >= 3)
                QVERIFY(position > q);
            wrongPositions << position;
        }
        QCOMPARE(wrongPositions.size(), 3);
        // Opening a question stamps the current tick, which stays at the fixture's start value
        // here because the clock never advances.
        QCOMPARE(f.game->questionStartTick(), f.now);
        QVERIFY(f.game->answer(f.game->rightPosition()));
    }
    QVERIFY(f.game->atEnd());
}

void TestGameModel::smallCatalogueLeavesAPositionEmpty()
{
    // Three perfumes fill only three positions, leaving one name empty.
    Fixture f(3);
    f.game->startRanked(3);
    f.game->nextQuestion();
    int empty = 0;
    for (int k = 1; k <= Game::kPositions; ++k)
        if (f.game->nameAt(k).isEmpty())
            empty = k;
    QVERIFY(empty != 0 && empty != f.game->rightPosition());
    // Picking the empty position still counts as an answer: Wrong, with nothing picked.
    const std::optional<Game::Answer> answer = f.game->answer(empty);
    QVERIFY(answer);
    QCOMPARE(answer->outcome, Game::Outcome::Wrong);
    QVERIFY(answer->picked.isEmpty());
}

void TestGameModel::rankedGameShufflesTheCatalogueInPlace()
{
    Fixture f(30);
    const QStringList before = f.game->catalogue();
    f.game->startRanked(10);
    // The deck points at the catalogue itself, so starting a ranked game reorders the catalogue.
    QCOMPARE(f.game->deck(), &f.game->catalogue());
    QVERIFY(f.game->catalogue() != before);
    QStringList after = f.game->catalogue();
    QStringList expected = before;
    after.sort();
    expected.sort();
    // The sorted lists match, so the shuffle kept the same names in a new order.
    QCOMPARE(after, expected);
    QCOMPARE(f.game->mode(), Game::Mode::Ranked);
    QVERIFY(f.game->playing() && !f.game->practising());
    QCOMPARE(f.game->length(), 10);
}

void TestGameModel::newGameResetsScoreLifelinesAndOpenQuestion()
{
    Fixture f(30);
    f.game->startRanked(10);
    QVERIFY(f.play(QStringLiteral("1R1000")));
    // Leaves a question open, so the new game must close it.
    f.game->nextQuestion();
    f.game->startRanked(20);
    QVERIFY(!f.game->questionOpen());
    QVERIFY(!f.game->tick());
    QCOMPARE(f.game->questionNo(), 0);
    QCOMPARE(f.game->score().Score, 0);
    QCOMPARE(f.game->score().PlayTime, 0);
    // Lifeline 1, spent in the previous game, is available again.
    QVERIFY(!f.game->lifelineSpent(1));
    f.game->stop();
    QVERIFY(!f.game->playing());
}

void TestGameModel::practiceAsksItsQuestionsWithCatalogueNames()
{
    Fixture f(30);
    const QStringList questions{QStringLiteral("P0011.bmp"), QStringLiteral("P0007.bmp")};
    f.game->startPractice(questions);
    QVERIFY(f.game->practising());
    QCOMPARE(f.game->length(), 2);
    // The deck is the practice list as given, in its given order.
    QCOMPARE(*f.game->deck(), questions);
    for (const QString &entry : questions) {
        f.game->nextQuestion();
        QCOMPARE(f.game->askedName(), deck::displayName(entry));
        // Three distinct wrong names from the whole catalogue.
        QSet<QString> names;
        for (int k = 1; k <= Game::kPositions; ++k)
            names << f.game->nameAt(k);
        // Four distinct names: the asked one and three wrong ones drawn from the 30-name
        // catalogue.
        QCOMPARE(names.size(), 4);
        QVERIFY(f.game->answer(f.game->rightPosition()));
    }
    QVERIFY(f.game->atEnd());
    f.game->stop();
    QVERIFY(!f.game->practising());
    // After stop, the mode reads Ranked again.
    QCOMPARE(f.game->mode(), Game::Mode::Ranked);
}

void TestGameModel::learningGameBeginsAtTheFirstAnswer()
{
    Fixture f(30);
    // Starts with a record whose P0029 entry last came out right; loading it does not count as a
    // change.
    f.game->setLearningRecord(learning::Record::parse("# Nirvelle learning record 1\nP0029\t2\t1\t1\t-\tright\n"));
    QVERIFY(!f.game->learningChanged());
    // A game stopped before its first answer keeps the last game's outcomes.
    f.game->startRanked(10);
    f.game->nextQuestion();
    f.game->stop();
    // Nothing was answered, so the loaded outcome stays as it was.
    QCOMPARE(f.game->learningRecord().find(QStringLiteral("P0029"))->lastGame, learning::Outcome::Right);
    QVERIFY(!f.game->learningChanged());

    f.game->startRanked(10);
    f.game->nextQuestion();
    const QString asked = f.game->askedName();
    QVERIFY(f.game->answer(f.wrongPosition()));
    QVERIFY(f.game->learningChanged());
    // The first answer resets earlier outcomes: unless P0029 was itself asked, its entry now reads
    // NotAsked.
    if (asked != QLatin1String("P0029"))
        QCOMPARE(f.game->learningRecord().find(QStringLiteral("P0029"))->lastGame, learning::Outcome::NotAsked);
    // Marking the record saved clears the changed flag.
    f.game->markLearningSaved();
    QVERIFY(!f.game->learningChanged());
}

void TestGameModel::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("number");

    // Digits 1 to 4 answer with or without the keypad modifier, Q, E and R pick lifelines with
    // Shift allowed, and Ctrl or Alt makes the key not the game's.
    QTest::newRow("1 answers at position 1") << int(Qt::Key_1) << 0 << int(Game::KeyAction::Answer) << 1;
    QTest::newRow("keypad 4 answers at position 4")
        << int(Qt::Key_4) << int(Qt::KeypadModifier) << int(Game::KeyAction::Answer) << 4;
    QTest::newRow("Q is the first lifeline") << int(Qt::Key_Q) << 0 << int(Game::KeyAction::Lifeline) << 1;
    QTest::newRow("Shift+E is the third")
        << int(Qt::Key_E) << int(Qt::ShiftModifier) << int(Game::KeyAction::Lifeline) << 3;
    QTest::newRow("R is the sure answer") << int(Qt::Key_R) << 0 << int(Game::KeyAction::Lifeline) << 4;
    QTest::newRow("Ctrl+1 is not the game's")
        << int(Qt::Key_1) << int(Qt::ControlModifier) << int(Game::KeyAction::None) << 0;
    QTest::newRow("Alt+Q neither") << int(Qt::Key_Q) << int(Qt::AltModifier) << int(Game::KeyAction::None) << 0;
    QTest::newRow("5 neither") << int(Qt::Key_5) << 0 << int(Game::KeyAction::None) << 0;
    // 0 and 5 fall outside positions 1 to 4.
    QTest::newRow("0 neither") << int(Qt::Key_0) << 0 << int(Game::KeyAction::None) << 0;
}

void TestGameModel::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, kind);
    QFETCH(int, number);
    // keyAction is static, so no game or fixture is needed.
    const Game::KeyAction action = Game::keyAction(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(action.kind), kind);
    QCOMPARE(action.number, number);
}

QTEST_GUILESS_MAIN(TestGameModel)
#include "tst_gamemodel.moc"
