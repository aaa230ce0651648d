#include "core/Errors.h"
#include "dialogs/frmReview.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace learning;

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

private:
    Record m_record = Record::parse("# Nirvelle learning record 1\n"
                                    "Rose\t2\t3\t2\t2025-12-13T03:30:00Z\tright\n"
                                    "Iris\t1\t2\t0\t2025-12-13T03:30:00Z\twrong:Rose\n"
                                    "Musk\t1\t1\t0\t2025-12-13T03:31:00Z\ttimeout\n"
                                    "Amber\t3\t2\t2\t-\t-\n");
    std::vector<ReviewRow> rows() const
    {
        return reviewRows(m_record, entriesByName({"Rose.ico", "Iris.bmp", "Musk.ico", "Amber.ico"}));
    }
    static QImage picture(const QString &)
    {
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

    // Weakest first: box 1 (the later miss first), then 2, then 3.
    QTest::newRow("time-out") << 0 << "Musk" << "時間切れ";
    QTest::newRow("picked instead") << 1 << "Iris" << "『Rose』を選択";
    QTest::newRow("right") << 2 << "Rose" << "正解";
    QTest::newRow("not in the last game") << 3 << "Amber" << "";
}

void TestReview::listsRowsWithLastGame()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, lastGame);
    TReview review(rows(), picture);
    const QAbstractItemModel *model = control<QTableView>(review, "lsReview")->model();
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->index(row, TReviewItems::Name).data().toString(), name);
    QCOMPARE(model->index(row, TReviewItems::LastGame).data().toString(), lastGame);
    const Entry *entry = m_record.find(name);
    QCOMPARE(model->index(row, TReviewItems::Asked).data().toInt(), entry->asked);
    QCOMPARE(model->index(row, TReviewItems::Right).data().toInt(), entry->right);
    QCOMPARE(model->index(row, TReviewItems::Box).data().toInt(), entry->box);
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
    for (int pass = 0; pass < 2; ++pass)
        for (int row = 0; row < 4; ++row) {
            const QPixmap pixmap = model->index(row, TReviewItems::Name).data(Qt::DecorationRole).value<QPixmap>();
            QCOMPARE(pixmap.size(), QSize(32, 32));
        }
    QCOMPARE(loaded.size(), 4);
    const QImage broken = model->index(1, TReviewItems::Name).data(Qt::DecorationRole).value<QPixmap>().toImage();
    QCOMPARE(broken.pixelColor(16, 16).alpha(), 0);
    const QImage fine = model->index(0, TReviewItems::Name).data(Qt::DecorationRole).value<QPixmap>().toImage();
    QCOMPARE(fine.pixelColor(16, 16), QColor(Qt::red));
}

void TestReview::practiceAsksForChosenLength()
{
    TReview review(rows(), picture);
    review.show();
    QSignalSpy spy(&review, &TReview::practiceRequested);
    QComboBox *length = control<QComboBox>(review, "cmbLength");
    length->setCurrentIndex(length->findText(QStringLiteral("30")));
    QVERIFY(control<QPushButton>(review, "btnPractice")->isEnabled());
    control<QPushButton>(review, "btnPractice")->click();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 30);
    QVERIFY(!review.isVisible());
    QCOMPARE(review.result(), int(QDialog::Accepted));
}

void TestReview::nothingMetYet()
{
    TReview review({}, picture);
    QCOMPARE(control<QTableView>(review, "lsReview")->model()->rowCount(), 0);
    QVERIFY(!control<QPushButton>(review, "btnPractice")->isEnabled());
    QVERIFY(control<QLabel>(review, "lblSummary")->text().contains(QStringLiteral("まだ")));
}

void TestReview::escapeClosesWithoutPractice()
{
    // A window to look at, unlike the game's dialogs: Esc closes it as 閉じる does.
    TReview review(rows(), picture);
    review.show();
    QSignalSpy spy(&review, &TReview::practiceRequested);
    QTest::keyClick(control<QTableView>(review, "lsReview"), Qt::Key_Escape);
    QVERIFY(!review.isVisible());
    QCOMPARE(review.result(), int(QDialog::Rejected));
    QCOMPARE(spy.size(), 0);
}

QTEST_MAIN(TestReview)
#include "tst_review.moc"
