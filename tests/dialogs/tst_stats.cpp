/*
 * Tests the progress window TStats, which reads game records from a log.dat in a temporary
 * directory and takes learning figures from a callback. drawsScoresAndDueDays writes five games,
 * checks the score chart for the chosen count, switches count, then appends a game and refreshes;
 * the other tests cover a missing log and the two ways of closing. Tests that check the log remove
 * it first, since all tests share one directory.
 */
#include "TestSupport.h"
#include "core/ScoreLog.h"
#include "dialogs/frmStats.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds one log entry; only count, score and right answers vary, and right answers out of the
// count give the percentage line, e.g. 6 of 10 is 60.
ScoreLogEntry game(const char *count, const char *score, const char *right)
{
    return {count, score, "01:00`00", right, "2"};
}

// Finds a chart series by its display name and casts it; null when no series has that name or the
// cast fails.
template <typename T> T *seriesNamed(QChartView *view, const QString &name)
{
    for (QAbstractSeries *series : view->chart()->series())
        if (series->name() == name)
            return qobject_cast<T *>(series);
    return nullptr;
}

} // namespace

// The progress window drawn offscreen from a log.dat on disk.
class TestStats : public QObject
{
    Q_OBJECT

private slots:
    void drawsScoresAndDueDays();
    void noLogShowsNoGames();
    void closes_data();
    void closes();

private:
    // One directory for the whole test object, removed with it.
    QTemporaryDir m_dir;
    QString logPath() const { return m_dir.filePath(QStringLiteral("log.dat")); }
};

void TestStats::drawsScoresAndDueDays()
{
    QFile::remove(logPath());
    for (const ScoreLogEntry &entry : {game("10", "4000", "6"), game("20", "9000", "15"), game("10", "7000", "9"),
                                       game("10", "5000", "7"), game("20", "8000", "14")})
        appendScoreLogEntry(logPath(), entry);
    progress::LearningSummary figures;
    figures.duePerDay[0] = 4;
    figures.duePerDay[29] = 2;
    figures.perState = {12, 3, 40, 1};
    figures.averageRecall = 0.874;
    int asked = 0;
    // The callback counts its calls, so the test can see that refresh asks for the figures again.
    TStats window(logPath(), [&] {
        ++asked;
        return figures;
    });
    window.show();
    QVERIFY(!window.grab().isNull());

    auto *count = control<QComboBox>(window, "cmbCount");
    // Two distinct counts, 10 and 20, among the five games.
    QCOMPARE(count->count(), 2);
    QCOMPARE(count->currentText(), QStringLiteral("20")); // the count of the last game
    auto *scores = control<QChartView>(window, "chtScores");
    // The 20-game entries were the 2nd and 5th written; they are numbered 1 and 2 in their own
    // series, and the best, 9000, is game 1.
    QCOMPARE(seriesNamed<QLineSeries>(scores, "得点")->points(), (QList<QPointF>{{1, 9000}, {2, 8000}}));
    QCOMPARE(seriesNamed<QScatterSeries>(scores, "最高得点")->points(), (QList<QPointF>{{1, 9000}}));

    count->setCurrentIndex(count->findText("10"));
    // Called by hand after the index change, to redraw for count 10.
    window.cmbCountChange();
    QCOMPARE(seriesNamed<QLineSeries>(scores, "得点")->points(), (QList<QPointF>{{1, 4000}, {2, 7000}, {3, 5000}}));
    QCOMPARE(seriesNamed<QLineSeries>(scores, "正解率(%)")->points(), (QList<QPointF>{{1, 60}, {2, 90}, {3, 70}}));
    QCOMPARE(seriesNamed<QScatterSeries>(scores, "最高得点")->points(), (QList<QPointF>{{2, 7000}}));
    QCOMPARE(control<QLabel>(window, "lblScores")->text(), QStringLiteral("3 ゲーム　最高 7000 点（2 ゲーム目）"));

    auto *due = control<QChartView>(window, "chtDue");
    const QBarSet *bars = qobject_cast<QBarSeries *>(due->chart()->series().value(0))->barSets().value(0);
    // One bar per day for all kDueDays, with the values set in figures at indices 0 and 29.
    QCOMPARE(bars->count(), progress::kDueDays);
    QCOMPARE(bars->at(0), 4.0);
    QCOMPARE(bars->at(29), 2.0);
    QCOMPARE(control<QLabel>(window, "lblLearning")->text(),
             QStringLiteral("未出題 12　学習中 3　復習 40　再学習 1　平均の想起率 87%"));

    // A game saved while the window is open: the chosen count stays, the line grows.
    appendScoreLogEntry(logPath(), game("10", "9500", "10"));
    figures.duePerDay[0] = 0;
    window.refresh();
    // Once when the window was built and once for refresh.
    QCOMPARE(asked, 2);
    QCOMPARE(count->currentText(), QStringLiteral("10"));
    QCOMPARE(seriesNamed<QScatterSeries>(scores, "最高得点")->points(), (QList<QPointF>{{4, 9500}}));
    QCOMPARE(qobject_cast<QBarSeries *>(due->chart()->series().value(0))->barSets().value(0)->at(0), 0.0);
    QVERIFY(!window.grab().isNull());
}

void TestStats::noLogShowsNoGames()
{
    QFile::remove(logPath());
    TStats window(logPath(), {});
    window.show();
    QVERIFY(!window.grab().isNull());
    QCOMPARE(control<QComboBox>(window, "cmbCount")->count(), 0);
    QCOMPARE(control<QLabel>(window, "lblScores")->text(), QStringLiteral("保存されたゲームがありません。"));
    QVERIFY(seriesNamed<QLineSeries>(control<QChartView>(window, "chtScores"), "得点")->points().isEmpty());
}

void TestStats::closes_data()
{
    QTest::addColumn<bool>("byEscape");
    // A window to look at: Esc closes it as 閉じる does, from any control.
    QTest::newRow("Esc") << true;
    QTest::newRow("閉じる") << false;
}

void TestStats::closes()
{
    QFETCH(bool, byEscape);
    TStats window(logPath(), {});
    window.show();
    QVERIFY(window.isVisible());
    if (byEscape)
        QTest::keyClick(control<QComboBox>(window, "cmbCount"), Qt::Key_Escape);
    else
        QTest::mouseClick(control<QPushButton>(window, "btnClose"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestStats)
#include "tst_stats.moc"
