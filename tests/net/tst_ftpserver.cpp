/*
 * Runs the FTP client against a real FTP server process on loopback, rooted in a temporary
 * directory that mirrors the remote tree the client writes into. init gives each test a fresh
 * directory and server. cleanup stops the server before removing the directory. One test appends
 * two records to the same remote file, first in active and then in passive mode, and checks both
 * the stored bytes and the server's command log for the data-connection commands of each address
 * family. The other test checks that refusals surface as FTPException carrying the server's full
 * reply line.
 */
#include "FtpServerProcess.h"
#include "ScriptedServer.h"
#include "core/Sjis.h"
#include "net/FtpClient.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// The client against a real FTP server (pyftpdlib) on a loopback port.
class TestFtpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void appendsInBothModes_data();
    void appendsInBothModes();
    void refusals_data();
    void refusals();

private:
    // Fills in the loopback host, the server's port, a 10-second time-out and the account the
    // server process accepts; tests override Host or Password afterwards.
    void setUpClient(TFtpClient &client);

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<FtpServerProcess> m_server;
};

void TestFtpServer::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    // The ranking folder must exist for the appends to succeed, while refusals relies on "nowhere"
    // being absent under the same home.
    QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("home/master/public_html/ranking")));
    m_server = std::make_unique<FtpServerProcess>(m_root->path());
    // A port of 0 means the server process did not come up, and its error text becomes the failure
    // message.
    QVERIFY2(m_server->port() != 0, qPrintable(m_server->error()));
}

void TestFtpServer::cleanup()
{
    // The server goes first so that it no longer serves the directory when the directory is
    // removed.
    m_server.reset();
    m_root.reset();
}

void TestFtpServer::setUpClient(TFtpClient &client)
{
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = m_server->port();
    client.TimeOut = 10000;
    client.UserID = QStringLiteral("master");
    client.Password = QStringLiteral("Harbor61942");
}

// Over IPv6 the data connections are set up by EPRT and EPSV, over IPv4 by
// PORT and PASV, whether the host is given as an address or by a name.
void TestFtpServer::appendsInBothModes_data()
{
    QTest::addColumn<QString>("listen"); // the server's address
    QTest::addColumn<QString>("host"); // the client's Host
    QTest::addColumn<QByteArrayList>("setups"); // active, then passive
    const QByteArrayList ipv4{"PORT 127,0,0,1,", "PASV"};
    const QByteArrayList ipv6{"EPRT |2|::1|", "EPSV"};
    QTest::newRow("IPv4") << "127.0.0.1"
                          << "127.0.0.1" << ipv4;
    QTest::newRow("IPv6") << "::1"
                          << "::1" << ipv6;
    QTest::newRow("name with an IPv6 address only") << "::1"
                                                    << "ranking.ipv6.test" << ipv6;
}

void TestFtpServer::appendsInBothModes()
{
    QFETCH(QString, listen);
    QFETCH(QString, host);
    QFETCH(QByteArrayList, setups);
    if (listen == u"::1" && !ScriptSession::ipv6LoopbackWorks())
        QSKIP("this machine has no IPv6 loopback address");
    const QString log = m_root->filePath(QStringLiteral("commands.log"));
    // Replaces the server from init with one bound to the row's address, which writes each command
    // it receives to a log in the temporary root.
    m_server = std::make_unique<FtpServerProcess>(
        m_root->path(), QStringList{QStringLiteral("--host"), listen, QStringLiteral("--command-log"), log});
    QVERIFY2(m_server->port() != 0, qPrintable(m_server->error()));
    // The name is known to this test's resolver only.
    setHostResolver([](const QString &name) {
        return name == u"ranking.ipv6.test" ? QList<TNetAddress>{*TNetAddress::fromText(QStringLiteral("::1"))}
                                            : systemResolve(name);
    });
    // Puts back the default resolver even when a QVERIFY returns early, so later tests resolve
    // names normally.
    const auto restore = qScopeGuard([] { setHostResolver({}); });

    const QString remote = QStringLiteral("/home/master/public_html/ranking/50.log");
    const QByteArray first = sjis::encode(
        QStringLiteral("1200*01:23`45\t48\t12\tはな\t0\t0\t香水＊テスト<br />ｶﾅ\r\n"));
    const QByteArray second = sjis::encode(
        QStringLiteral("980*02:10`07\t40\t3\t表示\t0\thttp://example.invalid/\t\r\n"));
    const QString local = m_root->filePath(QStringLiteral("_temp.dat"));

    TFtpClient client;
    setUpClient(client);
    client.Host = host;
    QList<int> successes;
    client.OnSuccess = [&](QObject *, TCmdType code) { successes << code; };
    client.Connect();
    client.SetTransferType(1);
    // The same local file is rewritten each round with that round's record, so the remote file
    // ends up as first followed by second only if each upload appended rather than overwrote.
    for (const bool passive : {false, true}) {
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(passive ? second : first);
        file.close();
        client.Passive = passive;
        client.AppendUpload(local, remote);
    }
    // One CmdOther while the session is set up, then one CmdAppe per upload.
    QCOMPARE(successes, (QList<int>{CmdOther, CmdAppe, CmdAppe}));

    QFile stored(m_root->filePath(QStringLiteral("home/master/public_html/ranking/50.log")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), first + second);
    client.Disconnect();

    QFile commands(log);
    QVERIFY(commands.open(QIODevice::ReadOnly));
    const QByteArrayList lines = commands.readAll().split('\n');
    // The line before the first APPE is the active-mode setup. If indexOf gives -1 this becomes
    // -2, which the check below rejects. For example, log lines "PORT 127,0,0,1,p1,p2", "APPE …",
    // "PASV", "APPE …" put active at PORT and active + 2 at PASV.
    const qsizetype active = lines.indexOf("APPE " + remote.toLatin1()) - 1;
    // Only the prefix is compared because the rest of PORT or EPRT carries the client's own data
    // port, which changes each run.
    QVERIFY2(active > 0 && lines.value(active).startsWith(setups[0]), lines.join('|').constData());
    QCOMPARE(lines.value(active + 2), setups[1]);
}

void TestFtpServer::refusals_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("error");
    // The expected messages are the server's reply lines verbatim, code and CRLF included.
    QTest::newRow("wrong password") << "wrong" << QString() << "530 Authentication failed.\r\n";
    QTest::newRow("missing folder") << "Harbor61942"
                                    << "/home/master/nowhere/50.log"
                                    << "550 No such file or directory.\r\n";
}

void TestFtpServer::refusals()
{
    QFETCH(QString, password);
    QFETCH(QString, remote);
    QFETCH(QString, error);
    const QString local = m_root->filePath(QStringLiteral("_temp.dat"));
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("record\r\n");
    file.close();

    TFtpClient client;
    setUpClient(client);
    client.Password = password;
    QString message;
    // The wrong password fails in Connect and the missing folder fails in AppendUpload; when
    // nothing is thrown, message stays empty and the comparison fails.
    try {
        client.Connect();
        client.AppendUpload(local, remote);
    } catch (const FTPException &e) {
        message = e.message();
    }
    QCOMPARE(message, error);
}

QTEST_GUILESS_MAIN(TestFtpServer)
#include "tst_ftpserver.moc"
