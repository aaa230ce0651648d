/*
 * Drives TFtpClient against ScriptedServer scripts that play the server side of each FTP exchange
 * on loopback and record the commands, data and problems they meet. Each test builds one script
 * per expected connection and points a client from newClient at the server's port. It then calls
 * Connect, ExecuteCommand, AppendUpload or Disconnect and compares three things: the exception
 * text errorOf returns, the events recordEvents collected, and the server's records. The records
 * are read after client.reset(), which closes the control connection so that a script's serve loop
 * can end. Data-driven rows cover login, firewall logins, command replies, active and passive
 * uploads, and stopping a transfer.
 */
#include "ErrorOf.h"
#include "ScriptedServer.h"
#include "net/FtpClient.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using Replies = QMap<QByteArray, QByteArray>;

namespace {

// Gives every test the same credentials, which the scripts expect as "USER u" and "PASS secret";
// passwordNeverReported searches status text for "secret". The 10000 ms default keeps slow
// machines from timing out, and tests that expect a time-out pass a smaller value such as 300.
std::unique_ptr<TFtpClient> newClient(quint16 port, int timeOut = 10000)
{
    auto client = loopbackComponent<TFtpClient>(port, timeOut);
    client->UserID = QStringLiteral("u");
    client->Password = QStringLiteral("secret");
    return client;
}

// The events a client raised, in order.
QStringList &recordEvents(TFtpClient &client, QStringList &events)
{
    // Each handler appends a fixed text, so a test compares the whole sequence with one
    // QStringList, and a code prints as a number, so an append's OnSuccess reads "success 10". The
    // lambdas capture `events` by reference, so the list must outlive every event the client
    // raises.
    client.OnLogin = [&](QObject *) { events << QStringLiteral("connect"); };
    client.OnConnectionFailed = [&](QObject *) { events << QStringLiteral("connection failed"); };
    client.OnSuccess = [&](QObject *, TCmdType code) { events << QStringLiteral("success %1").arg(code); };
    client.OnUnSupportedFunction = [&](QObject *, TCmdType code) {
        events << QStringLiteral("unsupported %1").arg(code);
    };
    client.OnTransactionStart = [&](QObject *) { events << QStringLiteral("start"); };
    client.OnTransactionStop = [&](QObject *) { events << QStringLiteral("stop"); };
    return events;
}

// Nothing installs no OnFailure handler; Declining installs one that leaves `handled` false, so
// the exception still comes; Handling sets it true, so the call returns without one.
enum class Failing { Nothing, Declining, Handling };

// Runs `call` with the client's events recorded in `seen` and an OnFailure
// handler as `failing` says; returns the text of the FTPException raised.
template <class F> QString failureRun(TFtpClient &client, Failing failing, QStringList &seen, F call)
{
    recordEvents(client, seen);
    if (failing != Failing::Nothing)
        client.OnFailure = [&seen, failing](QObject *, bool &handled, TCmdType code) {
            // The client must offer each failure as not yet handled; a failing QCOMPARE here only
            // returns from the lambda, but QTest still marks the test as failed.
            QCOMPARE(handled, false);
            seen << QStringLiteral("failure %1").arg(code);
            // For example, a 550 to DELE under Handling records "failure 2", and the call raises
            // nothing.
            handled = failing == Failing::Handling;
        };
    return errorOf<Exception>(call);
}

// Answers QUIT so that a Disconnect ends cleanly; any other verb gets the 502 that
// ScriptSession::serve gives to unlisted verbs.
const Replies quit{{"QUIT", "221 Bye\r\n"}};

// A logged-in session that then answers by `replies`.
ScriptedServer::Script loggedIn(const Replies &replies)
{
    // The map is captured by value, so the script still holds it when the server thread runs it,
    // after the caller's temporary is gone.
    return [replies](ScriptSession &s) {
        s.login();
        s.serve(replies);
    };
}

} // namespace

// Registers Failing so it can be a QTest column type; Stop is registered the same way further
// down.
Q_DECLARE_METATYPE(Failing)

class TestFtpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void login_data();
    void login();
    void failedLoginStartsAfresh();
    void loginAgainAfterServerHungUp();
    void passwordNeverReported();
    void authenticationNeeded();
    void firewallLogin_data();
    void firewallLogin();
    void connectFailures_data();
    void connectFailures();
    void unansweringServers_data();
    void unansweringServers();
    void disconnect_data();
    void disconnect();
    void destructionSendsNoQuit();

    void executeCommand_data();
    void executeCommand();
    void commandFailure_data();
    void commandFailure();
    void commandNeedsConnection();

    void appendUpload_data();
    void appendUpload();
    void passiveReplyNamesPortForHost();
    void passiveReplies_data();
    void passiveReplies();
    void dataConnectionOnlyFromTheServer();
    void appendRefused_data();
    void appendRefused();
    void completionAfterData_data();
    void completionAfterData();
    void dataConnectionNeverComes_data();
    void dataConnectionNeverComes();
    void transferCanceled_data();
    void transferCanceled();

private:
    // One directory for the whole run; writeFile opens with WriteOnly, so a name written again by
    // a later row replaces the earlier content.
    QTemporaryDir m_dir;
    QString writeFile(const QString &name, const QByteArray &content);
};

void TestFtpClient::initTestCase()
{
    // Every upload test depends on this directory, so a failure here stops the run at once instead
    // of failing each upload separately.
    QVERIFY(m_dir.isValid());
}

QString TestFtpClient::writeFile(const QString &name, const QByteArray &content)
{
    QFile file(m_dir.filePath(name));
    // A short write would upload other bytes than the test compares against, so either failure
    // ends the run with qFatal.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

// ------------------------------------------------------------------ login

void TestFtpClient::login_data()
{
    // The columns are the greeting, whether it is dribbled one byte per packet, the script's
    // replies by verb, the commands the server must have received, and the exception text Connect
    // must raise (empty for a successful login).
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<bool>("slowly");
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QString>("error");

    const Replies normal{{"USER", "331 Password required\r\n"}, {"PASS", "230 Logged in\r\n"}, {"QUIT", "221 Bye\r\n"}};
    const QByteArray hello = "220 Ready\r\n";
    const QByteArray threeLines = "220-Welcome\r\n220-to the trial server\r\n220 Ready\r\n";
    // Only the final "220 Ready" line ends a multi-line reply, so the client must read past the
    // "220-" lines before it sends USER.
    QTest::newRow("three-line greeting") << threeLines << false << normal << QByteArrayList{"USER u", "PASS secret"}
                                         << QString();
    QTest::newRow("dribbled greeting") << threeLines << true << normal << QByteArrayList{"USER u", "PASS secret"}
                                       << QString();
    // A continuation line may begin with a space instead of the code; the reply still ends only at
    // "220 Ready".
    QTest::newRow("continuation with a space") << QByteArray("220-Welcome\r\n second line\r\n220 Ready\r\n") << false
                                               << normal << QByteArrayList{"USER u", "PASS secret"} << QString();
    // A 230 already completes the login, so no PASS is sent; the 332 row shows that a request for
    // an account also ends Connect without an error and without a PASS.
    QTest::newRow("230 after USER") << hello << false << Replies{{"USER", "230 Welcome\r\n"}}
                                    << QByteArrayList{"USER u"} << QString();
    QTest::newRow("332 after USER goes on")
        << hello << false << Replies{{"USER", "332 Need account\r\n"}} << QByteArrayList{"USER u"} << QString();
    // After a refused login the client sends QUIT itself, and the 530 reply, CR LF included,
    // becomes the exception text.
    QTest::newRow("530 after USER") << hello << false
                                    << Replies{{"USER", "530 Login incorrect.\r\n"}, {"QUIT", "221 Bye\r\n"}}
                                    << QByteArrayList{"USER u", "QUIT"} << "530 Login incorrect.\r\n";
    QTest::newRow("530 after PASS") << hello << false
                                    << Replies{{"USER", "331 Password required\r\n"},
                                               {"PASS", "530 Login incorrect.\r\n"},
                                               {"QUIT", "221 Bye\r\n"}}
                                    << QByteArrayList{"USER u", "PASS secret", "QUIT"} << "530 Login incorrect.\r\n";
    // A 421 greeting fails before any USER is sent, yet the client still says QUIT.
    QTest::newRow("greeting 421") << QByteArray("421 Too many users\r\n") << false << Replies{{"QUIT", "221 Bye\r\n"}}
                                  << QByteArrayList{"QUIT"} << "421 Too many users\r\n";
}

void TestFtpClient::login()
{
    QFETCH(QByteArray, greeting);
    QFETCH(bool, slowly);
    QFETCH(Replies, replies);
    QFETCH(QByteArrayList, commands);
    QFETCH(QString, error);
    ScriptedServer server([&](ScriptSession &s) {
        // Sent either whole or one byte per packet, so the client's line reading must join partial
        // reads into complete lines.
        slowly ? s.sendSlowly(greeting) : s.send(greeting);
        s.serve(replies);
    });
    auto client = newClient(server.port());
    QStringList events;
    recordEvents(*client, events);
    // Connect either raises the FTPException whose text the row gives or raises nothing; the
    // Connected state and the single event below must agree with that outcome.
    QCOMPARE(errorOf<FTPException>([&] { client->Connect(); }), error);
    QCOMPARE(client->Connected(), error.isEmpty());
    QCOMPARE(events, QStringList{error.isEmpty() ? "connect" : "connection failed"});
    if (error.isEmpty()) { // logged in: a second Connect sends nothing
        client->Connect();
        // Still one event: the second Connect raised no further OnLogin.
        QCOMPARE(events.size(), 1);
    }
    // Destroying the client closes the control connection, which lets the script's serve loop end
    // before the commands are compared.
    client.reset();
    QCOMPARE(server.commands(), commands);
}

void TestFtpClient::failedLoginStartsAfresh()
{
    // Three scripts, one for each accepted connection in order: a good login, a refused one, and a
    // good one again.
    ScriptedServer server({loggedIn(quit),
                           [](ScriptSession &s) {
                               s.send("220 Ready\r\n");
                               s.serve({{"USER", "530 Login incorrect.\r\n"}, {"QUIT", "221 Bye\r\n"}});
                           },
                           loggedIn(quit)});
    auto client = newClient(server.port());
    client->Connect();
    client->Disconnect();
    QCOMPARE(errorOf<FTPException>([&] { client->Connect(); }), QStringLiteral("530 Login incorrect.\r\n"));
    QVERIFY(!client->Connected());
    // The third Connect opens a new connection and logs in again; the refused attempt left nothing
    // that would make it skip the login.
    client->Connect();
    QVERIFY(client->Connected());
    client.reset();
    // The records of the three connections follow one another; the refused session ends with the
    // client's own QUIT, and the last one has none because the client is destroyed without
    // Disconnect.
    QCOMPARE(server.commands(),
             (QByteArrayList{"USER u", "PASS secret", "QUIT", "USER u", "QUIT", "USER u", "PASS secret"}));
}

// A server ends an idle session with a farewell and a close; the farewell
// keeps the close from being noticed, so Connect must look before it counts
// the client as still logged in.
void TestFtpClient::loginAgainAfterServerHungUp()
{
    // Set on the server thread and polled on the test thread, so it is atomic.
    std::atomic<bool> hungUp = false;
    ScriptedServer server({[&](ScriptSession &s) {
                               s.login();
                               s.readLine();
                               s.send("200 Type set to A\r\n");
                               // The 421 follows the TYPE reply at once, and the script then ends,
                               // closing the connection; the client has consumed only the 200 as
                               // its answer to TYPE.
                               s.send("421 Timeout.\r\n");
                               hungUp = true;
                           },
                           loggedIn({{"TYPE", "200 Type set to A\r\n"}})});
    auto client = newClient(server.port());
    client->Connect();
    client->SetTransferType(1);
    // Keeps polling until the script has sent its farewell and returned, so the second Connect
    // meets a connection the server has already left.
    QTRY_VERIFY(hungUp);
    client->Connect();
    // This TYPE is answered by the second script on a new connection, as the second USER/PASS pair
    // in the commands shows.
    client->SetTransferType(1);
    QCOMPARE(client->LastReply(), QStringLiteral("200 Type set to A\r\n"));
    client.reset();
    QCOMPARE(server.commands(), (QByteArrayList{"USER u", "PASS secret", "TYPE A", "USER u", "PASS secret", "TYPE A"}));
}

void TestFtpClient::passwordNeverReported()
{
    ScriptedServer server(loggedIn(quit));
    QStringList statuses; // outlives the client, which reports its end
    auto client = newClient(server.port());
    // At this report level the statuses include each command and reply, as the checks below show;
    // the password must be masked, leaving "PASS " with nothing after it.
    client->ReportLevel = 8;
    client->OnStatus = [&](QObject *, const QString &text) { statuses << text; };
    client->Connect();
    QVERIFY(statuses.contains(QStringLiteral("USER u")));
    QVERIFY(statuses.contains(QStringLiteral("PASS ")));
    QVERIFY(statuses.contains(QStringLiteral("230 Logged in\r\n")));
    // Every status is searched for the password, not only the PASS line.
    for (const QString &status : std::as_const(statuses))
        QVERIFY2(!status.contains(QStringLiteral("secret")), qPrintable(status));
}

void TestFtpClient::authenticationNeeded()
{
    ScriptedServer server(loggedIn(quit));
    auto client = newClient(server.port());
    client->UserID.clear();
    // The handler runs because UserID is empty, and the name it sets is the one used in the USER
    // command of the same Connect.
    client->OnAuthenticationNeeded = [&](QObject *, bool &) { client->UserID = QStringLiteral("late"); };
    client->Connect();
    client.reset();
    QCOMPARE(server.commands(), (QByteArrayList{"USER late", "PASS secret"}));
}

void TestFtpClient::firewallLogin_data()
{
    QTest::addColumn<TFirewallType>("type");
    QTest::addColumn<bool>("authenticate");
    QTest::addColumn<QByteArrayList>("commands");
    // FTUser names the real host inside USER; FtOpen and FtSite name it in an OPEN or SITE command
    // before the ordinary login.
    QTest::newRow("user@host") << FTUser << false << QByteArrayList{"USER u@ftp.example", "PASS secret"};
    QTest::newRow("open") << FtOpen << false << QByteArrayList{"OPEN ftp.example", "USER u", "PASS secret"};
    QTest::newRow("site") << FtSite << false << QByteArrayList{"SITE ftp.example", "USER u", "PASS secret"};
    // With FWAuthenticate the client first logs in to the proxy with FWUserID and FWPassword and
    // only then sends the combined user.
    QTest::newRow("firewall login first")
        << FTUser << true << QByteArrayList{"USER fw", "PASS fwsecret", "USER u@ftp.example", "PASS secret"};
}

void TestFtpClient::firewallLogin()
{
    QFETCH(TFirewallType, type);
    QFETCH(bool, authenticate);
    QFETCH(QByteArrayList, commands);
    // The proxy script answers every login step and both host commands, so all the rows can share
    // it.
    ScriptedServer server([](ScriptSession &s) {
        s.send("220 Proxy ready\r\n");
        s.serve({{"USER", "331 Password required\r\n"},
                 {"PASS", "230 Logged in\r\n"},
                 {"OPEN", "220 Connected\r\n"},
                 {"SITE", "220 Connected\r\n"}});
    });
    // The real host is only named to the proxy, never looked up.
    auto client = newClient(1);
    client->Host = QStringLiteral("ftp.example");
    client->Proxy = QStringLiteral("127.0.0.1");
    // The control connection goes to Proxy at ProxyPort; the port 1 given to newClient plays no
    // part.
    client->ProxyPort = server.port();
    client->FirewallType = type;
    client->FWAuthenticate = authenticate;
    client->FWUserID = QStringLiteral("fw");
    client->FWPassword = QStringLiteral("fwsecret");
    client->Connect();
    QVERIFY(client->Connected());
    client.reset();
    QCOMPARE(server.commands(), commands);
}

void TestFtpClient::connectFailures_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("refused") << "127.0.0.1"
                             << "10061:Connection refused" << QStringList{"connection failed"};
    QTest::newRow("null address") << "0.0.0.0"
                                  << "Null Remote Address" << QStringList();
}

void TestFtpClient::connectFailures()
{
    QFETCH(QString, host);
    QFETCH(QString, error);
    QFETCH(QStringList, events);
    // Bound but not listening, so a connect to this loopback port is refused at once.
    RefusingPort refusing;
    auto client = newClient(refusing.port());
    client->Host = host;
    QStringList seen;
    recordEvents(*client, seen);
    QCOMPARE(errorOf<ESockError>([&] { client->Connect(); }), error);
    QCOMPARE(seen, events);
    QVERIFY(!client->Connected());
}

void TestFtpClient::unansweringServers_data()
{
    QTest::addColumn<ScriptedServer::Script>("script");
    QTest::addColumn<QString>("error");
    // No greeting ever comes; the script only waits for the client to give up and close.
    QTest::newRow("never answers") << ScriptedServer::Script([](ScriptSession &s) { s.waitForClose(); })
                                   << "Socket readln aborted";
    QTest::newRow("continuation never ends") << ScriptedServer::Script([](ScriptSession &s) {
        // Another "220-" line arrives every 5 ms, so the reply never reaches a final line and the
        // socket never falls silent; the expected error shows the 300 ms time-out still ends the
        // wait.
        for (;;) { // until the client hangs up
            s.send("220-still talking\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }) << "Socket readln aborted";
    QTest::newRow("70,000-byte line") << ScriptedServer::Script([](ScriptSession &s) {
        // No line end within 70,000 bytes, so the line passes the 65536-byte limit and the client
        // raises a range error instead of reading on.
        s.send(QByteArray(70000, 'x'));
        s.serve({{"QUIT", "221 Bye\r\n"}});
    }) << "Range check error: line longer than 65536 bytes";
    // The script returns at once, so the connection closes before any greeting is sent.
    QTest::newRow("closes at once") << ScriptedServer::Script([](ScriptSession &) {})
                                    << "Connection closed without a reply";
}

void TestFtpClient::unansweringServers()
{
    QFETCH(ScriptedServer::Script, script);
    QFETCH(QString, error);
    ScriptedServer server(script);
    // A 300 ms time-out keeps the two time-out rows short.
    auto client = newClient(server.port(), 300);
    QCOMPARE(errorOf<Exception>([&] { client->Connect(); }), error);
    QVERIFY(!client->Connected());
    client.reset();
    // None of these servers gave a usable greeting, so no login may have been attempted.
    QVERIFY(!server.commands().contains("USER u"));
}

void TestFtpClient::disconnect_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");
    // A 221 disconnects quietly; any other reply to QUIT raises its text, yet the client ends
    // disconnected and OnDisconnect fires once either way.
    QTest::newRow("221") << QByteArray("221 Bye\r\n") << QString();
    QTest::newRow("500") << QByteArray("500 Unknown command\r\n") << "500 Unknown command\r\n";
}

void TestFtpClient::disconnect()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    ScriptedServer server(loggedIn({{"QUIT", reply}}));
    auto client = newClient(server.port());
    int disconnects = 0;
    client->OnDisconnect = [&](QObject *) { ++disconnects; };
    client->Connect();
    QCOMPARE(errorOf<FTPException>([&] { client->Disconnect(); }), error);
    QVERIFY(!client->Connected());
    QCOMPARE(disconnects, 1);
    client->Disconnect(); // not connected: nothing happens
    // A single QUIT in the record shows that the second Disconnect sent nothing.
    QCOMPARE(server.commands(), (QByteArrayList{"USER u", "PASS secret", "QUIT"}));
}

void TestFtpClient::destructionSendsNoQuit()
{
    bool reset = false;
    ScriptedServer server([&](ScriptSession &s) {
        s.login();
        // True only when the client's close arrives as a reset.
        reset = s.waitForClose();
    });
    auto client = newClient(server.port());
    client->Connect();
    // Destroying a connected client drops the connection with no QUIT, which the server sees as a
    // reset.
    client.reset();
    QCOMPARE(server.commands(), (QByteArrayList{"USER u", "PASS secret"}));
    QVERIFY(reset);
}

// --------------------------------------------------------------- commands

void TestFtpClient::executeCommand_data()
{
    QTest::addColumn<int>("transferType");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("events");
    // The rows pin the command code each command reports: CWD 0, MKD 1, DELE 2, RMD 3, lowercase
    // pwd 14, and PWD 15; PWD with an argument and every TYPE report 14.
    const auto success = [](int code) { return QStringList{QStringLiteral("success %1").arg(code)}; };
    QTest::newRow("CWD") << 0 << "CWD /pub" << success(0);
    QTest::newRow("MKD") << 0 << "MKD new" << success(1);
    QTest::newRow("DELE") << 0 << "DELE x" << success(2);
    QTest::newRow("RMD") << 0 << "RMD old" << success(3);
    QTest::newRow("bare CWD") << 0 << "CWD" << success(0);
    QTest::newRow("pwd") << 0 << "pwd" << success(14);
    QTest::newRow("PWD") << 0 << "PWD" << success(15);
    QTest::newRow("PWD with argument") << 0 << "PWD x" << success(14);
    QTest::newRow("TYPE A") << 1 << "TYPE A" << success(14);
    QTest::newRow("TYPE I") << 2 << "TYPE I" << success(14);
    QTest::newRow("TYPE L 8") << 3 << "TYPE L 8" << success(14);
    QTest::newRow("type 4 sends nothing") << 4 << QString() << QStringList();
}

void TestFtpClient::executeCommand()
{
    QFETCH(int, transferType);
    QFETCH(QString, command);
    QFETCH(QStringList, events);
    // The TYPE answer spans two lines, so SetTransferType must read up to "200 OK" before it
    // reports success.
    const Replies replies{{"CWD", "250 OK\r\n"},
                          {"MKD", "257 Created\r\n"},
                          {"DELE", "250 Deleted\r\n"},
                          {"RMD", "250 Removed\r\n"},
                          {"pwd", "257 \"/\"\r\n"},
                          {"PWD", "257 \"/\"\r\n"},
                          {"TYPE", "200-Type set\r\n200 OK\r\n"}};
    ScriptedServer server(loggedIn(replies));
    auto client = newClient(server.port());
    QStringList seen;
    client->Connect();
    // Recording starts after Connect, so the login's own event is not in the list.
    recordEvents(*client, seen);
    if (transferType)
        client->SetTransferType(transferType);
    else
        client->ExecuteCommand(command);
    QCOMPARE(seen, events);
    client.reset();
    // mid(2) drops USER and PASS; destroying the client sends no QUIT, so at most the tested
    // command remains.
    QCOMPARE(server.commands().mid(2), command.isEmpty() ? QByteArrayList() : QByteArrayList{command.toLatin1()});
}

void TestFtpClient::commandFailure_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Failing>("failing");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("events");
    const QByteArray missing = "550 No such file\r\n";
    // Without a handler the 550 text is raised; declining still raises it but records the failure
    // first; handling swallows it.
    QTest::newRow("550, no handler") << missing << Failing::Nothing << QString::fromLatin1(missing) << QStringList();
    QTest::newRow("550, declined") << missing << Failing::Declining << QString::fromLatin1(missing)
                                   << QStringList{"failure 2"};
    QTest::newRow("550, handled") << missing << Failing::Handling << QString() << QStringList{"failure 2"};
    // A 450 is treated as a failure in the same way as a 550.
    QTest::newRow("450") << QByteArray("450 Busy\r\n") << Failing::Handling << QString() << QStringList{"failure 2"};
    // A 502 raises OnUnSupportedFunction before any OnFailure; only a handler that handles it
    // keeps the exception away.
    QTest::newRow("502, no handler") << QByteArray("502 Not implemented\r\n") << Failing::Nothing
                                     << "502 Not implemented\r\n"
                                     << QStringList{"unsupported 2"};
    QTest::newRow("502, handled") << QByteArray("502 Not implemented\r\n") << Failing::Handling << QString()
                                  << QStringList{"unsupported 2", "failure 2"};
    // The row shows that a 600 reply counts as success and raises OnSuccess, not OnFailure.
    QTest::newRow("600 is no failure") << QByteArray("600 Odd\r\n") << Failing::Nothing << QString()
                                       << QStringList{"success 2"};
}

void TestFtpClient::commandFailure()
{
    QFETCH(QByteArray, reply);
    QFETCH(Failing, failing);
    QFETCH(QString, error);
    QFETCH(QStringList, events);
    ScriptedServer server(loggedIn({{"DELE", reply}}));
    auto client = newClient(server.port());
    client->Connect();
    QStringList seen;
    QCOMPARE(failureRun(*client, failing, seen, [&] { client->ExecuteCommand(QStringLiteral("DELE x")); }), error);
    QCOMPARE(seen, events);
    QVERIFY(client->Connected()); // a refused command keeps the login
}

void TestFtpClient::commandNeedsConnection()
{
    // Never connected, so both calls must refuse before any socket work.
    TFtpClient client;
    QCOMPARE(errorOf<Exception>([&] { client.ExecuteCommand(QStringLiteral("NOOP")); }),
             QStringLiteral("Not Connected"));
    int asked = 0;
    // Installed after the first call, so `asked` counts only AppendUpload's request; leaving the
    // flag untouched lets the call go on to raise "Not Connected".
    client.OnConnectionRequired = [&](QObject *, bool &) { ++asked; };
    QCOMPARE(errorOf<Exception>([&] { client.AppendUpload(QStringLiteral("x"), QString()); }),
             QStringLiteral("Not Connected"));
    QCOMPARE(asked, 1);
}

// ----------------------------------------------------------------- upload

// The server side of an append: data connection by PORT or PASV, then
// `completion` once the data is in. A completion without its LF is cut off:
// the server hangs up after it.
ScriptedServer::Script appendSession(const QByteArray &completion)
{
    return [completion](ScriptSession &s) {
        s.login();
        const QByteArray setup = s.readLine();
        // The client's first command after login picks the mode: PASV for passive, PORT for
        // active.
        if (setup.startsWith("PASV")) {
            // Port 0 lets the system pick a free port, and localPort reads it back so it can be
            // announced.
            const int listener = s.listenData();
            const quint16 port = ScriptSession::localPort(listener);
            // The port goes out as two bytes; for example 40000 becomes 156,64, since 156 × 256 +
            // 64 = 40000.
            s.send(QStringLiteral("227 Entering Passive Mode (127,0,0,1,%1,%2).\r\n")
                       .arg(port / 256)
                       .arg(port % 256)
                       .toLatin1());
            // The APPE command, read without a check here; tests compare it through
            // server.commands().
            s.readLine();
            s.send("150 Opening data connection\r\n");
            s.acceptAndRead(listener);
        } else {
            s.send("200 PORT command successful\r\n");
            s.readLine();
            s.send("150 Opening data connection\r\n");
            // Active mode: the server connects to the port the PORT line named and records what
            // the client sends over it.
            s.connectAndRead(ScriptSession::portOf(setup));
        }
        // Sent only once the data connection's content has been read and recorded.
        s.send(completion);
        // A completion without its LF leaves the script to return at once, closing the control
        // connection in the middle of the reply.
        if (completion.endsWith('\n'))
            s.serve({{"QUIT", "221 Bye\r\n"}});
    };
}

void TestFtpClient::appendUpload_data()
{
    QTest::addColumn<bool>("passive");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("appe");
    // One record line with tab-separated fields and some non-ASCII bytes, compared byte for byte
    // on the server.
    const QByteArray record = "1200*01:23`45\t48\t12\thana\t0\t0\t\x83\x65\x83\x58\x83\x67\r\n";
    QByteArray large;
    // 150,000 bytes cycling through the letters a to z, enough to need several sends.
    for (int i = 0; i < 150000; ++i)
        large += char('a' + i % 26);
    const QString ranking = QStringLiteral("/home/master/public_html/ranking/50.log");
    QTest::newRow("active") << false << ranking << record << QByteArray("APPE ") + ranking.toLatin1();
    QTest::newRow("passive") << true << ranking << record << QByteArray("APPE ") + ranking.toLatin1();
    // An empty remote name falls back to the local file's name, here "upload.dat".
    QTest::newRow("empty remote name") << false << QString() << record << QByteArray("APPE upload.dat");
    QTest::newRow("several chunks") << true << ranking << large << QByteArray("APPE ") + ranking.toLatin1();
    // An empty file still goes through the data connection and succeeds, but sends no packet.
    QTest::newRow("empty file") << false << ranking << QByteArray() << QByteArray("APPE ") + ranking.toLatin1();
}

void TestFtpClient::appendUpload()
{
    QFETCH(bool, passive);
    QFETCH(QString, remote);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, appe);
    const QString local = writeFile(QStringLiteral("upload.dat"), content);
    ScriptedServer server(appendSession("226 Transfer complete\r\n"));
    auto client = newClient(server.port());
    client->Passive = passive;
    client->Connect();
    QStringList events;
    recordEvents(*client, events);
    QList<QObject *> packetSenders;
    client->OnPacketSent = [&](QObject *sender) { packetSenders << sender; };
    // AppendUpload returns only after the completion reply; the events show start, stop, then
    // success with code 10.
    client->AppendUpload(local, remote);
    QCOMPARE(events, (QStringList{"start", "stop", "success 10"}));
    QCOMPARE(client->BytesTotal(), content.size());
    // OnPacketSent fires only when there was content to send.
    QCOMPARE(packetSenders.isEmpty(), content.isEmpty());
    QVERIFY(!packetSenders.contains(client.get())); // the data connection sends
    QCOMPARE(client->ReplyNumber(), 226);
    QVERIFY(client->Connected());
    client.reset();

    const QByteArrayList commands = server.commands();
    // USER, PASS, the PORT or PASV line, and APPE; destroying the client adds no QUIT.
    QCOMPARE(commands.size(), 4);
    if (passive)
        QCOMPARE(commands[2], QByteArray("PASV"));
    else
        QVERIFY2(commands[2].startsWith("PORT 127,0,0,1,"), commands[2].constData());
    QCOMPARE(commands[3], appe);
    QCOMPARE(server.data(), content);
    QCOMPARE(server.problems(), QStringList());
}

void TestFtpClient::passiveReplyNamesPortForHost()
{
    // The 227 below names a fixed port, so the listener needs exactly that one: 19 × 256 + 137 =
    // 5001.
    const int listener = ScriptSession::listenData(5001);
    if (listener < 0)
        QSKIP("port 5001 is taken on this machine");
    ScriptedServer server([listener](ScriptSession &s) {
        s.login();
        s.readLine();
        s.send("227 Entering Passive Mode (10,0,0,7,19,137)\r\n");
        s.readLine();
        s.send("150 Opening data connection\r\n");
        s.acceptAndRead(listener);
        s.send("226 Transfer complete\r\n");
        s.serve({});
    });
    auto client = newClient(server.port());
    client->Passive = true;
    client->Connect();
    // The reply names 10.0.0.7 port 5001: the data connection goes to the
    // client's own Host at that port.
    client->AppendUpload(writeFile(QStringLiteral("pasv.dat"), "record\r\n"), QStringLiteral("50.log"));
    client.reset();
    // The record can only arrive by way of the listener on port 5001.
    QCOMPARE(server.data(), QByteArray("record\r\n"));
    QCOMPARE(server.problems(), QStringList());
}

// The reply to PASV (over IPv4) or EPSV (over IPv6): only a 227 or 229 whose
// port can be read opens the data connection; any other reply is reported
// as the server's own, and the session stays in step. "%1" in a reply is the
// data port (as "p1,p2" in a 227).
void TestFtpClient::passiveReplies_data()
{
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error"); // empty: the upload succeeds
    // "%1" is replaced by the listener's port as "p1,p2", for example 156,64 for port 40000; error
    // rows put "1,2" there instead and open no listener.
    const QByteArray pasv = "227 Entering Passive Mode (127,0,0,1,%1).\r\n";
    QTest::newRow("227") << false << pasv << QString();
    // Both multi-line forms succeed only if the client finds the address wherever it sits, whether
    // in the final line or in a middle line without a code.
    QTest::newRow("227 over several lines")
        << false << QByteArray("227-Entering Passive Mode\r\nsee below\r\n227 (127,0,0,1,%1)\r\n") << QString();
    QTest::newRow("227 with a middle line")
        << false << QByteArray("227-Data port\r\n (127,0,0,1,%1)\r\n227 OK\r\n") << QString();
    QTest::newRow("425") << false << QByteArray("425 Can't open data connection.\r\n")
                         << "425 Can't open data connection.\r\n";
    QTest::newRow("421") << false << QByteArray("421 Service not available\r\n") << "421 Service not available\r\n";
    // A preliminary 150 is not accepted in place of a 227; its text is raised.
    QTest::newRow("150") << false << QByteArray("150 Wait\r\n") << "150 Wait\r\n";
    QTest::newRow("200") << false << QByteArray("200 OK\r\n") << "200 OK\r\n";
    QTest::newRow("227 without a port") << false << QByteArray("227 Entering Passive Mode\r\n")
                                        << "227 Entering Passive Mode\r\n";
    // A field of 300 cannot be a byte, so no port can be read and the reply is treated as a
    // refusal.
    QTest::newRow("227 with a field above 255")
        << false << QByteArray("227 (127,0,0,1,300,1)\r\n") << "227 (127,0,0,1,300,1)\r\n";
    // The reply text is passed on unchanged, markup included.
    QTest::newRow("markup in a refusal") << false << QByteArray("530 <b>Not</b> logged in\r\n")
                                         << "530 <b>Not</b> logged in\r\n";
    // An IPv6 Host makes the client send EPSV; the 229 port is written in decimal between the
    // bars.
    QTest::newRow("229") << true << QByteArray("229 Entering Extended Passive Mode (|||%1|)\r\n") << QString();
    QTest::newRow("229 over two lines") << true << QByteArray("229-Extended\r\n229 Passive (|||%1|)\r\n") << QString();
    QTest::newRow("EPSV refused") << true << QByteArray("500 EPSV not understood\r\n") << "500 EPSV not understood\r\n";
    QTest::newRow("EPSV, 425") << true << QByteArray("425 No data connection\r\n") << "425 No data connection\r\n";
    // A 227 in answer to EPSV is refused too; its "%1" becomes "1,2" in both the reply and the
    // expected error.
    QTest::newRow("EPSV answered by 227") << true << pasv << "227 Entering Passive Mode (127,0,0,1,%1).\r\n";
    QTest::newRow("229 without a port") << true << QByteArray("229 Extended Passive Mode\r\n")
                                        << "229 Extended Passive Mode\r\n";
    // Port 0 is rejected just like a reply with no port at all.
    QTest::newRow("229 with port 0") << true << QByteArray("229 (|||0|)\r\n") << "229 (|||0|)\r\n";
}

void TestFtpClient::passiveReplies()
{
    QFETCH(bool, ipv6);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    if (ipv6 && !ScriptSession::ipv6LoopbackWorks())
        QSKIP("this machine has no IPv6 loopback address");
    const int family = ipv6 ? AF_INET6 : AF_INET;
    ScriptedServer server(
        [&](ScriptSession &s) {
            s.login();
            s.readLine();
            // Error rows open no listener: the reply goes out with "1,2" for "%1", and the script
            // then only answers NOOP.
            if (!error.isEmpty()) {
                s.send(QByteArray(reply).replace("%1", "1,2"));
                s.serve({{"NOOP", "200 OK\r\n"}});
                return;
            }
            // The listener uses the server's family, so IPv6 rows listen on ::1.
            const int listener = s.listenData(0, family);
            const quint16 port = ScriptSession::localPort(listener);
            // IPv6 rows get the decimal port, IPv4 rows the two-byte "p1,p2" form.
            s.send(QByteArray(reply).replace("%1",
                                             ipv6 ? QByteArray::number(port)
                                                  : QByteArray::number(port / 256) + ','
                                                     + QByteArray::number(port % 256)));
            s.readLine();
            s.send("150 Opening data connection\r\n");
            s.acceptAndRead(listener);
            s.send("226 Transfer complete\r\n");
            s.serve({{"NOOP", "200 OK\r\n"}});
        },
        family);
    auto client = newClient(server.port());
    client->Host = ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
    client->Passive = true;
    client->Connect();
    QStringList seen;
    const QString local = writeFile(QStringLiteral("passive.dat"), "record\r\n");
    QCOMPARE(
        failureRun(*client, Failing::Nothing, seen, [&] { client->AppendUpload(local, QStringLiteral("50.log")); }),
        QString(error).replace(QStringLiteral("%1"), QStringLiteral("1,2")));
    // A refused passive setup raises no transaction events at all.
    QCOMPARE(seen, error.isEmpty() ? (QStringList{"start", "stop", "success 10"}) : QStringList());
    // Still logged in and in step with the server.
    client->ExecuteCommand(QStringLiteral("NOOP"));
    // A reply left unread on the control connection would show up here in place of the NOOP's 200.
    QCOMPARE(client->LastReply(), QStringLiteral("200 OK\r\n"));
    client.reset();
    const QByteArrayList commands = server.commands();
    // value(2) is the command after USER and PASS, and it gives an empty array when there are
    // fewer commands.
    QCOMPARE(commands.value(2), ipv6 ? QByteArray("EPSV") : QByteArray("PASV"));
    QCOMPARE(server.data(), error.isEmpty() ? QByteArray("record\r\n") : QByteArray());
    QCOMPARE(server.problems(), QStringList());
}

// In active mode anyone may connect to the announced port first; only the
// server's address gets the record.
void TestFtpClient::dataConnectionOnlyFromTheServer()
{
    QByteArray stranger = "<none>";
    ScriptedServer server([&](ScriptSession &s) {
        s.login();
        const QByteArray portCommand = s.readLine();
        s.send("200 PORT command successful\r\n");
        s.readLine();
        s.send("150 Opening data connection\r\n");
        stranger = s.connectAndRead(ScriptSession::portOf(portCommand), "127.0.0.2");
        s.connectAndRead(ScriptSession::portOf(portCommand));
        s.send("226 Transfer complete\r\n");
        s.serve(quit);
    });
    auto client = newClient(server.port());
    client->Connect();
    QStringList seen;
    recordEvents(*client, seen);
    client->AppendUpload(writeFile(QStringLiteral("private.dat"), "record\r\n"), QStringLiteral("50.log"));
    QCOMPARE(seen, (QStringList{"start", "stop", "success 10"}));
    client.reset();
    // join waits for the script to finish, so `stranger` and the records are final before they are
    // read.
    server.join();
    QCOMPARE(server.problems(), QStringList());
    QCOMPARE(stranger, QByteArray());
    QCOMPARE(server.data(), QByteArray("record\r\n"));
}

void TestFtpClient::appendRefused_data()
{
    QTest::addColumn<bool>("passive");
    QTest::addColumn<QByteArray>("setupReply");
    QTest::addColumn<QByteArray>("appeReply");
    QTest::addColumn<Failing>("failing");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("events");
    const QByteArray portOk = "200 PORT command successful\r\n";
    // Setup refusals leave appeReply empty, so the script expects no APPE and goes straight to
    // serving NOOP.
    QTest::newRow("PORT refused") << false << QByteArray("500 PORT not understood\r\n") << QByteArray()
                                  << Failing::Nothing << "500 PORT not understood\r\n"
                                  << QStringList();
    QTest::newRow("PORT refused, handled") << false << QByteArray("501 Bad address\r\n") << QByteArray()
                                           << Failing::Handling << QString() << QStringList{"failure 10"};
    // A refused PASV reports failure 10 with no "unsupported" event, while a 502 to APPE raises
    // both.
    QTest::newRow("PASV refused") << true << QByteArray("502 Not implemented\r\n") << QByteArray() << Failing::Declining
                                  << "502 Not implemented\r\n"
                                  << QStringList{"failure 10"};
    QTest::newRow("APPE refused") << false << portOk << QByteArray("553 Not allowed\r\n") << Failing::Nothing
                                  << "553 Not allowed\r\n"
                                  << QStringList();
    QTest::newRow("APPE unsupported, handled")
        << false << portOk << QByteArray("502 Not implemented\r\n") << Failing::Handling << QString()
        << QStringList{"unsupported 10", "failure 10"};
}

void TestFtpClient::appendRefused()
{
    QFETCH(bool, passive);
    QFETCH(QByteArray, setupReply);
    QFETCH(QByteArray, appeReply);
    QFETCH(Failing, failing);
    QFETCH(QString, error);
    QFETCH(QStringList, events);
    ScriptedServer server([&](ScriptSession &s) {
        s.login();
        s.readLine();
        s.send(setupReply);
        // Only the APPE rows have a second reply to give.
        if (!appeReply.isEmpty()) {
            s.readLine();
            s.send(appeReply);
        }
        s.serve({{"NOOP", "200 OK\r\n"}});
    });
    auto client = newClient(server.port());
    client->Passive = passive;
    client->Connect();
    QStringList seen;
    const QString local = writeFile(QStringLiteral("refused.dat"), "record\r\n");
    QCOMPARE(failureRun(*client, failing, seen, [&] { client->AppendUpload(local, QStringLiteral("50.log")); }), error);
    QCOMPARE(seen, events);
    // Still logged in and in step with the server.
    client->ExecuteCommand(QStringLiteral("NOOP"));
    QCOMPARE(client->LastReply(), QStringLiteral("200 OK\r\n"));
    client.reset();
    // No row gets as far as a data connection.
    QCOMPARE(server.data(), QByteArray());
}

void TestFtpClient::completionAfterData_data()
{
    QTest::addColumn<QByteArray>("completion");
    QTest::addColumn<Failing>("failing");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("events");
    // `sent` holds the events of a transfer whose completion fails: start and stop, with no
    // success.
    const QStringList sent{"start", "stop"};
    const QStringList succeeded{"start", "stop", "success 10"};
    const QByteArray full = "452 Insufficient storage\r\n";
    QTest::newRow("226") << QByteArray("226 Transfer complete\r\n") << Failing::Nothing << QString() << succeeded;
    QTest::newRow("250") << QByteArray("250 Done\r\n") << Failing::Nothing << QString() << succeeded;
    // A bare code with no text still counts as a 2xx completion.
    QTest::newRow("code alone") << QByteArray("226\r\n") << Failing::Nothing << QString() << succeeded;
    QTest::newRow("1xx, then 226") << QByteArray("150 Still going\r\n226 Done\r\n") << Failing::Nothing << QString()
                                   << succeeded;
    QTest::newRow("two 1xx, then 226") << QByteArray(
        "110 Restart marker\r\n150-Still\r\n going\r\n150 going\r\n226 Done\r\n")
                                       << Failing::Nothing << QString() << succeeded;
    QTest::newRow("1xx, then 452") << QByteArray("150 Still going\r\n") + full << Failing::Nothing
                                   << QString::fromLatin1(full) << sent;
    QTest::newRow("452, no handler") << full << Failing::Nothing << QString::fromLatin1(full) << sent;
    QTest::newRow("452, handled") << full << Failing::Handling << QString()
                                  << QStringList{"start", "stop", "failure 10"};
    QTest::newRow("3xx") << QByteArray("350 Need more\r\n") << Failing::Nothing << "350 Need more\r\n" << sent;
    // Codes that are not 1xx or 2xx, or not exactly three digits, fail, and the whole line is
    // raised as the error.
    QTest::newRow("beyond 599") << QByteArray("999 Unknown\r\n") << Failing::Nothing << "999 Unknown\r\n" << sent;
    QTest::newRow("no number") << QByteArray("Done\r\n") << Failing::Nothing << "Done\r\n" << sent;
    QTest::newRow("two digits") << QByteArray("22 Done\r\n") << Failing::Nothing << "22 Done\r\n" << sent;
    QTest::newRow("four digits") << QByteArray("2260 Done\r\n") << Failing::Nothing << "2260 Done\r\n" << sent;
    QTest::newRow("leading zero") << QByteArray("026 Done\r\n") << Failing::Nothing << "026 Done\r\n" << sent;
    // "22" with no line end: appendSession closes the connection right after it, so the client
    // meets the close in the middle of a line.
    QTest::newRow("cut off by a close") << QByteArray("22") << Failing::Nothing << "Connection closed without a reply"
                                        << sent;
    QTest::newRow("1xx, then cut off") << QByteArray("150 Still going\r\n22") << Failing::Nothing
                                       << "Connection closed without a reply" << sent;
}

// After the data only a 2xx completion is OnSuccess(10); 1xx replies are
// read past; anything else, or nothing, is a failure.
void TestFtpClient::completionAfterData()
{
    QFETCH(QByteArray, completion);
    QFETCH(Failing, failing);
    QFETCH(QString, error);
    QFETCH(QStringList, events);
    ScriptedServer server(appendSession(completion));
    auto client = newClient(server.port());
    client->Connect();
    QStringList seen;
    const QString local = writeFile(QStringLiteral("full.dat"), "record\r\n");
    QCOMPARE(failureRun(*client, failing, seen, [&] { client->AppendUpload(local, QStringLiteral("50.log")); }), error);
    QCOMPARE(seen, events);
    client.reset();
    // The data is delivered in full in every row; only the completion reply decides the outcome.
    QCOMPARE(server.data(), QByteArray("record\r\n"));
}

void TestFtpClient::dataConnectionNeverComes_data()
{
    QTest::addColumn<QByteArray>("appeReply");
    QTest::addColumn<QString>("error");
    // Active mode: after the 150 the client waits for the server to connect, and the 300 ms
    // time-out ends that wait; with no APPE answer at all, the reply read times out instead.
    QTest::newRow("150, never connects") << QByteArray("150 Opening data connection\r\n") << "Accept Timed Out";
    QTest::newRow("APPE never answered") << QByteArray() << "Socket readln aborted";
}

void TestFtpClient::dataConnectionNeverComes()
{
    QFETCH(QByteArray, appeReply);
    QFETCH(QString, error);
    ScriptedServer server([&](ScriptSession &s) {
        s.login();
        s.readLine();
        s.send("200 PORT command successful\r\n");
        s.readLine();
        s.send(appeReply);
        s.waitForClose();
    });
    auto client = newClient(server.port());
    client->Connect();
    // Set after Connect, so only the upload uses the short time-out and the login does not.
    client->TimeOut = 300;
    QStringList seen;
    recordEvents(*client, seen);
    const QString local = writeFile(QStringLiteral("late.dat"), "record\r\n");
    QCOMPARE(errorOf<ESockError>([&] { client->AppendUpload(local, QStringLiteral("50.log")); }), error);
    // Neither case gets as far as a transaction start.
    QCOMPARE(seen, QStringList());
    // A time-out on the data side leaves the login intact.
    QVERIFY(client->Connected());
    client.reset();
    QCOMPARE(server.data(), QByteArray());
}

// The three ways a test stops an upload: Abort from OnTransactionStart, Abort from the first
// OnPacketSent, or Cancel when the 150 reply shows up in OnStatus.
enum class Stop { AbortAtStart, AbortWhileSending, CancelAt150 };
Q_DECLARE_METATYPE(Stop)

void TestFtpClient::transferCanceled_data()
{
    QTest::addColumn<Stop>("stop");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("Abort at transaction start") << Stop::AbortAtStart << QStringList{"start"};
    QTest::newRow("Abort while sending") << Stop::AbortWhileSending << QStringList{"start"};
    QTest::newRow("Cancel when 150 arrives") << Stop::CancelAt150 << QStringList();
}

void TestFtpClient::transferCanceled()
{
    QFETCH(Stop, stop);
    QFETCH(QStringList, events);
    ScriptedServer server(appendSession("426 Transfer aborted\r\n"));
    auto client = newClient(server.port());
    client->Connect();
    QStringList seen;
    recordEvents(*client, seen);
    switch (stop) {
    case Stop::AbortAtStart:
        // Replaces the recordEvents handler, so it records "start" itself before aborting.
        client->OnTransactionStart = [&](QObject *) {
            seen << QStringLiteral("start");
            client->Abort();
        };
        break;
    // The first packet sent triggers the abort; "start" has already been recorded by then.
    case Stop::AbortWhileSending: client->OnPacketSent = [&](QObject *) { client->Abort(); }; break;
    case Stop::CancelAt150:
        // At this level OnStatus receives the server's replies, the 150 among them.
        client->ReportLevel = 1;
        client->OnStatus = [&](QObject *, const QString &text) {
            // The cancel comes before the transaction starts, so this row records no event.
            if (text.startsWith(QStringLiteral("150")))
                client->Cancel();
        };
        break;
    }
    // 300,000 bytes, so the stop comes while most of the file is still unsent.
    const QString local = writeFile(QStringLiteral("big.dat"), QByteArray(300000, 'z'));
    // Each way of stopping raises the same EAbortError text.
    QCOMPARE(errorOf<EAbortError>([&] { client->AppendUpload(local, QStringLiteral("50.log")); }),
             QStringLiteral("Socket send aborted"));
    QCOMPARE(seen, events);
    client.reset();
    // The server must have received less than the whole file.
    QVERIFY(server.data().size() < 300000);
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
