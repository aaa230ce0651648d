#include "FtpServerProcess.h"
#include "core/Sjis.h"
#include "net/FtpClient.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The client against a real FTP server (pyftpdlib) on a loopback port.
class TestFtpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void appendsInBothModes();
    void refusals_data();
    void refusals();

private:
    void setUpClient(TFtpClient &client);

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<FtpServerProcess> m_server;
};

void TestFtpServer::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("home/master/public_html/ranking")));
    m_server = std::make_unique<FtpServerProcess>(m_root->path());
    QVERIFY2(m_server->port() != 0, qPrintable(m_server->error()));
}

void TestFtpServer::cleanup()
{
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

void TestFtpServer::appendsInBothModes()
{
    const QString remote = QStringLiteral("/home/master/public_html/ranking/50.log");
    const QByteArray first = sjis::encode(QStringLiteral("1200*01:23`45\t48\t12\tはな\t0\t0\t香水＊テスト<br />ｶﾅ\r\n"));
    const QByteArray second = sjis::encode(QStringLiteral("980*02:10`07\t40\t3\t表示\t0\thttp://example.invalid/\t\r\n"));
    const QString local = m_root->filePath(QStringLiteral("_temp.dat"));

    TFtpClient client;
    setUpClient(client);
    QList<int> successes;
    client.OnSuccess = [&](QObject *, TCmdType code) { successes << code; };
    client.Connect();
    client.SetTransferType(1);
    for (const bool passive : {false, true}) {
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(passive ? second : first);
        file.close();
        client.Passive = passive;
        client.AppendUpload(local, remote);
    }
    QCOMPARE(successes, (QList<int>{CmdOther, CmdAppe, CmdAppe}));

    QFile stored(m_root->filePath(QStringLiteral("home/master/public_html/ranking/50.log")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), first + second);
}

void TestFtpServer::refusals_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong password") << "wrong" << QString() << "530 Authentication failed.\r\n";
    QTest::newRow("missing folder") << "Harbor61942" << "/home/master/nowhere/50.log"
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
