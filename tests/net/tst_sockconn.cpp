/*
 * Exercises the socket connection component and the reply-parsing helpers against scripted
 * loopback servers, with each script acting as the server side of one session. The tests fall into
 * three groups: error text and status reporting; connecting (name look-up, address order,
 * failures, reconnecting, teardown); and reading and sending (reply numbers, multi-line replies,
 * passive-mode ports, line reads, stalled waits and chunked file sends). newConnection builds a
 * component aimed at a loopback port, and ResolverSeam swaps the process-wide host resolver for
 * one test. errorOf turns a thrown exception of the given type into its message, which the tests
 * expect empty when nothing is thrown. Several tests end by connecting once more so that a server
 * script waiting for a session can finish.
 */
#include "ErrorOf.h"
#include "ScriptedServer.h"
#include "net/ReplyLine.h"
#include "net/SockConn.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// The time-out of the component built by loopbackComponent defaults to 10 seconds.
std::unique_ptr<TSockConnection> newConnection(quint16 port, int timeOut = 10000)
{
    return loopbackComponent<TSockConnection>(port, timeOut);
}

// A server script that only waits for the client to close, for tests that need a listener but no
// dialogue.
const ScriptedServer::Script waitForClose = [](ScriptSession &s) { s.waitForClose(); };

// Replaces the host resolver for one test.
class ResolverSeam
{
public:
    // The resolver stays installed for the seam's lifetime and the destructor restores the
    // default. Copying is deleted so the default is restored only once.
    explicit ResolverSeam(THostResolver resolver) { setHostResolver(std::move(resolver)); }
    ~ResolverSeam() { setHostResolver({}); }
    ResolverSeam(const ResolverSeam &) = delete;
    ResolverSeam &operator=(const ResolverSeam &) = delete;
};

// Each text must parse as an address, because the dereference assumes fromText succeeded.
QList<TNetAddress> addressesOf(const QStringList &texts)
{
    QList<TNetAddress> addresses;
    for (const QString &text : texts)
        addresses << *TNetAddress::fromText(text);
    return addresses;
}

} // namespace

class TestSockConn : public QObject
{
    Q_OBJECT

private slots:
    void errorText_data();
    void errorText();
    void checkSocketError_data();
    void checkSocketError();
    void statusLevels_data();
    void statusLevels();
    void statusHandlerErrorIsSwallowed();
    void noStatusWhileDestroying();
    void noEventsToAnOwnerBeingTornDown();
    void socketInfoComesWithFirstComponent();

    void connectFailures_data();
    void connectFailures();
    void invalidHostRetriesOnce_data();
    void invalidHostRetriesOnce();
    void connectsByName();
    void addressesTriedInOrder_data();
    void addressesTriedInOrder();
    void lookupKeepsTheLoopRunning();
    void alreadyConnected();
    void reconnectsAfterDisconnect();
    void peerCloseDisconnects();
    void destructionResetsConnection();

    void replyNumber_data();
    void replyNumber();
    void replyContinues_data();
    void replyContinues();
    void passivePorts_data();
    void passivePorts();
    void readLnLeavesTheRestInTheSocket();
    void readLnOfDribbledLine();
    void readLnWhenPeerCloses_data();
    void readLnWhenPeerCloses();
    void readLnRefusesOverlongLine();
    void waitsEnd_data();
    void waitsEnd();
    void sendFileInChunks();
};

// ------------------------------------------------------ errors and status

void TestSockConn::errorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The rows cover the first and last codes in the table, codes inside it, and 10099, which
    // falls in the range but has no entry and so gets the generic text.
    QTest::newRow("first") << 10004 << "10004:Interrupted system call";
    QTest::newRow("refused") << 10061 << "10061:Connection refused";
    QTest::newRow("would block") << 10035 << "10035:Operation would block";
    QTest::newRow("last") << 11004 << "11004:Valid name, no data record of requested type";
    QTest::newRow("unknown") << 10099 << "Unknown Error No. 10099";
}

void TestSockConn::errorText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    TSockConnection conn;
    // Seeded with a value to show that LookUpErrorMessage overwrites its out-parameter rather than
    // appending to it.
    QString result = QStringLiteral("stale");
    conn.LookUpErrorMessage(code, result);
    QCOMPARE(result, text);
}

void TestSockConn::checkSocketError_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<QString>("raised");
    QTest::addColumn<int>("lastErrorNo");
    // errno values map to socket-style codes. EPIPE is reported as a reset (10054), and an errno
    // with no socket counterpart becomes 20000 + errno.
    QTest::newRow("would-block is ignored") << EAGAIN << QString() << 10035;
    QTest::newRow("no error") << 0 << QString() << 0;
    QTest::newRow("refused") << ECONNREFUSED << "10061:Connection refused" << 10061;
    QTest::newRow("in progress") << EINPROGRESS << "10036:Operation now in progress" << 10036;
    QTest::newRow("broken pipe is a reset") << EPIPE << "10054:Connection reset by peer" << 10054;
    QTest::newRow("no socket code") << EIO << QStringLiteral("Unknown Error No. %1").arg(20000 + EIO) << 20000 + EIO;
}

void TestSockConn::checkSocketError()
{
    QFETCH(int, err);
    QFETCH(QString, raised);
    QFETCH(int, lastErrorNo);
    TSockConnection conn;
    QStringList onError;
    conn.OnError = [&](QObject *, quint16 code, const QString &text) {
        onError << QStringLiteral("%1 %2").arg(code).arg(text);
    };
    errno = err;
    // The argument 10035 names a code to ignore: would-block is still recorded in LastErrorNo but
    // raises nothing and fires no OnError. Any other error raises its text and also passes that
    // text to OnError together with its code.
    QCOMPARE(errorOf<ESockError>([&] { QVERIFY(conn.CheckSocketError(10035).isEmpty()); }), raised);
    QCOMPARE(conn.LastErrorNo(), lastErrorNo);
    QCOMPARE(onError,
             raised.isEmpty() ? QStringList() : QStringList{QStringLiteral("%1 %2").arg(lastErrorNo).arg(raised)});
}

void TestSockConn::statusLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("included");
    QTest::addColumn<QStringList>("excluded");
    const QStringList trace{"Connecting", "Transaction", "Writeln", "ReadLn", "Timer On"};
    // Each level includes the lower ones: 1 reports protocol lines, 4 adds socket events such as
    // sending buffers, and 8 adds the trace of calls and timers.
    QTest::newRow("0: nothing") << 0 << QStringList() << QStringList{"220 ok\r\n", "Sending Buffer", "Transaction"};
    QTest::newRow("1: protocol") << 1 << QStringList{"220 ok\r\n"} << QStringList{"Sending Buffer"} + trace;
    QTest::newRow("4: socket events") << 4 << QStringList{"220 ok\r\n", "Sending Buffer"} << trace;
    QTest::newRow("8: everything") << 8 << QStringList{"220 ok\r\n", "Sending Buffer"} + trace << QStringList();
}

void TestSockConn::statusLevels()
{
    QFETCH(int, level);
    QFETCH(QStringList, included);
    QFETCH(QStringList, excluded);
    ScriptedServer server([](ScriptSession &s) {
        s.readLine();
        s.send("220 ok\r\n");
        s.waitForClose();
    });
    QStringList statuses; // outlives the connection, which reports its end
    auto conn = newConnection(server.port());
    conn->ReportLevel = level;
    conn->OnStatus = [&](QObject *sender, const QString &text) {
        // Every report names the component itself as the sender.
        QCOMPARE(sender, conn.get());
        statuses << text;
    };
    conn->Connect();
    conn->Transaction(QStringLiteral("HELLO"));
    for (const QString &text : included)
        QVERIFY2(statuses.contains(text), qPrintable(text));
    for (const QString &text : excluded)
        QVERIFY2(!statuses.contains(text), qPrintable(text));
    // StatusText keeps the most recent report and stays empty when the level filters out every
    // report.
    QCOMPARE(conn->StatusText(), statuses.isEmpty() ? QString() : statuses.last());
}

void TestSockConn::statusHandlerErrorIsSwallowed()
{
    ScriptedServer server(waitForClose);
    auto conn = newConnection(server.port());
    conn->ReportLevel = 8;
    // An exception from OnStatus must not abort Connect. The component still connects, and
    // StatusText records the last report ("Timer Off") despite the throw.
    conn->OnStatus = [](QObject *, const QString &) { throw Exception(QStringLiteral("display broke")); };
    conn->Connect();
    QVERIFY(conn->Connected());
    QCOMPARE(conn->StatusText(), QStringLiteral("Timer Off"));
}

void TestSockConn::noStatusWhileDestroying()
{
    QStringList statuses;
    auto conn = std::make_unique<TSockConnection>();
    conn->ReportLevel = 8;
    conn->OnStatus = [&](QObject *, const QString &text) { statuses << text; };
    conn.reset();
    // At level 8 the start of destruction is itself reported.
    QVERIFY(statuses.contains(QStringLiteral("Destroy")));
    // The socket closes after destruction has begun: no report of it.
    QVERIFY(!statuses.contains(QStringLiteral("Request Close Socket")));
}

namespace {

// An owner that notes when its own teardown has begun.
class Owner : public QObject
{
public:
    explicit Owner(bool &tornDown) : m_tornDown(tornDown) {}
    // Runs before the QObject base destructor deletes the children, so any event a child fires
    // during its own deletion sees tornDown already true.
    ~Owner() override { m_tornDown = true; }

private:
    bool &m_tornDown;
};

} // namespace

// An owner being torn down is half gone: no event of its component reaches it.
void TestSockConn::noEventsToAnOwnerBeingTornDown()
{
    bool tornDown = false;
    QStringList late;
    auto *owner = new Owner(tornDown);
    // The connection is a child of owner, so owner's QObject destructor deletes it.
    auto *conn = new TSockConnection(owner);
    conn->ReportLevel = 8;
    conn->OnStatus = [&](QObject *, const QString &text) {
        if (tornDown)
            late << text;
    };
    conn->OnDisconnect = [&](QObject *) {
        if (tornDown)
            late << QStringLiteral("disconnect");
    };
    delete owner;
    QCOMPARE(late, QStringList());
}

void TestSockConn::socketInfoComesWithFirstComponent()
{
    {
        TSockConnection first;
        // The first live component gets six lines of library information, beginning with the
        // version; a second one created while the first lives gets none.
        QCOMPARE(first.SocketInfo().size(), 6);
        QCOMPARE(first.SocketInfo().first(), QStringLiteral("Version= 1.1"));
        TSockConnection second;
        QVERIFY(second.SocketInfo().isEmpty());
    }
    // The last one gone, the next one starts the library afresh.
    TSockConnection again;
    QCOMPARE(again.SocketInfo().size(), 6);
    QVERIFY(again.SocketInfo().last().startsWith(QStringLiteral("Max Udp pack size= ")));
}

// ------------------------------------------------------------- connecting

void TestSockConn::connectFailures_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("connectionFailed");
    // A refused connect raises the mapped error and fires OnConnectionFailed and OnError once
    // each. The null address is rejected before any attempt, so neither event fires.
    QTest::newRow("refused") << "127.0.0.1"
                             << "10061:Connection refused" << true;
    QTest::newRow("null address") << "0.0.0.0"
                                  << "Null Remote Address" << false;
}

void TestSockConn::connectFailures()
{
    QFETCH(QString, host);
    QFETCH(QString, error);
    QFETCH(bool, connectionFailed);
    // A port on which nothing accepts connections, so connecting to it is refused.
    RefusingPort refusing;
    auto conn = newConnection(refusing.port());
    conn->Host = host;
    int failures = 0;
    QList<int> errorCodes;
    conn->OnConnectionFailed = [&](QObject *) { ++failures; };
    conn->OnError = [&](QObject *, quint16 code, const QString &) { errorCodes << code; };
    QCOMPARE(errorOf<ESockError>([&] { conn->Connect(); }), error);
    QCOMPARE(failures, connectionFailed ? 1 : 0);
    QCOMPARE(errorCodes, connectionFailed ? QList<int>{10061} : QList<int>());
    QVERIFY(!conn->Connected());

    // The component is ready for another attempt.
    ScriptedServer server(waitForClose);
    conn->Host = QStringLiteral("127.0.0.1");
    conn->Port = server.port();
    conn->Connect();
    QVERIFY(conn->Connected());
    // Locals are destroyed in reverse order, so without this reset the server would be destroyed
    // while the session is still open.
    conn.reset();
}

void TestSockConn::invalidHostRetriesOnce_data()
{
    QTest::addColumn<QString>("fixedHost");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("error");
    // OnInvalidHost is asked once, with handled false. A retry happens only if the handler sets
    // handled and the new host is usable.
    QTest::newRow("fixed") << "127.0.0.1" << true << QString();
    QTest::newRow("fixed but not handled") << "127.0.0.1" << false << "Null Remote Address";
    QTest::newRow("still invalid") << "0.0.0.0" << true << "Null Remote Address";
}

void TestSockConn::invalidHostRetriesOnce()
{
    QFETCH(QString, fixedHost);
    QFETCH(bool, handled);
    QFETCH(QString, error);
    ScriptedServer server(waitForClose);
    auto conn = newConnection(server.port());
    conn->Host = QStringLiteral("0.0.0.0");
    int calls = 0;
    conn->OnInvalidHost = [&](QObject *, bool &h) {
        ++calls;
        QCOMPARE(h, false);
        conn->Host = fixedHost;
        h = handled;
    };
    QCOMPARE(errorOf<ESockError>([&] { conn->Connect(); }), error);
    QCOMPARE(calls, 1);
    QCOMPARE(conn->Connected(), error.isEmpty());
    if (!error.isEmpty()) { // let the server's script end
        conn->Host = QStringLiteral("127.0.0.1");
        conn->Connect();
    }
}

void TestSockConn::connectsByName()
{
    ScriptedServer server(waitForClose);
    auto conn = newConnection(server.port());
    conn->Host = QStringLiteral("localhost");
    QStringList events;
    conn->OnHostResolved = [&](QObject *) { events << QStringLiteral("resolved"); };
    conn->OnConnect = [&](QObject *) { events << QStringLiteral("connected"); };
    conn->Connect();
    // A name goes through the resolver, which fires OnHostResolved before OnConnect.
    QCOMPARE(events, (QStringList{"resolved", "connected"}));

    // A dotted address needs no look-up.
    ScriptedServer second(waitForClose);
    auto direct = newConnection(second.port());
    direct->OnHostResolved = [&](QObject *) { events << QStringLiteral("looked up"); };
    direct->Connect();
    QVERIFY(!events.contains(QStringLiteral("looked up")));
}

// A name's addresses are tried in the resolver's order; one that refuses
// hands over to the next, in its own family.
void TestSockConn::addressesTriedInOrder_data()
{
    QTest::addColumn<QStringList>("addresses"); // of the name "ranking.test"
    QTest::addColumn<int>("serverFamily");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("connectedFamily");
    // serverFamily is the only family the server listens on, so an address of the other family is
    // refused and the next address is tried.
    QTest::newRow("IPv6 only") << QStringList{"::1"} << int(AF_INET6) << QString() << int(AF_INET6);
    QTest::newRow("IPv6 refuses, IPv4 answers")
        << QStringList{"::1", "127.0.0.1"} << int(AF_INET) << QString() << int(AF_INET);
    QTest::newRow("IPv4 refuses, IPv6 answers")
        << QStringList{"127.0.0.1", "::1"} << int(AF_INET6) << QString() << int(AF_INET6);
    QTest::newRow("IPv4 first") << QStringList{"127.0.0.1", "::1"} << int(AF_INET) << QString() << int(AF_INET);
    // When every address is refused, the refusal is raised. When there is no usable address at
    // all, including the case where only the unspecified :: is given, the null-address error is
    // raised without a connect attempt.
    QTest::newRow("all refuse") << QStringList{"::1", "127.0.0.2"} << int(AF_INET) << "10061:Connection refused" << 0;
    QTest::newRow("no address") << QStringList{} << int(AF_INET) << "Null Remote Address" << 0;
    QTest::newRow("unspecified address only") << QStringList{"::"} << int(AF_INET) << "Null Remote Address" << 0;
}

void TestSockConn::addressesTriedInOrder()
{
    QFETCH(QStringList, addresses);
    QFETCH(int, serverFamily);
    QFETCH(QString, error);
    QFETCH(int, connectedFamily);
    if (!ScriptSession::ipv6LoopbackWorks())
        QSKIP("this machine has no IPv6 loopback address");
    ResolverSeam seam([addresses](const QString &name) {
        return name == u"ranking.test" ? addressesOf(addresses) : QList<TNetAddress>();
    });
    ScriptedServer server(waitForClose, serverFamily);
    auto conn = newConnection(server.port());
    conn->Host = QStringLiteral("ranking.test");
    int failures = 0;
    conn->OnConnectionFailed = [&](QObject *) { ++failures; };
    QCOMPARE(errorOf<ESockError>([&] { conn->Connect(); }), error);
    QCOMPARE(conn->Connected(), error.isEmpty());
    // One failure event for the whole connect, not one per address.
    QCOMPARE(failures, error.startsWith(u"10061") ? 1 : 0);
    if (error.isEmpty()) {
        // On success, both the component's family and its local address's family match the address
        // that answered.
        QCOMPARE(conn->Family(), connectedFamily);
        QCOMPARE(conn->LocalAddress().family(), connectedFamily);
        return;
    }
    // Let the server's script end.
    conn->Host = serverFamily == AF_INET6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
    conn->Connect();
}

// The look-up runs beside the event loop: timers and clicks go on while a
// slow resolver works, and a cancel ends the wait at once.
void TestSockConn::lookupKeepsTheLoopRunning()
{
    // Shared with the resolver's thread, which may outlive this test.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    // Held by a shared_ptr that the resolver captures by value, so the blocked look-up thread
    // keeps the gate alive after the test returns.
    const auto gate = std::make_shared<Gate>();
    ResolverSeam seam([gate](const QString &) {
        std::unique_lock lock(gate->mutex);
        // The resolver blocks until released, so the look-up cannot finish while Connect waits.
        gate->changed.wait(lock, [&] { return gate->released; });
        return addressesOf({"127.0.0.1"});
    });
    // Port 1 is never reached, because the look-up is canceled before any connect.
    auto conn = newConnection(1);
    conn->Host = QStringLiteral("slow.test");
    bool timerRan = false;
    // This timer can fire only if Connect keeps the event loop turning during the look-up; once it
    // fires, it cancels the wait.
    QTimer::singleShot(0, conn.get(), [&] {
        timerRan = true;
        conn->Cancel();
    });
    QCOMPARE(errorOf<ESockError>([&] { conn->Connect(); }), QStringLiteral("Host Lookup Canceled"));
    QVERIFY(timerRan);
    {
        std::lock_guard lock(gate->mutex);
        gate->released = true;
    }
    // The gate opens only after Connect has returned, so the resolver thread finishes with an
    // answer nobody waits for.
    gate->changed.notify_all();
    // The late answer of the abandoned look-up changes nothing.
    QCoreApplication::processEvents();
    QVERIFY(!conn->Connected());
}

void TestSockConn::alreadyConnected()
{
    ScriptedServer server(waitForClose);
    auto conn = newConnection(server.port());
    conn->Connect();
    // A second Connect on a live connection raises and leaves the first session intact.
    QCOMPARE(errorOf<ESockError>([&] { conn->Connect(); }), QStringLiteral("Already connected"));
    QVERIFY(conn->Connected());
}

void TestSockConn::reconnectsAfterDisconnect()
{
    // Two scripts, one per session in order. The second one answers, which lets the test show that
    // the reconnected session is live.
    ScriptedServer server({waitForClose, [](ScriptSession &s) {
                               s.readLine();
                               s.send("200 second session\r\n");
                               s.waitForClose();
                           }});
    auto conn = newConnection(server.port());
    int disconnects = 0;
    conn->OnDisconnect = [&](QObject *) { ++disconnects; };
    conn->Connect();
    conn->Disconnect();
    // Disconnect fires OnDisconnect exactly once and clears Connected before the second Connect.
    QCOMPARE(disconnects, 1);
    QVERIFY(!conn->Connected());
    conn->Connect();
    QCOMPARE(conn->Transaction(QStringLiteral("AGAIN")), QStringLiteral("200 second session\r\n"));
}

void TestSockConn::peerCloseDisconnects()
{
    // An empty script lets the server close the session at once.
    ScriptedServer server([](ScriptSession &) {});
    auto conn = newConnection(server.port());
    int disconnects = 0;
    conn->OnDisconnect = [&](QObject *) { ++disconnects; };
    conn->Connect();
    // QTRY_VERIFY keeps the event loop running until the component notices the close, since
    // nothing else is reading.
    QTRY_VERIFY(!conn->Connected());
    QCOMPARE(disconnects, 1);
}

void TestSockConn::destructionResetsConnection()
{
    bool reset = false;
    // The script keeps waitForClose's result, which must be true once the connected component has
    // been destroyed.
    ScriptedServer server([&](ScriptSession &s) { reset = s.waitForClose(); });
    auto conn = newConnection(server.port());
    conn->Connect();
    conn.reset();
    // Waits for the script to finish so that reset has been written before it is read.
    server.join();
    QVERIFY(reset);
}

// ---------------------------------------------------------------- reading

void TestSockConn::replyNumber_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("lastReply");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("error");
    // ReplyNumber is the number the reply starts with, or 0 when the reply does not start with
    // one. 32767 still fits; a larger number raises Range check error, yet LastReply still holds
    // the line.
    QTest::newRow("code") << QByteArray("220 Service ready\r\n") << "220 Service ready\r\n" << 220 << QString();
    QTest::newRow("letters") << QByteArray("Hello 220\r\n") << "Hello 220\r\n" << 0 << QString();
    QTest::newRow("largest") << QByteArray("32767 x\r\n") << "32767 x\r\n" << 32767 << QString();
    QTest::newRow("too large") << QByteArray("1234567 x\r\n") << "1234567 x\r\n" << 0 << "Range check error";
    // The reply's non-ASCII bytes are decoded as Shift-JIS into LastReply.
    QTest::newRow("Shift-JIS text") << QByteArray("550 \x83\x74\x83\x40\x83\x43\x83\x8B\r\n")
                                    << QStringLiteral("550 ファイル\r\n") << 550 << QString();
}

void TestSockConn::replyNumber()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, lastReply);
    QFETCH(int, number);
    QFETCH(QString, error);
    ScriptedServer server([&](ScriptSession &s) {
        s.readLine();
        s.send(reply);
        s.waitForClose();
    });
    auto conn = newConnection(server.port());
    conn->Connect();
    QString line;
    QCOMPARE(errorOf<Exception>([&] { line = conn->Transaction(QStringLiteral("NOOP")); }), error);
    QCOMPARE(conn->ReplyNumber(), number);
    QCOMPARE(conn->LastReply(), lastReply);
    if (error.isEmpty())
        QCOMPARE(line, conn->LastReply());
    // Closing first lets the server's script end, so its recorded commands are complete.
    conn.reset();
    QCOMPARE(server.commands(), QByteArrayList{"NOOP"});
}

void TestSockConn::replyContinues_data()
{
    QTest::addColumn<QString>("first"); // the reply's first line
    QTest::addColumn<QString>("line"); // the line read last
    QTest::addColumn<bool>("continues");
    // After 227-Entering, a line "200 not the end" still continues the reply because its code
    // differs. After 220-Welcome, the line "220 Ready" or "220" alone ends the reply. An empty
    // line read means the peer closed, which also ends it.
    QTest::newRow("hyphen after the number") << "220-Welcome\r\n"
                                             << "220-Welcome\r\n"
                                             << true;
    QTest::newRow("single line") << "220 Ready\r\n"
                                 << "220 Ready\r\n"
                                 << false;
    QTest::newRow("code alone") << "226\r\n"
                                << "226\r\n"
                                << false;
    QTest::newRow("last line, same code") << "220-Welcome\r\n"
                                          << "220 Ready\r\n"
                                          << false;
    QTest::newRow("last line, code alone") << "220-Welcome\r\n"
                                           << "220\r\n"
                                           << false;
    QTest::newRow("indented middle line") << "220-Welcome\r\n"
                                          << " second line\r\n"
                                          << true;
    QTest::newRow("unindented middle line") << "227-Entering\r\n"
                                            << "Passive Mode (1,2,3,4,5,6)\r\n"
                                            << true;
    QTest::newRow("middle line with another code") << "227-Entering\r\n"
                                                   << "200 not the end\r\n"
                                                   << true;
    QTest::newRow("middle line with the code and hyphen") << "220-a\r\n"
                                                          << "220-b\r\n"
                                                          << true;
    QTest::newRow("short middle line") << "220-a\r\n"
                                       << "\r\n"
                                       << true;
    QTest::newRow("closed in the middle") << "220-a\r\n" << QString() << false;
    QTest::newRow("indented first line") << " second line\r\n"
                                         << " second line\r\n"
                                         << true;
    // The hyphen counts only right after a three-character code, so 2200- and the too-short 22-
    // are single lines.
    QTest::newRow("hyphen elsewhere") << "2200-x\r\n"
                                      << "2200-x\r\n"
                                      << false;
    QTest::newRow("too short for a hyphen") << "22-"
                                            << "22-" << false;
    QTest::newRow("closed: no line") << QString() << QString() << false;
}

void TestSockConn::replyContinues()
{
    QFETCH(QString, first);
    QFETCH(QString, line);
    QFETCH(bool, continues);
    QCOMPARE(::replyContinues(first, line), continues);
}

void TestSockConn::passivePorts_data()
{
    QTest::addColumn<bool>("extended"); // EPSV's 229, or PASV's 227
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("port"); // 0: none
    // PASV's last two numbers are the port's high and low bytes: 19 × 256 + 137 = 5001 and 255 ×
    // 256 + 255 = 65535. Any number above 255, a port of 0, fewer than six numbers or an over-long
    // number yields no port.
    QTest::newRow("227") << false << "227 Entering Passive Mode (127,0,0,1,19,137).\r\n" << 5001;
    QTest::newRow("227 without parentheses") << false << "227 =127,0,0,1,4,1\r\n" << 1025;
    QTest::newRow("227 with spaces") << false << "227 Entering (127, 0, 0, 1, 0, 21)\r\n" << 21;
    QTest::newRow("227 over two lines") << false << "227-Entering Passive Mode\r\n227 (10,0,0,7,255,255)\r\n" << 65535;
    QTest::newRow("227, a number above 255") << false << "227 (127,0,0,1,256,1)\r\n" << 0;
    QTest::newRow("227, port 0") << false << "227 (127,0,0,1,0,0)\r\n" << 0;
    QTest::newRow("227, five numbers") << false << "227 (127,0,0,1,19)\r\n" << 0;
    QTest::newRow("227, a long number") << false << "227 (1127,0,0,1,19,137)\r\n" << 0;
    QTest::newRow("227, nothing") << false << "227 Entering Passive Mode\r\n" << 0;
    // EPSV's port sits between the third and fourth of one repeated delimiter character, with the
    // protocol and address fields empty. A given address, port 0, a port above 65535, a sign, a
    // missing closing delimiter or a space as delimiter yields no port.
    QTest::newRow("229") << true << "229 Entering Extended Passive Mode (|||6446|)\r\n" << 6446;
    QTest::newRow("229, other delimiter") << true << "229 ok (!!!21!)\r\n" << 21;
    QTest::newRow("229 over two lines") << true << "229-Extended\r\n229 (|||65535|)\r\n" << 65535;
    QTest::newRow("229, an address given") << true << "229 (|2|::1|6446|)\r\n" << 0;
    QTest::newRow("229, port 0") << true << "229 (|||0|)\r\n" << 0;
    QTest::newRow("229, port too big") << true << "229 (|||65536|)\r\n" << 0;
    QTest::newRow("229, not a number") << true << "229 (|||+21|)\r\n" << 0;
    QTest::newRow("229, unclosed") << true << "229 (|||6446\r\n" << 0;
    QTest::newRow("229, space as delimiter") << true << "229 (   21 )\r\n" << 0;
    QTest::newRow("229, nothing") << true << "229 Extended Passive Mode\r\n" << 0;
}

void TestSockConn::passivePorts()
{
    QFETCH(bool, extended);
    QFETCH(QString, reply);
    QFETCH(int, port);
    const std::optional<quint16> found = extended ? extendedPassivePort(reply) : passivePort(reply);
    QCOMPARE(found.value_or(0), port);
}

void TestSockConn::readLnLeavesTheRestInTheSocket()
{
    ScriptedServer server([](ScriptSession &s) {
        s.send("220-first\r\n220 second\r\n");
        s.waitForClose();
    });
    auto conn = newConnection(server.port());
    conn->Connect();
    // ReadLn takes one line and leaves the rest in the socket, where Read(0) returns what is
    // waiting.
    QCOMPARE(conn->ReadLn(), QStringLiteral("220-first\r\n"));
    QVERIFY(conn->DataAvailable());
    QCOMPARE(conn->Read(0), QByteArray("220 second\r\n"));
    QVERIFY(!conn->DataAvailable());
}

void TestSockConn::readLnOfDribbledLine()
{
    ScriptedServer server([](ScriptSession &s) {
        // The line arrives one byte at a time, so ReadLn must keep waiting for its LF and stop
        // there, before "rest".
        s.sendSlowly("220 one byte at a time\r\nrest");
        s.waitForClose();
    });
    auto conn = newConnection(server.port());
    conn->Connect();
    QCOMPARE(conn->ReadLn(), QStringLiteral("220 one byte at a time\r\n"));
}

void TestSockConn::readLnWhenPeerCloses_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("line");
    QTest::newRow("nothing") << QByteArray() << QString();
    QTest::newRow("a whole line") << QByteArray("421 closing\r\n") << "421 closing\r\n";
    // A reply cut off by the close must not pass for a short one ("2").
    QTest::newRow("a line without LF") << QByteArray("226 Transfer comp") << QString();
}

void TestSockConn::readLnWhenPeerCloses()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, line);
    ScriptedServer server([&](ScriptSession &s) { s.send(sent); });
    auto conn = newConnection(server.port());
    conn->Connect();
    // After the close, a further ReadLn returns empty as well.
    QCOMPARE(conn->ReadLn(), line);
    QCOMPARE(conn->ReadLn(), QString());
}

void TestSockConn::readLnRefusesOverlongLine()
{
    ScriptedServer server([](ScriptSession &s) {
        s.send(QByteArray(70000, 'x'));
        s.waitForClose();
    });
    auto conn = newConnection(server.port());
    conn->Connect();
    // ReadLn gives up after 65536 bytes without an LF. Those bytes are consumed, leaving 70000 −
    // 65536 = 4464 for Read(0).
    QCOMPARE(errorOf<Exception>([&] { conn->ReadLn(); }),
             QStringLiteral("Range check error: line longer than 65536 bytes"));
    QCOMPARE(conn->Read(0).size(), 70000 - 65536);
}

// The ways a wait can stall; each row of waitsEnd_data picks one.
enum class Stall { ReadLnTimedOut, ReadLnCanceled, SendTimedOut, ReadTimedOut };
Q_DECLARE_METATYPE(Stall)

void TestSockConn::waitsEnd_data()
{
    QTest::addColumn<Stall>("stall");
    QTest::addColumn<QString>("error");
    QTest::newRow("silent peer, time-out") << Stall::ReadLnTimedOut << "Socket readln aborted";
    QTest::newRow("silent peer, cancel") << Stall::ReadLnCanceled << "Socket readln aborted";
    QTest::newRow("peer stops reading") << Stall::SendTimedOut << "Socket send aborted";
    QTest::newRow("Read of more than comes") << Stall::ReadTimedOut << "Socket send aborted";
}

// A peer that stops talking or reading ends the wait with EAbortError.
void TestSockConn::waitsEnd()
{
    QFETCH(Stall, stall);
    QFETCH(QString, error);
    ScriptedServer server([](ScriptSession &s) {
        // Sends two bytes without a line end, then neither reads nor closes until released, so
        // every wait below stalls.
        s.send("12");
        s.waitForRelease();
    });
    auto conn = newConnection(server.port());
    conn->Connect();
    // A 300 ms time-out keeps the timed-out cases short.
    conn->TimeOut = 300;
    const auto wait = [&] {
        switch (stall) {
        case Stall::ReadLnCanceled:
            // In this case the zero-delay timer's Cancel, fired while ReadLn waits, is what ends
            // the wait.
            conn->TimeOut = 0;
            QTimer::singleShot(0, conn.get(), [&] { conn->Cancel(); });
            conn->ReadLn();
            break;
        case Stall::ReadLnTimedOut: conn->ReadLn(); break;
        case Stall::SendTimedOut: {
            // 64 << 20 is 64 MiB, which the peer never reads, so the send cannot complete and ends
            // with the time-out.
            const QByteArray big(64 << 20, 'x');
            conn->SendBuffer(big.constData(), int(big.size()));
            break;
        }
        // Only the two bytes "12" ever arrive, so a Read of three waits until the time-out.
        case Stall::ReadTimedOut: conn->Read(3); break;
        }
    };
    QCOMPARE(errorOf<EAbortError>(wait), error);
    // Lets the script finish so the server can shut down.
    server.release();
}

void TestSockConn::sendFileInChunks()
{
    QByteArray content;
    for (int i = 0; i < 200000; ++i)
        content += char(i * 7 % 251);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("payload.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    ScriptedServer server([&](ScriptSession &s) {
        // The server reads exactly the file's length before replying, so the ReadLn below returns
        // only after all of it has arrived.
        s.readBytes(content.size());
        s.send("226 got it\r\n");
        s.waitForClose();
    });
    auto conn = newConnection(server.port());
    int packets = 0;
    conn->OnPacketSent = [&](QObject *) { ++packets; };
    conn->Connect();
    conn->SendFile(file.fileName());
    // BytesSent counts the whole file. 200000 bytes take four chunks: three of 65536 and one of
    // 3392.
    QCOMPARE(conn->BytesSent(), qint32(content.size()));
    QVERIFY(packets >= 4); // 65,536-byte chunks
    QCOMPARE(conn->ReadLn(), QStringLiteral("226 got it\r\n"));
    conn.reset();
    // The server's copy must match byte for byte, which shows the chunks arrived complete and in
    // order.
    QCOMPARE(server.data(), content);
}

QTEST_GUILESS_MAIN(TestSockConn)
#include "tst_sockconn.moc"
