/*
 * Tests the seeded random helpers in rng and the deck drawing helpers built on them. FixedClock
 * makes the clock read by rng::randomize return a chosen value, so a reading gives a repeatable
 * sequence. The tests either replay the expected draws by hand and compare them, or try Seeds
 * readings and check ranges, distinctness and that every allowed outcome turns up at least once.
 * The drawing helpers are also checked to reseed on their own, so earlier draws do not change
 * their results. displayName and drawWrongNames are checked on fixed inputs.
 */
#include "core/Deck.h"
#include "core/Random.h"

#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

// Holds the reseeding clock at one reading for the fixture's lifetime.
class FixedClock
{
public:
    explicit FixedClock(int ms) { set(ms); }
    // Passing an empty function clears the fixed reading when the fixture goes out of scope.
    ~FixedClock() { rng::setTimeOfDayClock({}); }
    void set(int ms)
    {
        // The reading is captured by value, so set can be called again with another value.
        rng::setTimeOfDayClock([ms] { return ms; });
    }
};

// Builds distinct names P0.ico to P(n-1).ico, so any change of order is visible position by
// position.
QStringList numberedDeck(int n)
{
    QStringList deck;
    for (int i = 0; i < n; ++i)
        deck.append(QStringLiteral("P%1.ico").arg(i));
    return deck;
}

// How many clock readings each statistical test tries.
constexpr int Seeds = 300;

} // namespace

class TestDeck : public QObject
{
    Q_OBJECT

private slots:
    void reseedRepeatsTheSequence();
    void randomStaysInRange_data();
    void randomStaysInRange();
    void shuffle_data();
    void shuffle();
    void wrongPositions_data();
    void wrongPositions();
    void drawsReseedFromTheClock();
    void placement();
    void buttonsToHide_data();
    void buttonsToHide();
    void displayName_data();
    void displayName();
    void wrongNamesFromWholeCatalogue_data();
    void wrongNamesFromWholeCatalogue();
};

void TestDeck::reseedRepeatsTheSequence()
{
    FixedClock clock(45296789);
    // Each call reseeds from the clock and then takes 20 draws, so two calls at one reading must
    // give the same list.
    const auto draws = [] {
        rng::randomize();
        QList<int> values;
        for (int i = 0; i < 20; ++i)
            values.append(rng::random(1000000));
        return values;
    };
    const QList<int> first = draws();
    QCOMPARE(draws(), first);
    clock.set(45296790);
    // A reading one millisecond later must give a different sequence.
    QVERIFY(draws() != first);
}

void TestDeck::randomStaysInRange_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("one") << 1;
    QTest::newRow("four") << 4;
    QTest::newRow("seven") << 7;
    QTest::newRow("not a power of two, large") << 300;
}

void TestDeck::randomStaysInRange()
{
    QFETCH(int, n);
    FixedClock clock(1000);
    rng::randomize();
    QSet<int> seen;
    // 50 draws per possible value, 15000 for n = 300; every value from 0 to n-1 must turn up, and
    // none outside that range.
    for (int i = 0; i < 50 * n; ++i) {
        const int r = rng::random(n);
        QVERIFY2(r >= 0 && r < n, qPrintable(QString::number(r)));
        seen.insert(r);
    }
    QCOMPARE(seen.size(), n);
    // A range of 0 yields 0.
    QCOMPARE(rng::random(0), 0);
}

void TestDeck::shuffle_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("empty") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("ten") << 10;
    QTest::newRow("102") << 102;
    QTest::newRow("300") << 300;
}

// The shuffle reseeds, then takes one draw per position from the last down;
// every position moves, the later ones of a long deck included.
void TestDeck::shuffle()
{
    QFETCH(int, n);
    const QStringList original = numberedDeck(n);
    int stayedLate = 0;
    for (int seed = 0; seed < Seeds; ++seed) {
        FixedClock clock(7 * 3600000 + seed);
        QStringList deck = original;
        // This draw disturbs the generator's state; the equality below holds only if shuffle
        // reseeds before drawing.
        rng::random(5); // the shuffle must not depend on earlier draws
        deck::shuffle(deck);

        rng::randomize();
        QStringList replayed = original;
        // Replays the expected shuffle: from the last index down to 1, swap index i with random(i
        // + 1), which lies in 0..i.
        for (int i = n - 1; i > 0; --i)
            replayed.swapItemsAt(i, rng::random(i + 1));
        QCOMPARE(deck, replayed);

        // Only the rows with 102 and 300 entries reach index 101; for 300 entries, 199 positions
        // are counted per seed.
        for (int i = 101; i < n; ++i)
            stayedLate += deck.at(i) == original.at(i);
    }
    // An entry stays in its place with chance 1/n: about one per shuffle of
    // the whole deck, far fewer than the positions beyond 100.
    QVERIFY2(stayedLate <= Seeds * 3, qPrintable(QString::number(stayedLate)));
    if (n >= 10) {
        // Each late position takes many different entries over the seeds.
        QSet<QString> atLast;
        // These readings run from 0 to 299, unlike the readings of the first loop.
        for (int seed = 0; seed < Seeds; ++seed) {
            FixedClock clock(seed);
            QStringList deck = original;
            deck::shuffle(deck);
            atLast.insert(deck.last());
        }
        // At least min(n, 300) / 2 distinct last entries: 5 for ten entries, 150 for 300.
        QVERIFY2(atLast.size() >= std::min(n, Seeds) / 2, qPrintable(QString::number(atLast.size())));
    }
}

void TestDeck::wrongPositions_data()
{
    QTest::addColumn<int>("deckSize");
    QTest::addColumn<int>("question");
    QTest::newRow("first question") << 10 << 0;
    QTest::newRow("exactly three left") << 10 << 6;
    QTest::newRow("two left") << 10 << 7;
    QTest::newRow("one left") << 10 << 8;
    QTest::newRow("last of the deck") << 10 << 9;
    QTest::newRow("large deck") << 300 << 150;
    QTest::newRow("four entries, last") << 4 << 3;
    QTest::newRow("three entries") << 3 << 0;
    QTest::newRow("two entries") << 2 << 1;
    QTest::newRow("one entry") << 1 << 0;
}

void TestDeck::wrongPositions()
{
    QFETCH(int, deckSize);
    QFETCH(int, question);
    // Wrong answers come only from later positions when at least three remain: deck 10, question 6
    // allows {7, 8, 9}; question 7 leaves two, so any position but 7 is allowed.
    const bool laterOnly = deckSize - question - 1 >= 3;
    QSet<int> allowed;
    for (int p = laterOnly ? question + 1 : 0; p < deckSize; ++p) {
        if (p != question)
            allowed.insert(p);
    }

    QSet<int> seen;
    FixedClock clock(0);
    for (int seed = 0; seed < Seeds; ++seed) {
        clock.set(seed);
        const QList<int> positions = deck::drawWrongPositions(deckSize, question);
        // Three positions, or fewer in small decks: a two-entry deck gives 1 and a one-entry deck
        // gives 0, with an empty allowed set.
        QCOMPARE(positions.size(), std::min(3, deckSize - 1));
        const QSet<int> distinct(positions.begin(), positions.end());
        QCOMPARE(distinct.size(), positions.size());
        // QSet::contains with a set checks that every drawn position is allowed.
        QVERIFY2(allowed.contains(distinct), qPrintable(QStringLiteral("seed %1").arg(seed)));
        seen.unite(distinct);
    }
    // Over all seeds, every allowed position must appear at least once.
    QCOMPARE(seen, allowed);
}

// Each drawing step reseeds, so at one clock reading its result does not
// depend on the draws made before it.
void TestDeck::drawsReseedFromTheClock()
{
    // Each helper is called once at this reading; then each call is repeated after an extra draw
    // and must match.
    FixedClock clock(86399999);
    const QList<int> wrong = deck::drawWrongPositions(300, 10);
    const deck::AnswerPlacement placement = deck::placeAnswers();
    const auto hidden = deck::drawButtonsToHide(placement.rightButton);
    rng::random(7);
    QCOMPARE(deck::drawWrongPositions(300, 10), wrong);
    rng::random(7);
    // Only the wrong buttons are compared on the repeat.
    QCOMPARE(deck::placeAnswers().wrongButtons, placement.wrongButtons);
    rng::random(7);
    QCOMPARE(deck::drawButtonsToHide(placement.rightButton), hidden);
}

void TestDeck::placement()
{
    QSet<int> rightButtons;
    QSet<int> firstWrongButtons;
    FixedClock clock(0);
    for (int seed = 0; seed < Seeds; ++seed) {
        clock.set(seed);
        const deck::AnswerPlacement placement = deck::placeAnswers();
        QList<int> buttons(placement.wrongButtons.begin(), placement.wrongButtons.end());
        buttons.append(placement.rightButton);
        std::sort(buttons.begin(), buttons.end());
        // The right button and the wrong buttons together are the buttons 1 to 4, each once.
        QCOMPARE(buttons, (QList<int>{1, 2, 3, 4}));
        rightButtons.insert(placement.rightButton);
        firstWrongButtons.insert(placement.wrongButtons[0]);
    }
    // Every button turns up both as the right button and as the first wrong one over the seeds.
    QCOMPARE(rightButtons, (QSet<int>{1, 2, 3, 4}));
    QCOMPARE(firstWrongButtons, (QSet<int>{1, 2, 3, 4}));
}

void TestDeck::buttonsToHide_data()
{
    QTest::addColumn<int>("rightButton");
    for (int b = 1; b <= 4; ++b)
        QTest::addRow("right on %d", b) << b;
}

void TestDeck::buttonsToHide()
{
    QFETCH(int, rightButton);
    QSet<QPair<int, int>> pairs;
    FixedClock clock(0);
    for (int seed = 0; seed < Seeds; ++seed) {
        clock.set(seed);
        const auto [r1, r2] = deck::drawButtonsToHide(rightButton);
        QVERIFY(r1 >= 1 && r1 <= 4 && r2 >= 1 && r2 <= 4);
        QVERIFY(r1 != r2);
        QVERIFY(r1 != rightButton && r2 != rightButton);
        // The pair is stored smaller first, so order does not count; the three wrong buttons form
        // three such pairs.
        pairs.insert({std::min(r1, r2), std::max(r1, r2)});
    }
    QCOMPARE(pairs.size(), 3); // every pair of wrong buttons can be hidden
}

void TestDeck::displayName_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    // Only the last extension is removed, in any letter case; a name with no dot stays whole.
    QTest::newRow("icon") << QStringLiteral("A.ico") << QStringLiteral("A");
    QTest::newRow("inner dots kept") << QStringLiteral("Eau.de.X.ico") << QStringLiteral("Eau.de.X");
    QTest::newRow("upper-case extension") << QStringLiteral("X.ICO") << QStringLiteral("X");
    QTest::newRow("japanese") << QStringLiteral("シャネル.bmp") << QStringLiteral("シャネル");
    QTest::newRow("no extension") << QStringLiteral("plain") << QStringLiteral("plain");
}

void TestDeck::displayName()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QCOMPARE(deck::displayName(entry), name);
}

void TestDeck::wrongNamesFromWholeCatalogue_data()
{
    QTest::addColumn<QStringList>("catalogue");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("count");

    QStringList big;
    for (int i = 0; i < 50; ++i)
        big.append(QStringLiteral("P%1.ico").arg(i));
    // Wrong names come without their extension, as the check below for "P7" and "R" shows.
    QTest::newRow("large") << big << "P7.ico" << 3;
    // A.ico and A.bmp give the single name A, so A, B and C make 3.
    QTest::newRow("twins count once") << QStringList{"A.ico", "A.bmp", "B.ico", "B.bmp", "R.ico", "C.ico"} << "R.ico"
                                      << 3;
    // R.bmp shares the right answer's name and is not a wrong one, leaving A and B.
    QTest::newRow("right's twin is not wrong") << QStringList{"R.ico", "R.bmp", "A.ico", "B.ico"} << "R.ico" << 2;
    QTest::newRow("three perfumes") << QStringList{"A.ico", "R.ico", "B.ico"} << "R.ico" << 2;
    QTest::newRow("alone") << QStringList{"R.ico"} << "R.ico" << 0;
}

void TestDeck::wrongNamesFromWholeCatalogue()
{
    QFETCH(QStringList, catalogue);
    QFETCH(QString, right);
    QFETCH(int, count);
    const QStringList names = deck::drawWrongNames(catalogue, right);
    QCOMPARE(names.size(), count);
    // The drawn names must also be distinct.
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), count);
    QVERIFY(!names.contains(QStringLiteral("R")) && !names.contains(QStringLiteral("P7")));
}

QTEST_GUILESS_MAIN(TestDeck)
#include "tst_deck.moc"
