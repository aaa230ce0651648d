/*
 * Checks parseRecord's acceptance rules against GameScore, the game's own scoring. gamesAreListed
 * plays seeded random games question by question, with answer times chosen by answerTime for an
 * Answers kind. It turns each result into a log line with recordOf and requires listed to accept
 * that line for every question count. forgedAndImpossible feeds hand-written lines, some with
 * totals or times no game can reach and some at the boundaries that must still pass, and compares
 * the verdict with the expected one.
 */
#include "core/Scoring.h"
#include "server/RankingBoard.h"

#include <QRandomGenerator>
#include <QTest>

using namespace ranking;

namespace {

// parseRecord returns a value only for a record it accepts, so has_value is the verdict. The line
// is passed as a view of its bytes.
bool listed(const QByteArray &line, int questionCount, int humanMinimumMs)
{
    return parseRecord(std::string_view(line.constData(), std::size_t(line.size())), questionCount, humanMinimumMs)
        .has_value();
}

// The log line of a game: the score, '*', clockText of the play time, then right answers and
// combo, a handle and two zero fields, ended by a lone '\r'.
QByteArray recordOf(const GameScore &game)
{
    return QByteArray::number(game.Score) + '*' + clockText(game.PlayTime).toLatin1() + '\t'
        + QByteArray::number(game.CorrectCount) + '\t' + QByteArray::number(game.Combo) + "\thana\t0\t0\t\r";
}

// How long the right answers of a generated game take.
enum class Answers {
    Uniform, // anything from the minimum to ten seconds
    AtMinimum, // each exactly the minimum
    RoundingUp, // the first time from the minimum on whose points round up by the most (5)
    LastMoment, // ten seconds, scoring nothing
};

// The time in milliseconds for one right answer. combo is the combo that answer is scored with.
int answerTime(Answers kind, int minimum, int combo, QRandomGenerator &random)
{
    switch (kind) {
    // bounded(n) gives 0 to n - 1, so the times run from minimum to QuestionTime inclusive.
    case Answers::Uniform: return minimum + int(random.bounded(QuestionTime - minimum + 1));
    case Answers::AtMinimum: return minimum;
    case Answers::RoundingUp:
        // With the multiplier m = combo / 5 + 1, (QuestionTime - e) * m modulo 100 repeats every
        // 100 values of e, so 100 candidates try every remainder reachable. e also never passes
        // QuestionTime.
        for (int e = minimum; e < minimum + 100 && e <= QuestionTime; ++e) {
            if ((QuestionTime - e) * (combo / 5 + 1) % 100 == 50)
                return e;
        }
        // This is reached when no remainder of 50 exists. For example, m = 4 for combos 15 to 19,
        // since 4 × x modulo 100 is always a multiple of 4.
        return minimum;
    case Answers::LastMoment: return QuestionTime;
    }
    return minimum;
}

} // namespace

// Lets Answers be used as a column type in the data tables.
Q_DECLARE_METATYPE(Answers)

// The rules a record must meet to be listed: every record the game's own
// scoring can produce passes, and totals no game can reach do not.
class TestRecordRules : public QObject
{
    Q_OBJECT
private slots:
    void gamesAreListed_data()
    {
        QTest::addColumn<int>("minimum"); // the human minimum, ms
        QTest::addColumn<double>("right"); // the chance of a right answer
        QTest::addColumn<Answers>("answers");
        QTest::newRow("mixed games") << kDefaultHumanMinimumMs << 0.7 << Answers::Uniform;
        QTest::newRow("all right, any time") << kDefaultHumanMinimumMs << 1.0 << Answers::Uniform;
        QTest::newRow("all right at the minimum") << kDefaultHumanMinimumMs << 1.0 << Answers::AtMinimum;
        QTest::newRow("all right, rounded up") << kDefaultHumanMinimumMs << 1.0 << Answers::RoundingUp;
        QTest::newRow("mixed, rounded up") << kDefaultHumanMinimumMs << 0.8 << Answers::RoundingUp;
        QTest::newRow("right at the last moment") << kDefaultHumanMinimumMs << 0.5 << Answers::LastMoment;
        QTest::newRow("all wrong") << kDefaultHumanMinimumMs << 0.0 << Answers::Uniform;
        QTest::newRow("no minimum, all at once") << 0 << 1.0 << Answers::AtMinimum;
        QTest::newRow("no minimum, mixed") << 0 << 0.6 << Answers::Uniform;
        QTest::newRow("no minimum, rounded up") << 0 << 0.9 << Answers::RoundingUp;
        QTest::newRow("higher minimum") << 400 << 0.7 << Answers::Uniform;
        // 155 ms is not a whole number of hundredths, the unit the clock counts in. Three answers
        // take 465 ms, which the clock cannot show exactly.
        QTest::newRow("a minimum the clock cuts, at it") << 155 << 0.9 << Answers::AtMinimum;
    }
    void gamesAreListed()
    {
        QFETCH(int, minimum);
        QFETCH(double, right);
        QFETCH(Answers, answers);
        // A fixed seed makes every run play the same games, so a failing line can be reproduced.
        QRandomGenerator random(20261213);
        // Plays 40 games for each value in QuestionCounts, each with that many questions.
        for (const int count : QuestionCounts) {
            for (int game = 0; game < 40; ++game) {
                GameScore score;
                for (int q = 0; q < count; ++q) {
                    if (random.generateDouble() < right)
                        score.rightAnswer(answerTime(answers, minimum, score.Combo + 1, random));
                    else
                        score.wrongAnswer();
                }
                const QByteArray line = recordOf(score);
                // Every generated game must be accepted; the message shows the question count and
                // the line.
                QVERIFY2(listed(line, count, minimum),
                         qPrintable(QStringLiteral("%1 questions: %2").arg(count).arg(QString::fromLatin1(line))));
            }
        }
    }

    void forgedAndImpossible_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<bool>("shown");
        // 300 right answers with a play time of zero: the highest total, reachable only if answers
        // take no time.
        const QByteArray perfect = "9210000*00:00`00\t300\t300\tcheat\t0\t0\t\r";
        QTest::newRow("every answer at once, forged") << perfect << 300 << kDefaultHumanMinimumMs << false;
        // With no human minimum, instant answers are allowed and the same line is accepted.
        QTest::newRow("every answer at once, no minimum") << perfect << 300 << 0 << true;
        // 300 right answers of 150 ms: at most 9210000 - 4500 + 1500.
        QTest::newRow("the best at the minimum")
            << QByteArray("9207000*00:45`00\t300\t300\tfast\t0\t0\t\r") << 300 << kDefaultHumanMinimumMs << true;
        QTest::newRow("above the best at the minimum")
            << QByteArray("9207010*00:45`00\t300\t300\tfast\t0\t0\t\r") << 300 << kDefaultHumanMinimumMs << false;
        // 00:44`99 is one hundredth under the 45 seconds that 300 answers of 150 ms take.
        QTest::newRow("below the minimum by one hundredth")
            << QByteArray("9000000*00:44`99\t300\t300\tfast\t0\t0\t\r") << 300 << kDefaultHumanMinimumMs << false;
        // Ten questions of ten seconds each allow at most 01:40`00; the next row adds one
        // hundredth and is rejected.
        QTest::newRow("ten time-outs") << QByteArray("0*01:40`00\t0\t0\tslow\t0\t0\t\r") << 10 << kDefaultHumanMinimumMs
                                       << true;
        QTest::newRow("more time than ten questions allow")
            << QByteArray("0*01:40`01\t0\t0\tslow\t0\t0\t\r") << 10 << kDefaultHumanMinimumMs << false;
        // Even with no minimum, one right answer with a play time over that limit is rejected.
        QTest::newRow("one right answer after more than ten seconds")
            << QByteArray("0*01:40`01\t1\t1\tslow\t0\t0\t\r") << 10 << 0 << false;
        QTest::newRow("right answers in less than no time")
            << QByteArray("990*01:29`99\t1\t1\thana\t0\t0\t\r") << 10 << 0 << false;
        // Ten right answers in 1.5 s: 17000 - 150 + 50 at most.
        QTest::newRow("score the time allows")
            << QByteArray("16900*00:01`50\t10\t10\thana\t0\t0\t\r") << 10 << kDefaultHumanMinimumMs << true;
        QTest::newRow("score the time does not allow")
            << QByteArray("16910*00:01`50\t10\t10\thana\t0\t0\t\r") << 10 << kDefaultHumanMinimumMs << false;
        // 17000 is the total of ten instant right answers, which a minute of play time
        // contradicts.
        QTest::newRow("the best score, slowly")
            << QByteArray("17000*01:00`00\t10\t10\thana\t0\t0\t\r") << 10 << kDefaultHumanMinimumMs << false;
    }
    void forgedAndImpossible()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, questions);
        QFETCH(int, minimum);
        QFETCH(bool, shown);
        // The verdict must match shown exactly, whether the line is meant to pass or to fail.
        QCOMPARE(listed(line, questions, minimum), shown);
    }
};

QTEST_GUILESS_MAIN(TestRecordRules)
#include "tst_recordrules.moc"
