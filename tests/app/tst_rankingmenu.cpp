/*
 * Tests choosing the ranking item in the main window's menu, each from a fresh program folder with
 * message boxes recorded. Each test builds a Program, which starts the main form and can write
 * log.dat first. openRanking triggers mnuRanking while a zero-interval timer looks for a modal
 * TRanking dialog, runs the test's callback on it and clicks its Cancel button. The tests check
 * what the dialog copies from the setting dialog and which message boxes a missing, empty or
 * unreadable log produces. Against a local FTP server process, they also check the exact bytes a
 * sent record leaves on disk.
 */
#include "FtpServerProcess.h"
#include "TestSupport.h"
#include "app/Unit1.h"
#include "core/ScoreLog.h"
#include "dialogs/frmRanking.h"
#include "dialogs/frmSetting.h"
#include "platform/ErrorDisplay.h"
#include "platform/InternetState.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Opening the ranking dialog from the main window's menu.
class TestRankingMenu : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test slot.
    void initTestCase() { installErrorDisplay(); }

    void identityIsCopiedNeverWrittenBack();
    void missingLogKeepsTheDialogClosed();
    void emptyLogOpensAnEmptyDialog();
    void unreadableLogShowsTheError();
    void savedResultLandsOnTheServer();

private:
    // Members are built in declaration order, so the folder and the box recorder exist before the
    // form starts, and the form is destroyed first.
    struct Program
    {
        ProgramFolderFixture folder;
        MessageBoxRecorder boxes;
        std::unique_ptr<TMainForm> form;

        Program()
        {
            form = std::make_unique<TMainForm>();
            form->startUp();
        }
        // The file name is appended with no separator, so folder.path() is taken to end with one;
        // _temp.dat further down is built the same way.
        QString logPath() const { return folder.path() + QStringLiteral("log.dat"); }
        void writeLog(const QByteArray &bytes) const
        {
            QFile file(logPath());
            // On failure, QVERIFY records it and returns from this helper only.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // Chooses the menu item; `whileOpen` runs on the shown dialog, which
        // is then closed. Returns how many times the dialog was shown.
        int openRanking(const std::function<void(TRanking &)> &whileOpen = {})
        {
            int shown = 0;
            // With interval zero the timer fires each time an event loop runs, including the loop
            // of a modal dialog that trigger() opens, so the lambda runs while the dialog is up.
            QTimer poll;
            poll.setInterval(0);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                // Any other modal widget, or none, fails the cast and the tick does nothing, so a
                // call that only raises a message box returns 0.
                auto *dialog = qobject_cast<TRanking *>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                ++shown;
                if (whileOpen)
                    whileOpen(*dialog);
                // Cancel closes the dialog, so one showing counts once; the timer is destroyed
                // when the function returns.
                control<QPushButton>(*dialog, "btnCancel")->click();
            });
            poll.start();
            control<QAction>(*form, "mnuRanking")->trigger();
            return shown;
        }
    };
};

void TestRankingMenu::identityIsCopiedNeverWrittenBack()
{
    Program program;
    program.writeLog(scoreLogLine({"50", "1200", "01:23`45", "48", "12"}) + "\r\n");
    TSetting &setting = *(&program.form->settingDialog());
    control<QLineEdit>(setting, "txtHN")->setText(QStringLiteral("hana"));
    control<QLineEdit>(setting, "txtMail")->setText(QStringLiteral("hana@example.org"));
    control<QLineEdit>(setting, "txtURL")->setText(QStringLiteral("http://example.org/"));

    // Collects the three identity fields once per showing, in the order they are read.
    QStringList seen;
    auto editIdentity = [&](TRanking &dialog) {
        seen << control<QLineEdit>(dialog, "txtHN")->text() << control<QLineEdit>(dialog, "txtMail")->text()
             << control<QLineEdit>(dialog, "txtURL")->text();
        QCOMPARE(dialog.AppDir(), program.folder.path());
        QCOMPARE(control<QTableView>(dialog, "lsRanking")->model()->rowCount(), 1);
        // These edits are made in the dialog only; the checks below show they reach neither the
        // setting dialog nor the next showing.
        control<QLineEdit>(dialog, "txtHN")->setText(QStringLiteral("other"));
        control<QLineEdit>(dialog, "txtMail")->clear();
        control<QLineEdit>(dialog, "txtURL")->clear();
    };
    QCOMPARE(program.openRanking(editIdentity), 1);
    // A second showing must again see the setting dialog's values and not the edits made during
    // the first.
    QCOMPARE(program.openRanking(editIdentity), 1);

    const QStringList identity = {"hana", "hana@example.org", "http://example.org/"};
    // Two showings of three fields give six entries, the identity twice.
    QCOMPARE(seen, identity + identity);
    QCOMPARE(control<QLineEdit>(setting, "txtHN")->text(), identity[0]);
    QCOMPARE(control<QLineEdit>(setting, "txtMail")->text(), identity[1]);
    QCOMPARE(control<QLineEdit>(setting, "txtURL")->text(), identity[2]);
    // Nothing in this flow may ask a message box.
    QVERIFY(program.boxes.requests().isEmpty());
    // Created for one showing only.
    QVERIFY(program.form->findChildren<TRanking *>().isEmpty());
}

void TestRankingMenu::missingLogKeepsTheDialogClosed()
{
    Program program;
    // A missing log shows no dialog, only the one box compared below.
    QCOMPARE(program.openRanking(), 0);
    QCOMPARE(program.boxes.texts(), QStringList{"データが見つかりませんでした。"});
    QVERIFY(program.form->findChildren<TRanking *>().isEmpty());
}

void TestRankingMenu::emptyLogOpensAnEmptyDialog()
{
    Program program;
    program.writeLog("");
    QString count;
    int items = -1;
    QCOMPARE(program.openRanking([&](TRanking &dialog) {
        count = control<QComboBox>(dialog, "cmbMondai")->currentText();
        items = control<QComboBox>(dialog, "cmbMondai")->count();
    }),
             1);
    QCOMPARE(program.boxes.texts(), QStringList{"データがありませんでした。"});
    // With no items, the combo box still shows "50" as its current text while its count is 0.
    QCOMPARE(count, QStringLiteral("50"));
    QCOMPARE(items, 0);
}

void TestRankingMenu::unreadableLogShowsTheError()
{
    Program program;
    // With a folder at the log's path, reading the file fails; the error must come as one box with
    // the error icon whose text names log.dat, and the dialog stays closed.
    QVERIFY(QDir().mkpath(program.logPath())); // a folder where the file should be
    QCOMPARE(program.openRanking(), 0);
    QCOMPARE(program.boxes.requests().size(), 1);
    QCOMPARE(program.boxes.requests().first().icon, MsgIcon::Error);
    QVERIFY2(program.boxes.texts().first().contains(QStringLiteral("log.dat")),
             qPrintable(program.boxes.texts().first()));
}

// A result saved as the result dialog saves it, sent from the dialog the
// menu opens, lands on a real FTP server as one Shift-JIS record.
void TestRankingMenu::savedResultLandsOnTheServer()
{
    QTemporaryDir root;
    const QString folder = QStringLiteral("/home/master/public_html/ranking");
    // The served folder is made under the temporary root; mid(1) drops the leading slash so it
    // lands below root.
    QVERIFY(QDir(root.path()).mkpath(folder.mid(1)));
    FtpServerProcess server(root.path());
    // A port of 0 means the server did not start; its error text is shown.
    QVERIFY2(server.port() != 0, qPrintable(server.error()));

    // Whatever network this machine has, loopback is reachable.
    setInternetState({[] { return true; }, [] { return false; }, [] { return 0; }});
    // Resetting with an empty state also runs when a check fails and the test returns early.
    const auto restore = qScopeGuard([] { setInternetState({}); });
    Program program;
    appendScoreLogEntry(program.logPath(), {"100", "5230", "03:07`15", "97", "41"});
    control<QLineEdit>(*(&program.form->settingDialog()), "txtHN")->setText(QStringLiteral("はな"));
    control<QLineEdit>(*(&program.form->settingDialog()), "txtURL")->setText(QStringLiteral("http://example.org/"));
    QCOMPARE(program.openRanking([&](TRanking &dialog) {
        // The dialog's host and its FTP client's port are pointed at the local server before
        // sending.
        dialog.setRankingHost(QStringLiteral("127.0.0.1"));
        control<TFtpClient>(dialog, "FtpClient1")->Port = server.port();
        // The log holds one entry, so row 0 is the record sent.
        control<QTableView>(dialog, "lsRanking")->selectRow(0);
        control<QPlainTextEdit>(dialog, "memComment")->setPlainText(QStringLiteral("初投稿です"));
        control<QPushButton>(dialog, "btnOK")->click();
    }),
             1);

    // The uploaded file is named after the entry's first field, here "100.log", inside the ranking
    // folder.
    QFile sent(root.path() + folder + QStringLiteral("/100.log"));
    QVERIFY(sent.open(QIODevice::ReadOnly));
    // The record starts with the second and third fields joined by "*", then tab-separated fields,
    // with the non-ASCII fields as raw encoded bytes, ending in CRLF.
    QCOMPARE(sent.readAll(),
             QByteArray("5230*03:07`15\t97\t41\t\x82\xCD\x82\xC8\t0\thttp://example.org/\t"
                        "\x8F\x89\x93\x8A\x8D\x65\x82\xC5\x82\xB7\r\n"));
    QCOMPARE(program.boxes.requests().size(), 2); // the confirmation and the completion question
    // The temporary file the send writes in the program folder is gone afterwards.
    QVERIFY(!QFile::exists(program.folder.path() + QStringLiteral("_temp.dat")));
}

QTEST_MAIN(TestRankingMenu)
#include "tst_rankingmenu.moc"
