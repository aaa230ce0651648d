/*
 * Tests the review window TReview against a record parsed from text at the fixed time kNow, with
 * rows from reviewRows and pictures from a loader function. The tests check the table model column
 * by column, and that each picture is loaded once while a throwing loader leaves a transparent
 * box. They also check that Practice emits the chosen length and accepts, that an empty list
 * disables it, that Esc rejects, and the summary label. The time given to the constructor decides
 * which rows count as due, so tests pass either kNow or a minute before it.
 */
#include "TestSupport.h"
#include "core/Errors.h"
#include "dialogs/frmReview.h"

#include <QComboBox>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace learning;

namespace {
// Both Record::parse and TReview take this value, so due times are measured against a fixed moment
// rather than the clock.
constexpr qint64 kNow = 1'768'003'200; // 2026-01-10T00:00:00Z: the record is converted then
constexpr qint64 kDay = 86400;
} // namespace

// The review window on a small record.
class TestReview : public QObject
{
    Q_OBJECT

private slots:
    void listsRowsWithLastGame_data();
    void listsRowsWithLastGame();
    void picturesLoadedOnceAndFailuresLeaveABox();
    void practiceAsksForChosenLength();
    void nothingMetYet();
    void escapeClosesWithoutPractice();
    void summaryTellsDueNewAndNext_data();
    void summaryTellsDueNewAndNext();

private:
    // Parsed with nullptr as the third argument and at kNow. The last columns right, wrong:Rose
    // and timeout give the three LastGame texts the data rows expect, and Amber's dash fields give
    // the empty one.
    Record m_record = Record::parse("# Nirvelle learning record 1\n"
                                    "Rose\t2\t3\t2\t2025-12-13T03:30:00Z\tright\n"
                                    "Iris\t1\t2\t0\t2025-12-13T03:30:00Z\twrong:Rose\n"
                                    "Musk\t1\t1\t0\t2025-12-13T03:31:00Z\ttimeout\n"
                                    "Amber\t3\t2\t2\t-\t-\n",
                                    nullptr, kNow);
    std::vector<ReviewRow> rows() const
    {
        // Each name is paired with a picture entry. Iris's .bmp is the one the loader test makes
        // throw.
        return reviewRows(m_record, entriesByName({"Rose.ico", "Iris.bmp", "Musk.ico", "Amber.ico"}));
    }
    static QImage picture(const QString &)
    {
        // A 32x32 ARGB image keeps an alpha channel, so a transparent box is distinguishable from
        // this solid red.
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }
};

void TestReview::listsRowsWithLastGame_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lastGame");
    QTest::addColumn<qint64>("due");
    QTest::addColumn<QString>("recall");

    // By due time: the box 1 perfumes are due at once (by name), Rose's
    // box 2 in two days, Amber's box 3 in five.
    // Their last miss, four weeks before, was their last review.
    QTest::newRow("picked instead") << 0 << "Iris"
                                    << "『Rose』を選択" << kNow << "47%";
    QTest::newRow("time-out") << 1 << "Musk"
                              << "時間切れ" << kNow << "47%";
    QTest::newRow("right") << 2 << "Rose"
                           << "正解" << kNow + 2 * kDay << "100%";
    QTest::newRow("not in the last game") << 3 << "Amber"
                                          << "" << kNow + 5 * kDay << "100%";
}

void TestReview::listsRowsWithLastGame()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, lastGame);
    QFETCH(qint64, due);
    QFETCH(QString, recall);
    // The fourth argument sets the review time, which decides which rows are due and how the
    // summary reads.
    TReview review(rows(), picture, nullptr, kNow);
    const QAbstractItemModel *model = control<QTableView>(review, "lsReview")->model();
    // Every record entry becomes a row, including Amber, which was not in the last game.
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->index(row, TReviewItems::Name).data().toString(), name);
    QCOMPARE(model->index(row, TReviewItems::LastGame).data().toString(), lastGame);
    const Entry *entry = m_record.find(name);
    QCOMPARE(model->index(row, TReviewItems::Asked).data().toInt(), entry->asked);
    QCOMPARE(model->index(row, TReviewItems::Right).data().toInt(), entry->right);
    QCOMPARE(model->index(row, TReviewItems::Due).data().toString(),
             QDateTime::fromSecsSinceEpoch(due).toLocalTime().toString(QStringLiteral("yyyy/MM/dd hh:mm")));
    QCOMPARE(model->index(row, TReviewItems::Recall).data().toString(), recall);
    // The due ones stand out.
    QCOMPARE(model->index(row, TReviewItems::Name).data(Qt::ForegroundRole).isValid(), due <= kNow);
    // A "-" is shown exactly when lastMissed is zero.
    QCOMPARE(model->index(row, TReviewItems::LastMissed).data().toString() == QStringLiteral("-"),
             entry->lastMissed == 0);
}

void TestReview::picturesLoadedOnceAndFailuresLeaveABox()
{
    QStringList loaded;
    TReview review(rows(), [&loaded](const QString &entry) -> QImage {
        loaded.append(entry);
        if (entry == QStringLiteral("Iris.bmp"))
            throw Exception(QStringLiteral("not a picture"));
        return picture(entry);
    });
    const QAbstractItemModel *model = control<QTableView>(review, "lsReview")->model();
    // Two passes over the four rows must hit a cache on the second, so loaded ends at 4 entries,
    // not 8.
    for (int pass = 0; pass < 2; ++pass)
        for (int row = 0; row < 4; ++row) {
            const QPixmap pixmap = model->index(row, TReviewItems::Name).data(Qt::DecorationRole).value<QPixmap>();
            QCOMPARE(pixmap.size(), QSize(32, 32));
        }
    QCOMPARE(loaded.size(), 4);
    // Row 0 is Iris, whose loader threw. Its decoration still measures 32x32 but is transparent at
    // the centre.
    const QImage broken = model->index(0, TReviewItems::Name).data(Qt::DecorationRole).value<QPixmap>().toImage();
    QCOMPARE(broken.pixelColor(16, 16).alpha(), 0);
    // Row 1 is Musk, loaded normally, so its centre pixel is red.
    const QImage fine = model->index(1, TReviewItems::Name).data(Qt::DecorationRole).value<QPixmap>().toImage();
    QCOMPARE(fine.pixelColor(16, 16), QColor(Qt::red));
}

void TestReview::practiceAsksForChosenLength()
{
    TReview review(rows(), picture);
    review.show();
    QSignalSpy spy(&review, &TReview::practiceRequested);
    QComboBox *length = control<QComboBox>(review, "cmbLength");
    // The item is picked by its text rather than its index, so the order of the list does not
    // matter.
    length->setCurrentIndex(length->findText(QStringLiteral("30")));
    QVERIFY(control<QPushButton>(review, "btnPractice")->isEnabled());
    control<QPushButton>(review, "btnPractice")->click();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 30);
    // Practice both emits the length and closes the window as accepted.
    QVERIFY(!review.isVisible());
    QCOMPARE(review.result(), int(QDialog::Accepted));
}

void TestReview::nothingMetYet()
{
    TReview review({}, picture);
    QCOMPARE(control<QTableView>(review, "lsReview")->model()->rowCount(), 0);
    QVERIFY(!control<QPushButton>(review, "btnPractice")->isEnabled());
    // Only the marker text is checked, not the whole sentence.
    QVERIFY(control<QLabel>(review, "lblSummary")->text().contains(QStringLiteral("まだ")));
}

void TestReview::escapeClosesWithoutPractice()
{
    // A window to look at, unlike the game's dialogs: Esc closes it as 閉じる does.
    TReview review(rows(), picture);
    review.show();
    QSignalSpy spy(&review, &TReview::practiceRequested);
    // The key goes to the table, which has focus, so Esc must reach the window from there.
    QTest::keyClick(control<QTableView>(review, "lsReview"), Qt::Key_Escape);
    QVERIFY(!review.isVisible());
    QCOMPARE(review.result(), int(QDialog::Rejected));
    QCOMPARE(spy.size(), 0);
}

void TestReview::summaryTellsDueNewAndNext_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QString>("summary");

    // At kNow the two box 1 rows are due, 4 is the number of rows shown, and 7 is the value set
    // through setNewCount.
    QTest::newRow("two due") << kNow << "いま復習する香水 2 件　新しい香水 7 件（これまでに出題 4 件、期限の順）";
    // Before the conversion time nothing is due yet: the next time is told.
    QTest::newRow("nothing due")
        << kNow - 60
        << QStringLiteral(
               "いま復習する香水 0 件　新しい香水 7 件（これまでに出題 4 件、期限の順）\n次の復習は %1 です。")
               .arg(QDateTime::fromSecsSinceEpoch(kNow).toLocalTime().toString(QStringLiteral("yyyy/MM/dd hh:mm")));
}

void TestReview::summaryTellsDueNewAndNext()
{
    QFETCH(qint64, now);
    QFETCH(QString, summary);
    TReview review(rows(), picture, nullptr, now);
    // Called after construction, yet the expected text contains 7, so setNewCount must refresh the
    // label.
    review.setNewCount(7);
    QCOMPARE(control<QLabel>(review, "lblSummary")->text(), summary);
}

QTEST_MAIN(TestReview)
#include "tst_review.moc"
