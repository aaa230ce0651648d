/*
 * Runs the ranking site end to end on loopback: RankingSite starts the local servers and gives
 * their FTP and HTTP ports, the page address and each count's log path. One test drives the game's
 * ranking dialog to upload records over FTP and reads the page through headless Chromium; another
 * fetches the page by raw HTTP before and after the log changes. A third starts the CGI program
 * alone with a chosen environment, and the last checks which FTP commands and appends the upload
 * account is refused. The helpers turn a Chromium DOM into columns of cells, a GET into its body,
 * and a thrown exception into its message.
 */
#include "RankingSite.h"
#include "TestSupport.h"
#include "core/RankingServer.h"
#include "core/ScoreLog.h"
#include "dialogs/frmRanking.h"
#include "net/FtpClient.h"
#include "platform/ShellOpen.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>

namespace {

// The page as headless Chromium builds it.
QString dumpDom(const QString &address)
{
    // Separate channels keep Chromium's stderr out of the DOM text; after 120 s the process is
    // killed and whatever stdout holds, possibly nothing, is returned.
    QProcess chromium;
    chromium.setProcessChannelMode(QProcess::SeparateChannels);
    chromium.start(QStringLiteral("chromium"),
                   {"--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--dump-dom", address});
    if (!chromium.waitForFinished(120000))
        chromium.kill();
    return QString::fromUtf8(chromium.readAllStandardOutput());
}

// The cells of one class in the ranking table, in row order.
QStringList column(const QString &dom, const QString &cls)
{
    QStringList cells;
    // The lazy match ends each cell at its first closing tag; a class with no cells gives an empty
    // list.
    const QRegularExpression cell(QStringLiteral("<td class=\"%1\">(.*?)</td>").arg(cls));
    for (const auto &match : cell.globalMatch(dom))
        cells << match.captured(1);
    return cells;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty, the same as an empty file, which is how the refusals test
    // checks that nothing was written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeTemp(const QTemporaryDir &dir, const QByteArray &bytes)
{
    // Each call overwrites the same upload.dat in the folder.
    const QString path = dir.filePath(QStringLiteral("upload.dat"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// An empty string means the action threw nothing; otherwise the exception's message, which the
// refusals test searches for words.
QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

TFtpClient *loggedIn(quint16 port)
{
    // The caller owns the returned client.
    auto *ftp = new TFtpClient;
    ftp->Host = QStringLiteral("127.0.0.1");
    ftp->Port = port;
    ftp->UserID = QStringLiteral("master");
    ftp->Password = QStringLiteral("Harbor61942");
    ftp->Connect();
    return ftp;
}

// The body of one HTTP/1.0 GET of `address`; empty when it fails.
QByteArray httpGet(const QString &address)
{
    // Only the port of the address is used for the connection; its path and query become the
    // request target.
    const QUrl url(address);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    if (!socket.waitForConnected(30000))
        return {};
    // HTTP/1.0 lets the server close after answering, so reading goes on until the connection
    // closes or 30 s pass without data.
    socket.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                 + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray response;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        response += socket.readAll();
    response += socket.readAll();
    const qsizetype body = response.indexOf("\r\n\r\n");
    // The body is returned only for a status line with 200 and a blank line ending the headers;
    // anything else gives an empty array.
    return response.startsWith("HTTP/1.") && response.contains(" 200 ") && body > 0 ? response.mid(body + 4)
                                                                                    : QByteArray();
}

// The mode decides between writing the file anew and appending to it.
void writeLog(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode)
{
    QFile file(path);
    QVERIFY(file.open(mode));
    QCOMPARE(file.write(bytes), bytes.size());
}

const QString Remote50 = QStringLiteral("/home/master/public_html/ranking/50.log");

} // namespace

// The whole loop on loopback: the game's ranking dialog sends records to the
// upload service, and the ranking page, read by headless Chromium, lists them.
class TestRankingSite : public QObject
{
    Q_OBJECT
private slots:
    void gameSendsAndPageLists()
    {
        // A port of 0 means the local servers did not start; the two setters return an empty
        // string when they accept the address.
        RankingSite site;
        QVERIFY2(site.ftpPort != 0, "server/run_local.py did not start");
        QCOMPARE(setRankingServer(QStringLiteral("127.0.0.1:%1").arg(site.ftpPort)), QString());
        QCOMPARE(setRankingPage(site.pageAddress), QString());

        QTemporaryDir appDir;
        QFile log(appDir.filePath(QStringLiteral("log.dat")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        // Four 50-question records: the first and third both score 1200, the third in the shorter
        // time, and the last scores 900.
        for (const ScoreLogEntry &e :
             {ScoreLogEntry{"50", "1200", "01:23`45", "48", "12"}, ScoreLogEntry{"50", "1500", "01:10`00", "49", "20"},
              ScoreLogEntry{"50", "1200", "01:00`00", "48", "12"}, ScoreLogEntry{"50", "900", "02:00`00", "45", "3"}})
            log.write(scoreLogLine(e) + "\r\n");
        log.close();

        // The opener records addresses instead of opening them, so each of the four sends is
        // expected to ask for the page once.
        MessageBoxRecorder boxes; // answers Yes: send, then go to the page
        QStringList opened;
        setAddressOpener([&](const QString &address) { opened << address; });
        TRanking dialog(appDir.path() + u'/');
        QVERIFY(dialog.OpenScoreLog());
        struct Send
        {
            int row;
            QString handle, mail, url, comment;
        };
        // The second send carries markup, a mail address and a javascript link; the last sends
        // hana's 900, below her 1200, so the page keeps one hana row.
        const Send sends[] = {
            {0, "hana", "", "", ""},
            {1, "<script>alert(1)</script>", "secret@example.org", "javascript:alert(1)", "<b>bold</b>\n2行目"},
            {2, "みか", "", "https://example.org/?a=1&b=2", ""},
            {3, "hana", "", "", "not my best"},
        };
        for (const Send &s : sends) {
            control<QTableView>(dialog, "lsRanking")->selectRow(s.row);
            control<QLineEdit>(dialog, "txtHN")->setText(s.handle);
            control<QLineEdit>(dialog, "txtMail")->setText(s.mail);
            control<QLineEdit>(dialog, "txtURL")->setText(s.url);
            control<QPlainTextEdit>(dialog, "memComment")->setPlainText(s.comment);
            dialog.btnOKClick();
        }
        setAddressOpener({});
        QCOMPARE(opened, QStringList(4, site.pageAddress));
        // Four CR LF pairs in the stored log mean each send appended one record.
        QCOMPARE(fileBytes(site.log(50)).count("\r\n"), 4); // stored as sent, CR LF kept

        const QString dom = dumpDom(site.pageAddress + QStringLiteral("?count=50"));
        QVERIFY2(dom.contains(QStringLiteral("<h2>50問</h2>")), qPrintable(dom.left(500)));
        // 1500 comes first, then the two 1200s by time, the 01:00`00 record ahead of 01:23`45; the
        // markup is escaped, the javascript link gives an empty home cell, and the comment's
        // newline becomes a br.
        QCOMPARE(column(dom, "handle"), (QStringList{"&lt;script&gt;alert(1)&lt;/script&gt;", "みか", "hana"}));
        QCOMPARE(column(dom, "score"), (QStringList{"1500", "1200", "1200"}));
        QCOMPARE(column(dom, "time"), (QStringList{"01:10`00", "01:00`00", "01:23`45"}));
        QCOMPARE(column(dom, "comment"), (QStringList{"&lt;b&gt;bold&lt;/b&gt;<br>2行目", "", ""}));
        QCOMPARE(column(dom, "home"),
                 (QStringList{"",
                              "<a href=\"https://example.org/?a=1&amp;b=2\" rel=\"nofollow ugc noopener\">"
                              "https://example.org/?a=1&amp;b=2</a>",
                              ""}));
        QVERIFY(!dom.contains(QStringLiteral("<script")));
        QVERIFY(!dom.contains(QStringLiteral("secret@example.org")));

        // Without a count: every count that has entries.
        const QString all = dumpDom(site.pageAddress);
        // Only the 50 log has entries, so the page for every count lists the same rows.
        QCOMPARE(column(all, "score"), (QStringList{"1500", "1200", "1200"}));
    }

    // The persistent page process answers a page it built before only while
    // the log is the same file, unchanged: a change shows on the next request.
    void pageFollowsTheLog_data()
    {
        QTest::addColumn<QString>("query");
        // After the change, shown must appear as a handle and gone must not; an empty gone skips
        // that check.
        QTest::addColumn<QString>("change"); // append | replace
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("gone");
        QTest::newRow("one count, appended") << "?count=50"
                                             << "append"
                                             << "sakura"
                                             << "";
        QTest::newRow("every count, appended") << ""
                                               << "append"
                                               << "sakura"
                                               << "";
        // "sai" and "ume" have the same length, so the new file keeps the old size and only its
        // content and identity change.
        QTest::newRow("one count, replaced by a file of the same size") << "?count=50"
                                                                        << "replace"
                                                                        << "sai"
                                                                        << "ume";
        QTest::newRow("every count, replaced by a file of the same size") << ""
                                                                          << "replace"
                                                                          << "sai"
                                                                          << "ume";
    }
    void pageFollowsTheLog()
    {
        QFETCH(QString, query);
        QFETCH(QString, change);
        QFETCH(QString, shown);
        QFETCH(QString, gone);

        RankingSite site;
        QVERIFY2(site.httpPort != 0, "server/run_local.py did not start");
        // Written straight into the site's log folder, without an upload.
        const QByteArray first = "1200*01:23`45\t48\t12\tume\t0\t0\t\r\n";
        writeLog(site.log(50), first, QIODevice::WriteOnly);
        const QString address = site.pageAddress + query;
        // Two requests: the first builds the page, the second gets the remembered one, and neither
        // may show the handle that comes with the change yet.
        for (int twice = 0; twice < 2; ++twice) { // built, then remembered
            const QString page = QString::fromUtf8(httpGet(address));
            QVERIFY2(page.contains(u"<td class=\"handle\">ume</td>"), qPrintable(page.left(300)));
            QVERIFY(!page.contains(shown));
        }
        if (change == u"append") {
            writeLog(site.log(50), "1500*01:10`00\t49\t20\tsakura\t0\t0\t\r\n", QIODevice::Append);
        } else {
            // The new file is written beside the log and renamed over it, so readers see either
            // the old file or the new one, never half of one.
            const QString fresh = site.log(50) + QStringLiteral(".new");
            writeLog(fresh, QByteArray(first).replace("ume", "sai"), QIODevice::WriteOnly);
            QVERIFY(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(site.log(50)).constData())
                    == 0);
        }
        // Both requests after the change must show it, so the page remembered after the change is
        // checked as well.
        for (int twice = 0; twice < 2; ++twice) {
            const QString page = QString::fromUtf8(httpGet(address));
            QVERIFY2(page.contains(QStringLiteral("<td class=\"handle\">%1</td>").arg(shown)),
                     qPrintable(page.left(300)));
            if (!gone.isEmpty())
                QVERIFY(!page.contains(QStringLiteral("<td class=\"handle\">%1</td>").arg(gone)));
        }
    }

    // What the upload account may not do.
    // Started by a web server as a plain CGI program (no listening socket on
    // stdin), the page answers once on stdout.
    void plainCgi_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("logs");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("one count") << "count=50" << true << QByteArray("Status: 200 OK") << "plainplayer";
        QTest::newRow("every count") << "" << true << QByteArray("Status: 200 OK") << "plainplayer";
        // Count 7 has no log, so the page answers 404 with its message that no ranking exists for
        // that question count.
        QTest::newRow("no such count") << "count=7" << true << QByteArray("Status: 404 Not Found")
                                       << "その問題数のランキングはありません。";
        // Without logs, RANKING_LOG_DIR points to a folder that does not exist, and the page
        // answers 200 with its message that no ranking data was found.
        QTest::newRow("no log folder") << "" << false << QByteArray("Status: 200 OK")
                                       << "ランキングのデータが見つかりません。";
    }
    void plainCgi()
    {
        QFETCH(QString, query);
        QFETCH(bool, logs);
        QFETCH(QByteArray, status);
        QFETCH(QString, text);

        QTemporaryDir folder;
        QFile log(folder.filePath(QStringLiteral("50.log")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("1000*05:00`00\t30\t3\tplainplayer\t0\t0\thello\r\n");
        log.close();
        QProcess cgi;
        // A new QProcessEnvironment is empty, so the program sees only the log folder and the
        // query.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("RANKING_LOG_DIR"),
                           logs ? folder.path() : folder.filePath(QStringLiteral("none")));
        environment.insert(QStringLiteral("QUERY_STRING"), query);
        cgi.setProcessEnvironment(environment);
        // NIRVELLE_RANKING_CGI holds the program's path; started this way its stdin is no
        // listening socket, so it answers once on stdout.
        cgi.start(QStringLiteral(NIRVELLE_RANKING_CGI), {});
        QVERIFY(cgi.waitForFinished(30000));
        const QByteArray out = cgi.readAllStandardOutput();
        QVERIFY2(out.startsWith(status + "\r\n"), out.left(80).constData());
        // The body begins after the first blank line, and Content-Length must equal its size in
        // bytes.
        const qsizetype body = out.indexOf("\r\n\r\n") + 4;
        QVERIFY(out.contains("Content-Length: " + QByteArray::number(out.size() - body) + "\r\n"));
        QVERIFY(QString::fromUtf8(out.mid(body)).contains(text));
    }

    void refusals()
    {
        // Started with at most 6 uploads a minute and a cap of 80 bytes per log file.
        RankingSite site({"--uploads-per-minute", "6", "--file-cap", "80"});
        QVERIFY2(site.ftpPort != 0, "server/run_local.py did not start");
        QTemporaryDir dir;
        std::unique_ptr<TFtpClient> ftp(loggedIn(site.ftpPort));
        // The upload account must get a 550 for reading, storing, deleting, listing, renaming,
        // making folders, changing folders, changing modes and resuming.
        for (const char *command :
             {"RETR /home/master/public_html/ranking/50.log", "STOR /home/master/public_html/ranking/50.log",
              "DELE /home/master/public_html/ranking/50.log", "LIST", "NLST",
              "RNFR /home/master/public_html/ranking/50.log", "MKD x", "CWD /", "SITE CHMOD 777 50.log", "REST 10"})
            QVERIFY2(ftp->Transaction(QString::fromLatin1(command)).startsWith(u"550 "), command);

        const QByteArray line = "1200*01:23`45\t48\t12\thana\t0\t0\t\r\n"; // 31 bytes
        // Each append sets transfer type 1 first; the result is empty on success, otherwise the
        // error's text.
        const auto append = [&](const QByteArray &bytes, const QString &remote) {
            return failureOf([&] {
                ftp->SetTransferType(1);
                ftp->AppendUpload(writeTemp(dir, bytes), remote);
            });
        };
        // Refused targets: a count that has no log, a path through "..", and a name with a zero in
        // front; then a record over 4 KiB and one without a line end.
        QVERIFY(!append(line, QStringLiteral("/home/master/public_html/ranking/55.log")).isEmpty());
        QVERIFY(!append(line, QStringLiteral("/home/master/public_html/ranking/../ranking/x.cgi")).isEmpty());
        QVERIFY(!append(line, QStringLiteral("/home/master/public_html/ranking/050.log")).isEmpty());
        QVERIFY(!append(QByteArray(4097, 'x') + "\r\n", Remote50).isEmpty()); // over 4 KiB
        QVERIFY(!append("no line end", Remote50).isEmpty());
        // None of the refused appends wrote to the 50 log or made a 55 log.
        QCOMPARE(fileBytes(site.log(50)), QByteArray());
        QVERIFY(!QFile::exists(site.log(55)));

        // One record per upload; within the file cap, then over it; then the
        // address's rate limit, which counts every append begun (the three
        // refused above too).
        QVERIFY(append(line + line, Remote50).contains(u"one record"));
        QCOMPARE(append(line, Remote50), QString());
        QCOMPARE(append(line, Remote50), QString());
        // Two 31-byte lines make 62 bytes, within 80; a third would make 93, so the file is full.
        QVERIFY(append(line, Remote50).contains(u"full"));
        QCOMPARE(fileBytes(site.log(50)), line + line);
        // With the file full, one more append meets the address's upload limit.
        const QString limited = append(line, Remote50);
        QVERIFY2(limited.contains(u"Too many uploads"), qPrintable(limited));
    }
};

// QTEST_MAIN, unlike the GUI-less main, makes the application object the ranking dialog's widgets
// need.
QTEST_MAIN(TestRankingSite)
#include "tst_rankingsite.moc"
