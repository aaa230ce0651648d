/*
 * Checks how learning::gradeOf turns one answered question (its outcome, the answer time in
 * milliseconds, and whether the two-choice or the sure-answer aid was used) into an fsrs::Grade;
 * grade_data lists the cases and grade runs each row.
 */
#include "core/ReviewGrade.h"

#include <QTest>

using fsrs::Grade;
using learning::Outcome;

class TestReviewGrade : public QObject
{
    Q_OBJECT

private slots:
    void grade_data();
    void grade();
};

void TestReviewGrade::grade_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("answerMs");
    QTest::addColumn<bool>("twoChoice");
    QTest::addColumn<bool>("sureAnswer");
    QTest::addColumn<Grade>("grade");

    // A right answer with no aid is graded by time, and both bounds are inclusive: up to 2000 ms
    // is Easy, up to 5000 ms is Good, and anything later is Hard.
    QTest::newRow("right at once") << Outcome::Right << 0 << false << false << Grade::Easy;
    QTest::newRow("right at exactly 2 s") << Outcome::Right << 2000 << false << false << Grade::Easy;
    QTest::newRow("right just after 2 s") << Outcome::Right << 2001 << false << false << Grade::Good;
    QTest::newRow("right at exactly 5 s") << Outcome::Right << 5000 << false << false << Grade::Good;
    QTest::newRow("right just after 5 s") << Outcome::Right << 5001 << false << false << Grade::Hard;
    QTest::newRow("right at the last second") << Outcome::Right << 9999 << false << false << Grade::Hard;
    QTest::newRow("wrong, fast") << Outcome::Wrong << 500 << false << false << Grade::Again;
    QTest::newRow("timed out") << Outcome::TimedOut << 10000 << false << false << Grade::Again;
    // With the two-choice aid, a right answer is Hard however fast it came, while a wrong one
    // stays Again.
    QTest::newRow("right fast after two choices") << Outcome::Right << 800 << true << false << Grade::Hard;
    QTest::newRow("right slow after two choices") << Outcome::Right << 7000 << true << false << Grade::Hard;
    QTest::newRow("wrong after two choices") << Outcome::Wrong << 800 << true << false << Grade::Again;
    // The sure answer outweighs everything else: even a quick right answer, with or without the
    // other aid, grades Again.
    QTest::newRow("right fast after the sure answer") << Outcome::Right << 300 << false << true << Grade::Again;
    QTest::newRow("right after both lifelines") << Outcome::Right << 300 << true << true << Grade::Again;
    QTest::newRow("timed out after the sure answer") << Outcome::TimedOut << 10000 << false << true << Grade::Again;
}

void TestReviewGrade::grade()
{
    QFETCH(Outcome, outcome);
    QFETCH(int, answerMs);
    QFETCH(bool, twoChoice);
    QFETCH(bool, sureAnswer);
    QFETCH(Grade, grade);
    QCOMPARE(learning::gradeOf({outcome, answerMs, twoChoice, sureAnswer}), grade);
}

QTEST_GUILESS_MAIN(TestReviewGrade)
#include "tst_reviewgrade.moc"
