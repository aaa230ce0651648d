/*
 * Tests the ranking web page end to end through the server that RankingSite brings up; its
 * httpPort is 0 when server/run_local.py did not start. The page program and the runner script are
 * also run directly as processes. request speaks raw HTTP/1.0 over a socket and splits the reply
 * into a status, lower-cased headers and a body. writeFile, record and pagePath prepare logs and
 * find the built pages under the site's folder, and run starts outside tools and waits up to three
 * minutes for them. Several tests make their own RankingSite, but headers shares one static site
 * across its rows, so those rows depend on the order they run in.
 */
#include "RankingSite.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

// The expected Content-Security-Policy value, compared byte for byte with every response in
// headers, whatever its status.
const QByteArray Policy = "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; base-uri 'none'; "
                          "form-action 'none'; frame-ancestors 'none'";

// A parsed reply. status stays 0 and the other fields stay empty when no connection was made, or
// when the reply did not start with an HTTP/1.x status line followed by a blank line.
struct Response
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// One HTTP/1.0 request from the loopback address `from`.
Response request(quint16 port, const QByteArray &method, const QByteArray &target,
                 const QString &from = QStringLiteral("127.0.0.1"))
{
    QTcpSocket socket;
    // Binding before connecting picks the source address, so a request can come from a loopback
    // address other than the default one.
    socket.bind(QHostAddress(from));
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // A failed connection yields an empty Response, and its status of 0 then fails the caller's
    // status comparison.
    if (!socket.waitForConnected(30000))
        return {};
    socket.write(method + ' ' + target + " HTTP/1.0\r\nHost: ranking\r\n"
                 + (method == "POST" || method == "PUT" ? "Content-Length: 1\r\n\r\nx" : "\r\n"));
    QByteArray raw;
    // Under HTTP/1.0 the server closes the connection after the reply, so reading goes on until
    // the socket leaves the connected state or 30 seconds pass without data.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        raw += socket.readAll();
    // Collects whatever arrived together with the close.
    raw += socket.readAll();
    Response response;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (!raw.startsWith("HTTP/1.") || end < 0)
        return response;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    // The status code sits at bytes 9 to 11 of the status line: in "HTTP/1.0 405 Method Not
    // Allowed" those bytes are "405".
    response.status = lines.first().mid(9, 3).toInt();
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        // Splitting on '\n' leaves a '\r' at the end of each line, which trimmed removes. Names
        // are lowered so that lookups do not depend on the server's casing.
        response.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Skips the four bytes of the blank line; for HEAD the body is empty.
    response.body = raw.mid(end + 4);
    return response;
}

// True only when the file opened in the given mode and every byte was written. WriteOnly truncates
// the file, while Append and ReadWrite keep its existing contents.
bool writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so the later comparisons fail instead of this
    // helper.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray record(int score, const QByteArray &handle)
{
    // One log line: the score, '*', a fixed clock value, then tab-separated right answers (48),
    // combo (12), the handle and two zero fields, ended by CRLF. For example, record(1200, "hana")
    // starts with "1200*01:23`45\t48\t12\thana".
    return QByteArray::number(score) + "*01:23`45\t48\t12\t" + handle + "\t0\t0\t\r\n";
}

QString pagePath(const RankingSite &site, const char *name)
{
    // The place where the site keeps its built static pages, such as 50.html for count 50 and
    // all.html for the page of every count.
    return site.folder() + QStringLiteral("/pages/") + QLatin1String(name);
}

// Runs a program to its end; its exit code, -1 when it did not end.
int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    // Merging the channels puts standard error into the captured output, so the tools' failure
    // messages reach the test's messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program still running after three minutes is killed and reaped, and counts as not ended.
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAll();
    // A crash also gives -1, so callers that compare with 0 fail on it.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

// The ranking page as lighttpd serves it: limits, headers, static pages that
// are never stale, fields that cannot break the layout.
class TestRankingWeb : public QObject
{
    Q_OBJECT
private slots:
    // Every response carries the security headers and no server version;
    // GET and HEAD only.
    void headers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        // This row and the next send the same request to the shared site. The first finds no page
        // built yet, and the second is answered from the file the first one left behind.
        QTest::newRow("page, built") << QByteArray("GET") << QByteArray("/ranking/dorederozoz.cgi?count=50") << 200;
        QTest::newRow("page, static file")
            << QByteArray("GET") << QByteArray("/ranking/dorederozoz.cgi?count=50") << 200;
        QTest::newRow("page, HEAD") << QByteArray("HEAD") << QByteArray("/ranking/dorederozoz.cgi?count=50") << 200;
        // Without a count, the page of every count is requested. Again it is built on the first
        // row and sent as a file on the second.
        QTest::newRow("every count") << QByteArray("GET") << QByteArray("/ranking/dorederozoz.cgi") << 200;
        QTest::newRow("every count, static file") << QByteArray("GET") << QByteArray("/ranking/dorederozoz.cgi") << 200;
        // A count without a page of its own must give 404 and still carry the security headers.
        QTest::newRow("no such count") << QByteArray("GET") << QByteArray("/ranking/dorederozoz.cgi?count=7") << 404;
        QTest::newRow("no such file") << QByteArray("GET") << QByteArray("/nothing.html") << 404;
        // Each of these methods must be refused with 405 and an Allow header listing only GET and
        // HEAD.
        for (const char *method : {"POST", "PUT", "DELETE", "TRACE", "OPTIONS", "PATCH"})
            QTest::newRow(method) << QByteArray(method) << QByteArray("/ranking/dorederozoz.cgi") << 405;
    }
    void headers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        // Static, so the server and its pages live on across all rows; the row order above relies
        // on this.
        static RankingSite site;
        QVERIFY2(site.httpPort != 0, "server/run_local.py did not start");
        // Only the first row writes the log, so later rows find the same log the pages were built
        // from.
        if (!QFile::exists(site.log(50)))
            QVERIFY(writeFile(site.log(50), record(1200, "hana")));
        const Response response = request(site.httpPort, method, target);
        QCOMPARE(response.status, status);
        QCOMPARE(response.headers.value("content-security-policy"), Policy);
        QCOMPARE(response.headers.value("x-content-type-options"), QByteArray("nosniff"));
        QCOMPARE(response.headers.value("referrer-policy"), QByteArray("no-referrer"));
        // Having no slash and no dot rules out a name followed by /version. An absent header
        // passes too.
        QVERIFY2(!response.headers.value("server").contains('/') && !response.headers.value("server").contains('.'),
                 response.headers.value("server").constData());
        if (status == 405)
            QCOMPARE(response.headers.value("allow"), QByteArray("GET, HEAD"));
        // HEAD replies have no body, so the content type and the listed handle are checked only on
        // successful GETs.
        if (status == 200 && method == "GET") {
            QCOMPARE(response.headers.value("content-type"), QByteArray("text/html; charset=utf-8"));
            QVERIFY(response.body.contains("<td class=\"handle\">hana</td>"));
        }
        // The static-file row must get exactly the bytes stored in 50.html.
        if (QTest::currentDataTag() == QLatin1String("page, static file"))
            QCOMPARE(readFile(pagePath(site, "50.html")), response.body);
    }

    // The configuration's placeholders are listed at its top, and the local
    // runner fills in every one.
    void placeholders()
    {
        // The template is read from the source tree given by the NIRVELLE_SOURCE_DIR macro, not
        // from the built site.
        const QString in = QString::fromUtf8(readFile(QStringLiteral(NIRVELLE_SOURCE_DIR "/server/lighttpd.conf.in")));
        // The first line that starts with server.modules ends the header, where the placeholders
        // are listed; everything after it is the configuration body.
        const qsizetype bodyAt = in.indexOf(u"\nserver.modules");
        QVERIFY(bodyAt > 0);
        const QRegularExpression name(QStringLiteral("@[A-Z_]+@"));
        QSet<QString> listed, used;
        for (const auto &match : name.globalMatch(in.left(bodyAt)))
            listed << match.captured();
        for (const auto &match : name.globalMatch(in.mid(bodyAt)))
            used << match.captured();
        // Set equality: a placeholder that is listed but unused, or used but not listed, fails the
        // test; duplicates do not matter.
        QCOMPARE(listed, used);
        // A fresh site, so its lighttpd.conf is the one filled in for this run.
        RankingSite site;
        QVERIFY2(site.httpPort != 0, "server/run_local.py did not start");
        const QString filled = QString::fromUtf8(readFile(site.folder() + QStringLiteral("/lighttpd.conf")));
        QVERIFY(filled.contains(u"server.port"));
        // Any @NAME@ left over fails the test and is shown in the message.
        QVERIFY2(!name.match(filled).hasMatch(), qPrintable(name.match(filled).captured()));
    }

    // The static pages never show what changed after them, however the logs
    // or the moderation file were changed.
    void staticPagesAreNeverStale_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *change :
             {"append by hand", "rewrite in place, same size", "remove and write anew, same size",
              "moderation file edited in place", "moderation file replaced", "hidden by the admin command"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void staticPagesAreNeverStale()
    {
        QFETCH(QString, change);
        RankingSite site;
        QVERIFY2(site.httpPort != 0, "server/run_local.py did not start");
        // ume (1200) ranks above mika (900). Each change below sets which handle must appear
        // afterwards and which must be gone.
        const QByteArray first = record(1200, "ume") + record(900, "mika");
        QVERIFY(writeFile(site.log(50), first));
        const QString moderation = site.folder() + QStringLiteral("/logs/moderation.txt");
        // Twenty bytes of comment lines; the in-place edit below overwrites only their start.
        QVERIFY(writeFile(moderation, "# none yet\n# ......\n"));
        const QByteArray targets[] = {"/ranking/dorederozoz.cgi?count=50", "/ranking/dorederozoz.cgi"};
        for (const QByteArray &target : targets) {
            // The second request for each target must be answered from the page the first one
            // built, so both static pages exist before anything changes.
            for (int twice = 0; twice < 2; ++twice) // built, then sent as a file
                QVERIFY(request(site.httpPort, "GET", target).body.contains("<td class=\"handle\">ume</td>"));
        }
        QVERIFY(QFile::exists(pagePath(site, "50.html")) && QFile::exists(pagePath(site, "all.html")));

        // When gone is empty or equal to shown, no absence is checked.
        QByteArray gone = "ume", shown = "ume";
        if (change == u"append by hand") {
            // sakura's 1500 outranks ume, who stays listed, so nothing is expected to be gone.
            QVERIFY(writeFile(site.log(50), record(1500, "sakura"), QIODevice::Append));
            shown = "sakura", gone = {};
        } else if (change == u"rewrite in place, same size") {
            QFile file(site.log(50));
            // Overwrites ume's three bytes with sai at the same offset, so the log keeps its size
            // and its inode.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(first.indexOf("ume")) && file.write("sai") == 3);
            shown = "sai";
        } else if (change == u"remove and write anew, same size") {
            QVERIFY(QFile::remove(site.log(50)));
            // The size is the same again, but a new file takes the old one's place.
            QVERIFY(writeFile(site.log(50), QByteArray(first).replace("ume", "sai")));
            shown = "sai";
        } else if (change == u"moderation file edited in place") {
            // ReadWrite does not truncate. The 13 new bytes overwrite the first 13 of the 20 and
            // leave "handle * ume\n......\n", so the file keeps its size of 20 bytes.
            QVERIFY(writeFile(moderation, "handle * ume\n", QIODevice::ReadWrite));
            shown = "mika";
        } else if (change == u"moderation file replaced") {
            // Written under another name and then renamed over the old file, the moderation file
            // is replaced in one step by a new inode.
            QVERIFY(writeFile(moderation + QStringLiteral(".new"), "handle 50 ume\n"));
            QVERIFY(std::rename(QFile::encodeName(moderation + QStringLiteral(".new")).constData(),
                                QFile::encodeName(moderation).constData())
                    == 0);
            shown = "mika";
        } else if (change == u"hidden by the admin command") {
            // The admin command is given the site's logs, pages and cache folders. Afterwards mika
            // must lead both pages.
            QCOMPARE(run(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(NIRVELLE_SOURCE_DIR "/server/ranking_admin.py"), "--logs",
                          site.folder() + "/logs", "--pages", site.folder() + "/pages", "--cache",
                          site.folder() + "/cache", "hide-record", "50", "1"}),
                     0);
            shown = "mika";
        }
        // Each target is requested twice after the change, so both a rebuilt page and the file it
        // leaves behind must reflect the change.
        for (const QByteArray &target : targets) {
            for (int twice = 0; twice < 2; ++twice) {
                const QByteArray body = request(site.httpPort, "GET", target).body;
                QVERIFY2(body.contains("<td class=\"handle\">" + shown + "</td>"), target.constData());
                if (!gone.isEmpty() && gone != shown)
                    QVERIFY2(!body.contains("<td class=\"handle\">" + gone + "</td>"), target.constData());
            }
        }
    }

    // A FIFO named like a log is reported for its count; the page does not
    // wait for a writer.
    void fifoLog()
    {
        RankingSite site;
        QVERIFY2(site.httpPort != 0, "server/run_local.py did not start");
        QVERIFY(writeFile(site.log(50), record(1200, "hana")));
        // Opening a FIFO for reading blocks until a writer appears, so the page must notice that
        // 30.log is not a regular file instead of reading it.
        QVERIFY(::mkfifo(QFile::encodeName(site.log(30)).constData(), 0644) == 0);
        // Both the page of count 30 and the page of every count must report the FIFO, with status
        // 200.
        for (const QByteArray target : {"/ranking/dorederozoz.cgi?count=30", "/ranking/dorederozoz.cgi"}) {
            const Response response = request(site.httpPort, "GET", target);
            QCOMPARE(response.status, 200);
            QVERIFY2(QString::fromUtf8(response.body)
                         .contains(u"30問のランキングファイルを読めませんでした（not a regular file）"),
                     target.constData());
        }
        // The FIFO does not keep the 50-question records off the page of every count.
        QVERIFY(request(site.httpPort, "GET", "/ranking/dorederozoz.cgi").body.contains("hana"));
    }

    // A logs folder the page may not read is said on the page of every count
    // too, not taken for an empty ranking.
    void unreadableFolder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("said");
        QTest::newRow("one count") << "count=50"
                                   << "ランキングのデータのフォルダを読めませんでした";
        QTest::newRow("every count") << ""
                                     << "ランキングのデータのフォルダを読めませんでした";
    }
    void unreadableFolder()
    {
        QFETCH(QString, query);
        QFETCH(QString, said);
        // A private folder, so the permission changes below affect nothing outside the test.
        QTemporaryDir root;
        const QString logs = root.filePath(QStringLiteral("logs"));
        QVERIFY(QDir().mkpath(logs) && writeFile(logs + QStringLiteral("/50.log"), record(1200, "hana")));
        // The root stays searchable by everyone, so another user can reach logs without listing
        // the root. logs itself is left to its owner alone.
        QVERIFY(QFile::setPermissions(
            root.path(), QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(logs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // As root every folder is readable: the page runs as nobody then.
        const QString cgi = QStringLiteral(NIRVELLE_RANKING_CGI);
        // env passes the CGI inputs as environment variables: the logs folder, and the query
        // string, which is empty for the page of every count.
        QStringList command{QStringLiteral("env"), "RANKING_LOG_DIR=" + logs, "QUERY_STRING=" + query, cgi};
        // setpriv switches to user and group 65534 and clears supplementary groups before env
        // runs, so the owner-only logs folder cannot be read by the page.
        if (::geteuid() == 0)
            command = QStringList{QStringLiteral("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups"}
                + command;
        QByteArray out;
        // takeFirst splits off the program, env or setpriv, and leaves its arguments. The page
        // must still exit with 0.
        QCOMPARE(run(command.takeFirst(), command, &out), 0);
        QVERIFY2(QString::fromUtf8(out).contains(said), out.constData());
        // The page must not fall back to its empty-ranking message.
        QVERIFY(!QString::fromUtf8(out).contains(u"まだ登録がありません"));
    }

    // A record of 4096 bytes with a handle name of one unbroken word stays
    // within a window 1000 pixels wide; control characters of the fields
    // never reach the page.
    void longAndControlFields()
    {
        RankingSite site;
        QVERIFY2(site.httpPort != 0, "server/run_local.py did not start");
        // The leading fields of a valid record: score, clock, right answers and combo.
        const QByteArray head = "1200*01:23`45\t48\t12\t";
        // The handle starts with an escape sequence and a control byte, and ends with DEL and a
        // lone 0x80 byte, which is not valid UTF-8 on its own.
        QByteArray handle = "\x1B[31m\x01" + QByteArray(3000, 'W') + "\x7F\x80";
        QByteArray home = "https://example.org/" + QByteArray(400, 'p');
        QByteArray comment = "a\rb\x1B" + QByteArray(4096, 'c');
        QByteArray line = head + handle + "\t0\t" + home + '\t' + comment;
        // Truncating to 4094 bytes makes the line exactly 4096 bytes once CRLF is added. The field
        // lengths above add up to more than that, so the cut falls inside the comment.
        line.truncate(4096 - 2);
        QVERIFY(writeFile(site.log(50), line + "\r\n"));
        const QByteArray body = request(site.httpPort, "GET", "/ranking/dorederozoz.cgi?count=50").body;
        // The long unbroken handle still reaches the page.
        QVERIFY(body.contains("WWWWW"));
        // Only newlines and printable bytes pass. The cast stops bytes of 0x80 and above, which
        // are negative where char is signed, from being taken as control bytes.
        for (const char c : body)
            QVERIFY2(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F), qPrintable(QString::number(c)));
        // Decoded as UTF-8, the body must also contain no C1 control characters from U+0080 to
        // U+009F.
        QVERIFY(!QRegularExpression(QStringLiteral("[\\x{80}-\\x{9F}]")).match(QString::fromUtf8(body)).hasMatch());
        // The escape byte and the 0x01 byte each become U+FFFD, while the printable "[31m" between
        // them is kept as text.
        QVERIFY(QString::fromUtf8(body).contains(QStringLiteral("<td class=\"handle\">\uFFFD[31m\uFFFDWWW")));

        QByteArray width;
        // page_width.py receives the page address with count=50 and the width 1000, and prints a
        // width in pixels.
        QCOMPARE(run(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(NIRVELLE_SOURCE_DIR "/tests/server/page_width.py"),
                      site.pageAddress + QStringLiteral("?count=50"), QStringLiteral("1000")},
                     &width),
                 0);
        // The printed width must be positive and at most 1000; output that is not a number reads
        // as 0 and fails.
        QVERIFY2(width.trimmed().toInt() > 0 && width.trimmed().toInt() <= 1000, width.constData());
    }

    // Slow connections from one address (1,100, more than lighttpd's
    // connection cap) leave the page reachable from another, with the
    // per-address cap of server/ranking-web.nft: run in a network namespace
    // of its own, where the test may load firewall rules.
    void slowClientsFromOneAddress()
    {
        QByteArray output;
        // unshare -rn runs the script as mapped root in new user and network namespaces, where it
        // may load firewall rules without touching the host's.
        const int code = run(QStringLiteral("unshare"),
                             {QStringLiteral("-rn"), QStringLiteral("/usr/bin/python3"),
                              QStringLiteral(NIRVELLE_SOURCE_DIR "/tests/server/slow_http.py"),
                              QStringLiteral(NIRVELLE_RANKING_CGI)},
                             &output);
        // Exit code 77 from the script, or an error from unshare itself, skips the test with the
        // output as the reason.
        if (code == 77 || (code == 1 && output.startsWith("unshare:")))
            QSKIP(output.constData());
        QVERIFY2(code == 0, output.constData());
    }

    // The local runner stops on Ctrl-C and SIGTERM, taking both services with
    // it; its standard input ending stops it only with --stop-with-stdin.
    void runnerStops_data()
    {
        QTest::addColumn<bool>("stopWithStdin");
        QTest::addColumn<int>("signal"); // 0: none, stdin ends
        QTest::newRow("SIGTERM, stdin ended before") << false << int(SIGTERM);
        QTest::newRow("Ctrl-C, stdin ended before") << false << int(SIGINT);
        // Only this row passes --stop-with-stdin and keeps standard input open until the page has
        // answered.
        QTest::newRow("stdin ends, when asked") << true << 0;
    }
    void runnerStops()
    {
        QFETCH(bool, stopWithStdin);
        QFETCH(int, signal);
        QTemporaryDir folder;
        QProcess runner;
        QStringList arguments{QStringLiteral(NIRVELLE_SOURCE_DIR "/server/run_local.py"),
                              QStringLiteral(NIRVELLE_RANKING_CGI), QStringLiteral("--dir"), folder.path()};
        if (stopWithStdin)
            arguments << QStringLiteral("--stop-with-stdin");
        // Standard error goes to the test's own stream, while standard output is read below for
        // the ready line.
        runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runner.start(QStringLiteral("/usr/bin/python3"), arguments);
        if (!stopWithStdin)
            runner.closeWriteChannel(); // as under nohup or with </dev/null
        QString said;
        // Output is gathered until it contains "ready\n" or 30 seconds pass with nothing new.
        while (!said.contains(QStringLiteral("ready\n")) && runner.waitForReadyRead(30000))
            said += QString::fromUtf8(runner.readAll());
        const auto page =
            QRegularExpression(QStringLiteral("Ranking page: http://127\\.0\\.0\\.1:(\\d+)/")).match(said);
        QVERIFY2(page.hasMatch(), qPrintable(said));
        const auto port = quint16(page.captured(1).toUInt());
        QCOMPARE(request(port, "GET", "/ranking/dorederozoz.cgi").status, 200);
        // The runner must still be running even though the unflagged rows have already closed its
        // standard input.
        QCOMPARE(runner.state(), QProcess::Running);

        // The flagged runner now sees its standard input end; the other runners get the row's
        // signal.
        if (stopWithStdin)
            runner.closeWriteChannel();
        else
            ::kill(pid_t(runner.processId()), signal);
        QVERIFY(runner.waitForFinished(30000));
        // The runner must handle the signal and exit normally with code 0, rather than dying by
        // it.
        QCOMPARE(runner.exitStatus(), QProcess::NormalExit);
        QCOMPARE(runner.exitCode(), 0);
        QTcpSocket socket; // lighttpd is gone with it
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // No connection within ten seconds counts as stopped.
        QVERIFY(!socket.waitForConnected(10000));
    }

    // The page program loads no Qt library (it starts at every plain CGI
    // request, and it needs none).
    void pageLinksNoQt()
    {
        QByteArray dynamic;
        // readelf -d prints the dynamic section, where each NEEDED entry names a shared library
        // the program loads when it starts.
        QCOMPARE(run(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(NIRVELLE_RANKING_CGI)}, &dynamic),
                 0);
        QStringList needed;
        for (const auto &match : QRegularExpression(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"))
                                     .globalMatch(QString::fromLatin1(dynamic)))
            needed << match.captured(1);
        // An empty list would pass the next check with nothing checked, so at least one library
        // must be found.
        QVERIFY2(!needed.isEmpty(), dynamic.constData());
        // Any needed library whose name starts with libQt fails the test, and the message lists
        // all of them.
        QVERIFY2(needed.filter(QRegularExpression(QStringLiteral("^libQt"))).isEmpty(), qPrintable(needed.join(u' ')));
    }
};

QTEST_GUILESS_MAIN(TestRankingWeb)
#include "tst_rankingweb.moc"
