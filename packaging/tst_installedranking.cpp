// The game's own send against an installed ranking server, then the page in
// headless Chromium. Run by check_package.sh with the server's addresses in
// NIRVELLE_INSTALLED_FTP (HOST:PORT) and NIRVELLE_INSTALLED_PAGE (URL).
#include "TestSupport.h"
#include "core/RankingServer.h"
#include "core/ScoreLog.h"
#include "dialogs/frmRanking.h"
#include "platform/ShellOpen.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

class TestInstalledRanking : public QObject
{
    Q_OBJECT
private slots:
    void gameSendsAndPageLists()
    {
        const QString server = qEnvironmentVariable("NIRVELLE_INSTALLED_FTP");
        const QString page = qEnvironmentVariable("NIRVELLE_INSTALLED_PAGE");
        QVERIFY2(!server.isEmpty() && !page.isEmpty(),
                 "NIRVELLE_INSTALLED_FTP and NIRVELLE_INSTALLED_PAGE name the installed server");
        QCOMPARE(setRankingServer(server), QString());
        QCOMPARE(setRankingPage(page), QString());

        QTemporaryDir appDir;
        QFile log(appDir.filePath(QStringLiteral("log.dat")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(scoreLogLine(ScoreLogEntry{"50", "1200", "01:23`45", "48", "12"}) + "\r\n");
        log.close();

        // A handle no earlier run left on the server.
        const QString handle = QStringLiteral("installed%1").arg(QRandomGenerator::global()->generate());
        MessageBoxRecorder boxes; // answers Yes: send, then go to the page
        QStringList opened;
        setAddressOpener([&](const QString &address) { opened << address; });
        TRanking dialog(appDir.path() + u'/');
        QVERIFY(dialog.OpenScoreLog());
        control<QTableView>(dialog, "lsRanking")->selectRow(0);
        control<QLineEdit>(dialog, "txtHN")->setText(handle);
        dialog.btnOKClick();
        setAddressOpener({});
        QVERIFY2(opened == QStringList{page}, qPrintable(boxes.texts().join(u'\n'))); // offered only after a send

        QProcess chromium;
        chromium.start(QStringLiteral("chromium"),
                       {"--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--dump-dom",
                        page + "?count=50"});
        QVERIFY(chromium.waitForFinished(120000));
        const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
        const QRegularExpression row(QStringLiteral("<td class=\"handle\"[^>]*>%1<").arg(handle));
        QVERIFY2(row.match(dom).hasMatch(), qPrintable(dom.left(2000)));
    }
};

QTEST_MAIN(TestInstalledRanking)
#include "tst_installedranking.moc"
