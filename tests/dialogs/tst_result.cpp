/*
 * Tests the result dialog TGameResult on its own. Each test builds it from the fixed Example entry
 * and a log.dat path inside one temporary directory, then checks the labels, the line Save
 * appends, and that Cancel, the close box and the Enter, Esc and Space keys write nothing. The
 * directory lives for the whole test case, so each test first calls removeLog to start without a
 * file. The error display is installed once, before any test runs.
 */
#include "TestSupport.h"
#include "dialogs/frmResult.h"
#include "platform/ErrorDisplay.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The result dialog alone: what it shows and what it writes to log.dat.
class TestResult : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installErrorDisplay(); }

    void showsTheFiveValues();
    void saveAppendsOneLineAndCloses_data();
    void saveAppendsOneLineAndCloses();
    void twoIdenticalGamesGiveTwoLines();
    void closingWithoutSaveWritesNothing_data();
    void closingWithoutSaveWritesNothing();
    void failedSaveKeepsDialogOpen();
    void enterAndEscDoNotClose();

private:
    // The five strings are in the file's column order, so a saved line begins with them exactly as
    // given, while the labels show them in another order.
    static inline const ScoreLogEntry Example{"10", "1230", "00:42`15", "9", "3"};

    QTemporaryDir m_dir;
    QString logPath() const { return m_dir.path() + QStringLiteral("/log.dat"); }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A missing file reads as "<missing>" rather than as empty bytes, so it never matches an
        // expected empty or shorter content by accident.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    void removeLog() { QFile::remove(logPath()); }
};

void TestResult::showsTheFiveValues()
{
    TGameResult dialog(Example, logPath());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("結果"));
    QCOMPARE(dialog.size(), QSize(383, 163));
    QCOMPARE(control<QLabel>(dialog, "lblMondai")->text(), QStringLiteral("10"));
    QCOMPARE(control<QLabel>(dialog, "lblSeikai")->text(), QStringLiteral("9"));
    QCOMPARE(control<QLabel>(dialog, "lblScore")->text(), QStringLiteral("1230"));
    QCOMPARE(control<QLabel>(dialog, "lblTime")->text(), QStringLiteral("00:42`15"));
    QCOMPARE(control<QLabel>(dialog, "lblCombo")->text(), QStringLiteral("3"));
    QCOMPARE(control<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("&Save"));
    QCOMPARE(control<QPushButton>(dialog, "btnCancel")->text(), QStringLiteral("&Cancel"));
    // The time label holds the whole clock text in the program's font.
    const QLabel *time = control<QLabel>(dialog, "lblTime");
    QVERIFY(time->fontMetrics().horizontalAdvance(time->text()) <= time->width());
}

void TestResult::saveAppendsOneLineAndCloses_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("byAccelerator");
    // A null QByteArray means no file at all, because the test checks isNull; QByteArray("") would
    // instead create an empty file.
    QTest::newRow("fresh installation") << QByteArray() << false;
    QTest::newRow("after an earlier line, Alt+S") << QByteArray("20,100,00:50`00,1,0,1234\r\n") << true;
}

void TestResult::saveAppendsOneLineAndCloses()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, byAccelerator);
    removeLog();
    if (!before.isNull()) {
        QFile f(logPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    TGameResult dialog(Example, logPath());
    dialog.show();
    // The wait for an active window lets the Alt+S accelerator, which Qt matches in the active
    // window, reach the Save button.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy finished(&dialog, &QDialog::finished);
    if (byAccelerator)
        QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
    else
        QTest::mouseClick(control<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    // An accelerator presses its button as an animated click.
    QTRY_COMPARE(finished.size(), 1);
    // Screen order is count, correct, score, time, combo; the file's differs.
    QCOMPARE(read(logPath()), before + "10,1230,00:42`15,9,3,2154\r\n");
    // The first argument of finished is the dialog's result code.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
}

void TestResult::twoIdenticalGamesGiveTwoLines()
{
    removeLog();
    for (int game = 0; game < 2; ++game) {
        TGameResult dialog(Example, logPath());
        // Called directly without show(), so saving does not depend on the dialog being on screen.
        dialog.btnOKClick();
    }
    // The same entry saved twice gives two lines, not one merged line.
    QCOMPARE(read(logPath()), QByteArray("10,1230,00:42`15,9,3,2154\r\n10,1230,00:42`15,9,3,2154\r\n"));
}

void TestResult::closingWithoutSaveWritesNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void TestResult::closingWithoutSaveWritesNothing()
{
    QFETCH(bool, closeBox);
    removeLog();
    TGameResult dialog(Example, logPath());
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    if (closeBox)
        dialog.close();
    else
        QTest::mouseClick(control<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    // close() and a plain mouse click finish at once, so a single QCOMPARE suffices here, unlike
    // the animated accelerator click.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    // The file must not exist at all, so even an empty log.dat counts as a failure.
    QVERIFY(!QFile::exists(logPath()));
}

void TestResult::failedSaveKeepsDialogOpen()
{
    removeLog();
    // A directory named log.dat makes opening that path as a file fail, which forces the save
    // error path.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("log.dat")));
    MessageBoxRecorder boxes;
    TGameResult dialog(Example, logPath());
    dialog.show();
    QTest::mouseClick(control<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().first().icon, MsgIcon::Error);
    QVERIFY(boxes.texts().first().contains(QStringLiteral("log.dat")));
    // After the error the dialog stays open, so the user can try again or cancel.
    QVERIFY(dialog.isVisible());
    // The directory must go, since removeLog in later tests uses QFile::remove, which does not
    // delete directories.
    QVERIFY(QDir(m_dir.path()).rmdir(QStringLiteral("log.dat")));
}

void TestResult::enterAndEscDoNotClose()
{
    removeLog();
    TGameResult dialog(Example, logPath());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // In a plain QDialog, Return and Enter would press a default button and Esc would reject. This
    // dialog must ignore all four keys, including Space on the focused button.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space})
        QTest::keyClick(&dialog, key);
    QVERIFY(dialog.isVisible());
    QVERIFY(!QFile::exists(logPath()));
}

QTEST_MAIN(TestResult)
#include "tst_result.moc"
