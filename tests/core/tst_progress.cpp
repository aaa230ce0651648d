/*
 * Checks the progress module: the score series for one question count drawn from a score log,
 * thinning of a long series to a maximum number of points, and the learning summary of fsrs cards
 * with due counts per day, cards per state and average recall. Log lines are built through
 * scoreLogLine so their checksums are valid, and cards through reviewCard with fixed difficulty.
 * All times are seconds on a fixed clock passed in explicitly, kNow being 15 hours after the
 * midnight kToday, so results never depend on the real time.
 */
#include "core/Progress.h"
#include "core/ScoreLog.h"

#include <QTest>

using fsrs::Card;
using fsrs::State;

namespace {

constexpr qint64 kDay = 86400;
constexpr qint64 kToday = 1'767'225'600; // a local midnight
constexpr qint64 kNow = kToday + 15 * 3600;

// Only question count, score and right answers vary; time and the last field are fixed.
QByteArray line(const char *count, const char *score, const char *right)
{
    return scoreLogLine({count, score, "01:00`00", right, "3"});
}

// "game:score:share%" per point, space-separated.
QString describe(const progress::ScoreSeries &series)
{
    // The share of right answers is rounded to a whole percent: 5 right of 10 prints "50%".
    QStringList parts;
    for (const progress::GamePoint &p : series.points)
        parts << QStringLiteral("%1:%2:%3%").arg(p.game).arg(p.score).arg(qRound(p.rightShare * 100));
    return parts.join(' ');
}

// By default a card was reviewed at kNow, in Review state with stability 10 and difficulty 5.
Card reviewCard(qint64 due, qint64 lastReview = kNow, double stability = 10, State state = State::Review)
{
    Card card;
    card.state = state;
    card.stability = stability;
    card.difficulty = 5;
    card.due = due;
    card.lastReview = lastReview;
    return card;
}

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void scoreSeries_data();
    void scoreSeries();
    void thinningKeepsPeaksAndTheBest_data();
    void thinningKeepsPeaksAndTheBest();
    void dueBars_data();
    void dueBars();
    void statesAndRecall();
};

void TestProgress::scoreSeries_data()
{
    QTest::addColumn<QList<QByteArray>>("log");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("points");
    QTest::addColumn<int>("best");

    // No points, and best is -1 for "no point".
    QTest::newRow("empty log") << QList<QByteArray>{} << "10"
                               << "" << -1;
    // Lines for count 20 are skipped and games are numbered among the chosen count only, so the
    // second 10-question game is game 2; best is an index into points, here 1 for the score 800.
    QTest::newRow("only the chosen count, numbered within it")
        << QList<QByteArray>{line("10", "500", "5"), line("20", "9000", "20"), line("10", "800", "8")} << "10"
        << "1:500:50% 2:800:80%" << 1;
    // Of the two scores of 900, best points to the first, index 1.
    QTest::newRow("the first of equal best scores is marked")
        << QList<QByteArray>{line("10", "700", "7"), line("10", "900", "9"), line("10", "900", "10")} << "10"
        << "1:700:70% 2:900:90% 3:900:100%" << 1;
    // The hand-written line's last field does not match the checksum, so it is dropped and takes
    // no game number: 600 becomes game 2.
    QTest::newRow("a line edited by hand fails its checksum and is left out")
        << QList<QByteArray>{line("10", "500", "5"), QByteArray("10,99999,01:00`00,10,3,1234"), line("10", "600", "6")}
        << "10"
        << "1:500:50% 2:600:60%" << 1;
    // A line with a valid checksum but a non-numeric score is dropped yet still takes a game
    // number: 300 is game 2, while best is index 0 in points.
    QTest::newRow("a score that is no number is left out")
        << QList<QByteArray>{line("10", "abc", "5"), line("10", "300", "3")} << "10"
        << "2:300:30%" << 0;
    // Likewise 11 right of 10 is dropped but counted, so the score 0 is game 2.
    QTest::newRow("more right answers than questions are left out")
        << QList<QByteArray>{line("10", "300", "11"), line("10", "0", "0")} << "10"
        << "2:0:0%" << 0;
    // The count "abc" matches the line's own count and still yields no points.
    QTest::newRow("a count that is no number shows nothing") << QList<QByteArray>{line("abc", "300", "3")} << "abc"
                                                             << "" << -1;
}

void TestProgress::scoreSeries()
{
    QFETCH(QList<QByteArray>, log);
    QFETCH(QString, count);
    QFETCH(QString, points);
    QFETCH(int, best);
    const progress::ScoreSeries series = progress::scoreSeries(log, count);
    QCOMPARE(describe(series), points);
    QCOMPARE(series.best, best);
}

void TestProgress::thinningKeepsPeaksAndTheBest_data()
{
    QTest::addColumn<QList<int>>("scores");
    QTest::addColumn<int>("maxPoints");
    QTest::addColumn<QString>("kept"); // game:score

    QTest::newRow("few enough: unchanged") << QList<int>{5, 1, 9} << 4 << "1:5 2:1 3:9";
    // Nine points into at most six: runs (5,1,9), (9,2,7) and (3,3,3) each keep their lowest and
    // first highest in order, giving games 2 and 3, 4 and 5, and game 7 once, since it is both
    // lowest and highest.
    QTest::newRow("runs of three: lowest and first highest, in order")
        << QList<int>{5, 1, 9, 9, 2, 7, 3, 3, 3} << 6 << "2:1 3:9 4:9 5:2 7:3";
}

void TestProgress::thinningKeepsPeaksAndTheBest()
{
    QFETCH(QList<int>, scores);
    QFETCH(int, maxPoints);
    QFETCH(QString, kept);
    QList<progress::GamePoint> points;
    for (int score : scores)
        points.append({int(points.size()) + 1, score, 0});
    QStringList shown;
    for (const progress::GamePoint &p : progress::thinned(points, maxPoints))
        shown << QStringLiteral("%1:%2").arg(p.game).arg(p.score);
    QCOMPARE(shown.join(' '), kept);
}

void TestProgress::dueBars_data()
{
    QTest::addColumn<QList<qint64>>("dues");
    QTest::addColumn<QList<int>>("bars"); // the first bars; the rest are 0

    // Every due time before the end of today counts on bar 0: forty days overdue, one second
    // before midnight and an hour after now give 3.
    QTest::newRow("overdue and due later today count for today")
        << QList<qint64>{kToday - 40 * kDay, kToday - 1, kNow + 3600} << QList<int>{3};
    // The last second of today still counts on bar 0; the next midnight starts bar 1.
    QTest::newRow("a day's last second and the next midnight")
        << QList<qint64>{kToday + kDay - 1, kToday + kDay} << QList<int>{1, 1};
    // QList<int>(29, 0) << 1 puts 1 at index 29; the card due on day 30 counts in no bar.
    QTest::newRow("day 29 is the last bar, day 30 is beyond the chart")
        << QList<qint64>{kToday + 29 * kDay, kToday + 30 * kDay} << (QList<int>(29, 0) << 1);
}

void TestProgress::dueBars()
{
    QFETCH(QList<qint64>, dues);
    QFETCH(QList<int>, bars);
    std::vector<Card> cards;
    for (qint64 due : dues)
        cards.push_back(reviewCard(due));
    // Arguments in order: cards, number of new cards, now, today's midnight, scheduler.
    const progress::LearningSummary summary = progress::learningSummary(cards, 0, kNow, kToday, fsrs::Scheduler());
    QList<int> expected = bars;
    // Pads the expected bars with zeros to kDueDays entries.
    expected.resize(progress::kDueDays, 0);
    QCOMPARE(QList<int>(summary.duePerDay.begin(), summary.duePerDay.end()), expected);
}

void TestProgress::statesAndRecall()
{
    const fsrs::Scheduler scheduler;
    // Reviewed just now (recall 1) and one stability ago (recall 0.9).
    const std::vector<Card> cards = {reviewCard(kNow + 10 * kDay, kNow, 10),
                                     reviewCard(kNow, kNow - 10 * kDay, 10, State::Relearning),
                                     reviewCard(kNow + 600, kNow, 10, State::Learning)};
    // New cards are not in the vector; the count 7 comes from the second argument.
    const progress::LearningSummary summary = progress::learningSummary(cards, 7, kNow, kToday, scheduler);
    QCOMPARE(summary.perState[int(State::New)], 7);
    QCOMPARE(summary.perState[int(State::Learning)], 1);
    QCOMPARE(summary.perState[int(State::Review)], 1);
    QCOMPARE(summary.perState[int(State::Relearning)], 1);
    // The relearning card was reviewed 10 days ago with stability 10, giving recall 0.9; the other
    // two were reviewed at kNow, giving 1, and the learning card counts in the mean too.
    QVERIFY(qAbs(summary.averageRecall - (1 + 0.9 + 1) / 3) < 1e-6);
    // With no cards the average recall is 0 and the new-card count plays no part in it.
    QCOMPARE(progress::learningSummary({}, 5, kNow, kToday, scheduler).averageRecall, 0.0);
}

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
