/*
 * Checks the score arithmetic: answerPoints for one answer, maxScore for a run of right answers, a
 * GameScore fed right and wrong answers in order, and clockText for showing a time. The gameScore
 * cases compare both the running Score and the sum of the values rightAnswer returns, so the two
 * must agree.
 */
#include "core/Scoring.h"

#include <QTest>

#include <climits>

class TestScoring : public QObject
{
    Q_OBJECT

private slots:
    void answerPoints_data();
    void answerPoints();
    void maxScore_data();
    void maxScore();
    void gameScore_data();
    void gameScore();
    void clockText_data();
    void clockText();
};

void TestScoring::answerPoints_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<int>("combo");
    QTest::addColumn<int>("points");
    // Points are (10000 − ms) / 100 rounded half up, times ten, times 1 + combo / 5. At 2345 ms,
    // 76.55 rounds to 77, giving 770; at 3210 ms with combo 7, 67.9 rounds to 68 and is doubled to
    // 1360.
    QTest::newRow("first right answer") << 2345 << 1 << 770;
    QTest::newRow("combo 7, multiplier 2") << 3210 << 7 << 1360;
    QTest::newRow("combo 5 doubles") << 1000 << 5 << 1800;
    QTest::newRow("combo 4 does not") << 1000 << 4 << 900;
    QTest::newRow("instant, combo 10") << 0 << 10 << 3000;
    // At 9950 ms the base is 0.5, which rounds up to one step of ten; at 9951 ms, 0.49 rounds to
    // nothing; any later time gives 0, never a negative value, even at INT_MAX.
    QTest::newRow("9950 rounds up to 10") << 9950 << 1 << 10;
    QTest::newRow("9951 rounds down to 0") << 9951 << 1 << 0;
    QTest::newRow("at the limit") << 10000 << 1 << 0;
    QTest::newRow("late click, not negative") << 10150 << 1 << 0;
    QTest::newRow("late click with combo") << 20000 << 10 << 0;
    QTest::newRow("very late click does not wrap") << INT_MAX << 300 << 0;
}

void TestScoring::answerPoints()
{
    QFETCH(int, elapsedMs);
    QFETCH(int, combo);
    QFETCH(int, points);
    QCOMPARE(::answerPoints(elapsedMs, combo), points);
}

void TestScoring::maxScore_data()
{
    QTest::addColumn<int>("rightAnswers");
    QTest::addColumn<int>("score");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("before the first multiplier") << 4 << 4000;
    QTest::newRow("fifth answer doubles") << 5 << 6000;
    QTest::newRow("tenth triples") << 10 << 17000;
    // maxScore adds 1000 × (1 + k / 5) for k = 1 to n: for 10 that is four ones, five twos and a
    // three, 17 thousand in all; for 300 the multipliers sum to 9210.
    QTest::newRow("longest game") << 300 << 9210000;
}

void TestScoring::maxScore()
{
    QFETCH(int, rightAnswers);
    QFETCH(int, score);
    QCOMPARE(::maxScore(rightAnswers), score);
    // No game reaches more: the best answers all in one run.
    GameScore best;
    for (int k = 0; k < rightAnswers; ++k)
        best.rightAnswer(0);
    QCOMPARE(best.Score, score);
}

void TestScoring::gameScore_data()
{
    // Answers in order: an answer time for a right answer, -1 for a wrong one.
    QTest::addColumn<int>("comboBefore");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("combo");
    QTest::addColumn<int>("correct");
    QTest::addColumn<int>("playTime");
    using A = QList<int>;
    // rightAnswer raises Combo before scoring, so a combo of 6 before the answer scores with 7 and
    // is doubled.
    QTest::newRow("first right answer") << 0 << A{2345} << 770 << 1 << 1 << 2345;
    QTest::newRow("right answer making combo 7") << 6 << A{3210} << 1360 << 7 << 1 << 3210;
    // wrongAnswer halves Combo rounding down, scores nothing and counts 10000 ms of play time; a
    // late right answer counts its own time instead.
    QTest::newRow("wrong halves 7 to 3") << 7 << A{-1} << 0 << 3 << 0 << 10000;
    QTest::newRow("wrong halves 1 to 0") << 1 << A{-1} << 0 << 0 << 0 << 10000;
    QTest::newRow("late right answer: its time, no points") << 0 << A{10500} << 0 << 1 << 1 << 10500;
    QTest::newRow("fifth in a row doubles") << 0 << A{0, 0, 0, 0, 0} << 6000 << 5 << 5 << 0;
    // Five instant answers score 1000 four times and 2000 once; the miss halves combo 5 to 2, and
    // the next answer, at combo 3, adds 1000.
    QTest::newRow("a wrong answer halves the run") << 0 << A{0, 0, 0, 0, 0, -1, 0} << 7000 << 3 << 6 << 10000;
}

void TestScoring::gameScore()
{
    QFETCH(int, comboBefore);
    QFETCH(QList<int>, answers);
    QFETCH(int, score);
    QFETCH(int, combo);
    QFETCH(int, correct);
    QFETCH(int, playTime);
    GameScore game;
    game.Combo = comboBefore;
    int pointsSum = 0;
    for (const int e : answers) {
        if (e < 0)
            game.wrongAnswer();
        else
            pointsSum += game.rightAnswer(e);
    }
    QCOMPARE(game.Score, score);
    QCOMPARE(pointsSum, score);
    QCOMPARE(game.Combo, combo);
    QCOMPARE(game.CorrectCount, correct);
    QCOMPARE(game.PlayTime, playTime);
}

void TestScoring::clockText_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    // clockText writes minutes:seconds`hundredths. It drops leftover milliseconds rather than
    // rounding, and lets minutes grow past two digits, so 61234 ms is 1 minute, 1 second and 23
    // hundredths.
    QTest::newRow("zero") << 0 << QStringLiteral("00:00`00");
    QTest::newRow("below a hundredth") << 9 << QStringLiteral("00:00`00");
    QTest::newRow("one hundredth") << 10 << QStringLiteral("00:00`01");
    QTest::newRow("9 999") << 9999 << QStringLiteral("00:09`99");
    QTest::newRow("59 999") << 59999 << QStringLiteral("00:59`99");
    QTest::newRow("61 234") << 61234 << QStringLiteral("01:01`23");
    QTest::newRow("ten wrong answers") << 100000 << QStringLiteral("01:40`00");
    QTest::newRow("an hour") << 3600000 << QStringLiteral("60:00`00");
    QTest::newRow("minutes beyond 99") << 6000000 << QStringLiteral("100:00`00");
}

void TestScoring::clockText()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(::clockText(ms), text);
}

QTEST_GUILESS_MAIN(TestScoring)
#include "tst_scoring.moc"
