#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/socket.h>

class ScriptedServer;

// One accepted connection of a ScriptedServer, seen from the server's
// thread. Blocking socket calls; every wait gives up after a while so that
// a broken client cannot hang the test.
class ScriptSession
{
public:
    ScriptSession(ScriptedServer &server, int fd);

    void send(const QByteArray &bytes);
    // One byte per packet.
    void sendSlowly(const QByteArray &bytes);
    // The next line without its CR LF, recorded; empty when the client has
    // closed (or after the give-up time).
    QByteArray readLine();
    // Answers each command by its verb ("USER", "PASS", ...) until the
    // client closes or sends "QUIT" (answered, when listed, then closed).
    // A verb not listed gets "502 Not implemented".
    void serve(const QMap<QByteArray, QByteArray> &replies);
    // Greeting and the USER/PASS exchange of a successful login.
    void login();

    // Data connections on 127.0.0.1 (or ::1 for AF_INET6); what they carry
    // is recorded.
    static int listenData(quint16 port = 0, int family = AF_INET); // listening socket; -1 when the port is taken
    static quint16 localPort(int fd);
    QByteArray acceptAndRead(int listenFd);
    // Connects from the loopback address `from`.
    QByteArray connectAndRead(quint16 port, const char *from = "127.0.0.1");
    // The port of a "PORT h1,h2,h3,h4,p1,p2" line.
    static quint16 portOf(const QByteArray &portCommand);
    // False where ::1 cannot be bound (a machine without IPv6).
    static bool ipv6LoopbackWorks();

    // Exactly `count` bytes of the control connection, recorded as data.
    QByteArray readBytes(qsizetype count);
    // Waits for the client to close; true when it did so with a reset.
    bool waitForClose();
    // Reads nothing until the test calls ScriptedServer::release().
    void waitForRelease();

private:
    QByteArray readAll(int fd);

    ScriptedServer &m_server;
    int m_fd;
    QByteArray m_pending;
};

// A loopback server on a thread of its own that plays one script per
// accepted connection, in order, and records what it received.
class ScriptedServer
{
public:
    using Script = std::function<void(ScriptSession &)>;

    // Listens on 127.0.0.1, or on ::1 for AF_INET6.
    explicit ScriptedServer(QList<Script> scripts, int family = AF_INET);
    explicit ScriptedServer(Script script, int family = AF_INET)
        : ScriptedServer(QList<Script>{std::move(script)}, family)
    {}
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    quint16 port() const { return m_port; }

    // Waits for the scripts to end; then the records are complete.
    void join();
    // Ends ScriptSession::waitForRelease().
    void release();
    QByteArrayList commands();
    QByteArray data();
    // Problems the scripts met (a client that went silent, ...).
    QStringList problems();

private:
    friend class ScriptSession;
    void run(QList<Script> scripts);
    void addCommand(const QByteArray &line);
    void addData(const QByteArray &bytes);
    void addProblem(const QString &problem);

    int m_listenFd = -1;
    quint16 m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
    QByteArrayList m_commands;
    QByteArrayList m_data;
    QStringList m_problems;
    std::thread m_thread;
};

// A loopback port that refuses connections: bound, never listening.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd;
    quint16 m_port = 0;
};

// A socket component aimed at a loopback port, with a generous time-out so a
// broken test fails instead of hanging.
template <typename Component> std::unique_ptr<Component> loopbackComponent(quint16 port, int timeOut = 10000)
{
    auto component = std::make_unique<Component>();
    component->Host = QStringLiteral("127.0.0.1");
    component->Port = port;
    component->TimeOut = timeOut;
    return component;
}
