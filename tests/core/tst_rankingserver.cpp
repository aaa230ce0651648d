/*
 * Checks the process-wide ranking server settings: the host and port parsed by setRankingServer,
 * the ranking page derived from the host, and setRankingPage, whose chosen page later host changes
 * keep. The slots share this state and run in declaration order, so each hostAndPort row starts
 * from the last accepted one, and chosenPageStays relies on the final accepted row, the bare IPv6
 * address. A refused value returns a non-empty message naming it and leaves host, port and page as
 * they were.
 */
#include "core/RankingServer.h"

#include <QTest>

// The ranking server in effect. CTest starts this test with
// NIRVELLE_RANKING_SERVER=127.0.0.1:2121 and no NIRVELLE_RANKING_PAGE; the
// cases run in order, the page following the host until one is chosen.
class TestRankingServer : public QObject
{
    Q_OBJECT
private slots:
    void environmentPointsAtServer()
    {
        // Host and port come from the environment; with no page given, the page is derived from
        // the host without its port.
        const RankingServer s = rankingServer();
        QCOMPARE(s.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.port, 2121);
        QCOMPARE(s.page, QStringLiteral("http://127.0.0.1/ranking/dorederozoz.cgi"));
        QCOMPARE(s.user, QStringLiteral("master"));
        QCOMPARE(s.password, QStringLiteral("Harbor61942"));
        // An empty message means the environment value was accepted.
        QCOMPARE(rankingEnvironmentError(), QString());
    }

    void hostAndPort_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("host"); // empty: refused
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("page");
        const QString page = QStringLiteral("http://ranking.example.org/ranking/dorederozoz.cgi");
        // Without a port the FTP port 21 is used.
        QTest::newRow("host alone: FTP's port") << "ranking.example.org"
                                                << "ranking.example.org" << 21 << page;
        QTest::newRow("host and port") << "ranking.example.org:2121"
                                       << "ranking.example.org" << 2121 << page;
        // Brackets are stripped from the host but put back around it in the page address.
        QTest::newRow("IPv6 in brackets, no port")
            << "[2001:db8::7]"
            << "2001:db8::7" << 21 << "http://[2001:db8::7]/ranking/dorederozoz.cgi";
        QTest::newRow("IPv4 without port") << "127.0.0.1"
                                           << "127.0.0.1" << 21 << "http://127.0.0.1/ranking/dorederozoz.cgi";
        QTest::newRow("IPv4 and port") << "127.0.0.1:65535"
                                       << "127.0.0.1" << 65535 << "http://127.0.0.1/ranking/dorederozoz.cgi";
        QTest::newRow("single label") << "localhost:2121"
                                      << "localhost" << 2121 << "http://localhost/ranking/dorederozoz.cgi";
        // A final dot is kept in both host and page.
        QTest::newRow("final dot") << "ranking.example.org."
                                   << "ranking.example.org." << 21
                                   << "http://ranking.example.org./ranking/dorederozoz.cgi";
        // A non-ASCII name is kept as given in both host and page.
        QTest::newRow("Japanese name") << "ランキング.example:2121"
                                       << "ランキング.example" << 2121
                                       << "http://ランキング.example/ranking/dorederozoz.cgi";
        QTest::newRow("IPv6 in brackets") << "[::1]:2121"
                                          << "::1" << 2121 << "http://[::1]/ranking/dorederozoz.cgi";
        // A bare IPv6 address is taken whole as the host with port 21; the page wraps it in
        // brackets.
        QTest::newRow("bare IPv6") << "::1"
                                   << "::1" << 21 << "http://[::1]/ranking/dorederozoz.cgi";
        // Refused: empty, zero, out-of-range, signed or non-digit ports, user or path parts,
        // unbalanced, empty or misused brackets, short or out-of-range IPv4, bad labels (leading
        // or trailing hyphen, empty label, "_?"), zone ids and strings with extra colons.
        for (const char *bad : {"",
                                "host:",
                                "host:0",
                                "host:65536",
                                "host:21a",
                                "host:+21",
                                "a b",
                                "[::1",
                                "[::1]21",
                                "user@host",
                                "host/path",
                                "[]:21",
                                "127.0.0.1:21:21",
                                "a:b:c",
                                "[127.0.0.1]:21",
                                "[ranking.example.org]",
                                "::1:21:x",
                                "[::1]:",
                                "[::1]:99999",
                                "1.2.3.256",
                                "1.2.3",
                                "-host",
                                "host-",
                                "a..b",
                                ".host",
                                "host_?",
                                ":21",
                                "[::1%lo]:21",
                                "2001:db8::7:21:"})
            QTest::newRow(bad) << bad << QString() << 0 << QString();
    }
    void hostAndPort()
    {
        QFETCH(QString, given);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, page);
        // Taken before the call so a refusal can be shown to change nothing.
        const RankingServer before = rankingServer();
        const QString error = setRankingServer(given);
        const RankingServer after = rankingServer();
        if (host.isEmpty()) {
            QVERIFY(!error.isEmpty());
            QVERIFY2(error.contains(given), qPrintable(error)); // the message names the value
            QCOMPARE(after.host, before.host);
            QCOMPARE(after.port, before.port);
            QCOMPARE(after.page, before.page);
            return;
        }
        QCOMPARE(error, QString());
        QCOMPARE(after.host, host);
        QCOMPARE(after.port, port);
        QCOMPARE(after.page, page);
    }

    void chosenPageStays()
    {
        // Refused pages: a non-http scheme, ftp, a relative path and http with no host.
        for (const char *bad : {"javascript:alert(1)", "ftp://host/ranking/", "ranking/dorederozoz.cgi", "http://"})
            QVERIFY2(!setRankingPage(QString::fromLatin1(bad)).isEmpty(), bad);
        // The page still follows the host from the last accepted row, "::1", since refused rows
        // changed nothing.
        QCOMPARE(rankingServer().page, QStringLiteral("http://[::1]/ranking/dorederozoz.cgi"));

        const QString page = QStringLiteral("http://127.0.0.1:8080/ranking/dorederozoz.cgi");
        QCOMPARE(setRankingPage(page), QString());
        QCOMPARE(setRankingServer(QStringLiteral("127.0.0.1:2121")), QString());
        // Once a page is chosen it stays across a host change, while the port follows the new
        // value.
        QCOMPARE(rankingServer().page, page);
        QCOMPARE(rankingServer().port, 2121);
    }
};

QTEST_GUILESS_MAIN(TestRankingServer)
#include "tst_rankingserver.moc"
