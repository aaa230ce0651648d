/*
 * Fakes FTP servers on loopback sockets for tests. ScriptedServer listens on a free port and, on
 * its own thread, accepts one client per script in order and runs that script with a
 * ScriptSession, which reads command lines, sends replies and handles data connections. Sessions
 * record commands, data and problems into the server under its mutex; commands, data and problems
 * join the thread first, so they block until every script has ended. release wakes a script
 * blocked in waitForRelease.
 */
#include "ScriptedServer.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long the server waits for a client before it gives up.
constexpr int GiveUpSeconds = 20;

// Receive and send time out after GiveUpSeconds, so recv on a silent peer fails with EAGAIN or
// EWOULDBLOCK, which readLine and waitForClose record as problems.
void setGiveUpTime(int fd)
{
    const timeval limit{GiveUpSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Returns a socket listening on the loopback address of family, or -1 if bind or listen fails;
// port 0 lets the system pick a free port, read back with localPort.
int loopbackListener(quint16 port, int family)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_port = htons(port);
    address6.sin6_addr = in6addr_loopback;
    const bool bound = family == AF_INET6 ? bind(fd, reinterpret_cast<sockaddr *>(&address6), sizeof address6) == 0
                                          : bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (!bound || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int acceptWithin(int listenFd, int seconds)
{
    pollfd p{listenFd, POLLIN, 0};
    // Returns -1 when no connection is pending within seconds.
    if (poll(&p, 1, seconds * 1000) != 1 || !(p.revents & POLLIN))
        return -1;
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        setGiveUpTime(fd);
    return fd;
}

} // namespace

// ------------------------------------------------------------ ScriptSession

ScriptSession::ScriptSession(ScriptedServer &server, int fd) : m_server(server), m_fd(fd) {}

void ScriptSession::send(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the buffer, so the loop resumes from sent; MSG_NOSIGNAL turns
        // a closed peer into an error instead of SIGPIPE, and the exception is recorded as a
        // problem by run.
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("send failed");
        sent += n;
    }
}

void ScriptSession::sendSlowly(const QByteArray &bytes)
{
    const int on = 1;
    // Disables Nagle's algorithm, which would otherwise gather the single bytes into larger
    // segments.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (const char c : bytes) {
        send(QByteArray(1, c));
        // Pacing, so each byte travels in a packet of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

QByteArray ScriptSession::readLine()
{
    for (;;) {
        // A complete line is taken from bytes already received before reading more, so several
        // lines from one recv come out one per call.
        const qsizetype lf = m_pending.indexOf('\n');
        if (lf >= 0) {
            QByteArray line = m_pending.left(lf);
            m_pending.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            m_server.addCommand(line);
            return line;
        }
        char buffer[4096];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        // End of stream and errors both return an empty line; only a timeout is recorded. An empty
        // line from the client looks the same to callers such as serve.
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                m_server.addProblem(QStringLiteral("the client went silent"));
            return {};
        }
        m_pending.append(buffer, n);
    }
}

void ScriptSession::serve(const QMap<QByteArray, QByteArray> &replies)
{
    for (;;) {
        const QByteArray line = readLine();
        if (line.isEmpty())
            return;
        // The verb is the text before the first space, e.g. "RETR" from "RETR a.txt"; a line
        // without a space is its own verb.
        const QByteArray verb = line.split(' ').first();
        send(replies.value(verb, "502 Not implemented\r\n"));
        if (verb == "QUIT")
            return;
    }
}

void ScriptSession::login()
{
    send("220 Scripted server ready\r\n");
    // The two lines read are recorded as commands but not checked.
    readLine();
    send("331 Password required\r\n");
    readLine();
    send("230 Logged in\r\n");
}

int ScriptSession::listenData(quint16 port, int family)
{
    return loopbackListener(port, family);
}

quint16 ScriptSession::localPort(int fd)
{
    sockaddr_storage address{};
    socklen_t len = sizeof address;
    // sockaddr_storage holds either family, so the port is read from whichever the socket has.
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &len);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
}

bool ScriptSession::ipv6LoopbackWorks()
{
    // IPv6 loopback counts as working when a socket can bind and listen on it.
    const int fd = loopbackListener(0, AF_INET6);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

QByteArray ScriptSession::readAll(int fd)
{
    QByteArray all;
    char buffer[65536];
    for (;;) {
        // Reads until end of stream, error or timeout; the whole transfer is recorded as one data
        // chunk.
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        all.append(buffer, n);
    }
    m_server.addData(all);
    return all;
}

QByteArray ScriptSession::acceptAndRead(int listenFd)
{
    const int fd = acceptWithin(listenFd, GiveUpSeconds);
    // The listener is closed after one attempt, whether or not a client came.
    close(listenFd);
    if (fd < 0) {
        m_server.addProblem(QStringLiteral("no data connection arrived"));
        return {};
    }
    QByteArray all = readAll(fd);
    close(fd);
    return all;
}

QByteArray ScriptSession::connectAndRead(quint16 port, const char *from)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setGiveUpTime(fd);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to from first makes the connection leave from that source address, with any port;
    // the target is always IPv4 loopback.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        m_server.addProblem(QStringLiteral("could not connect back to port %1").arg(port));
        return {};
    }
    QByteArray all = readAll(fd);
    close(fd);
    return all;
}

quint16 ScriptSession::portOf(const QByteArray &portCommand)
{
    // Skips "PORT " and splits h1,h2,h3,h4,p1,p2; the port is p1*256+p2, e.g. 4,1 gives 1025. Any
    // other field count yields 0.
    const QByteArrayList fields = portCommand.mid(5).split(',');
    if (fields.size() != 6)
        return 0;
    return quint16(fields[4].toInt() * 256 + fields[5].toInt());
}

QByteArray ScriptSession::readBytes(qsizetype count)
{
    // Bytes readLine already buffered are used first, then recv asks only for what is still
    // missing, so nothing past count is consumed.
    QByteArray bytes = m_pending.left(count);
    m_pending.remove(0, bytes.size());
    char buffer[65536];
    while (bytes.size() < count) {
        const ssize_t n = recv(m_fd, buffer, size_t(std::min<qsizetype>(count - bytes.size(), sizeof buffer)), 0);
        if (n <= 0) {
            m_server.addProblem(QStringLiteral("the input ended early"));
            break;
        }
        bytes.append(buffer, n);
    }
    m_server.addData(bytes);
    return bytes;
}

void ScriptSession::waitForRelease()
{
    std::unique_lock lock(m_server.m_mutex);
    // The predicate covers a release that came before this wait. m_problems is appended directly
    // because the lock is already held here.
    if (!m_server.m_releasedChanged.wait_for(lock, std::chrono::seconds(GiveUpSeconds),
                                             [this] { return m_server.m_released; }))
        m_server.m_problems << QStringLiteral("never released");
}

bool ScriptSession::waitForClose()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            m_server.addProblem(QStringLiteral("the client never closed"));
        // Incoming bytes are discarded; returns true only for a reset, false for an orderly close,
        // another error or a timeout.
        return n < 0 && errno == ECONNRESET;
    }
}

// ----------------------------------------------------------- ScriptedServer

ScriptedServer::ScriptedServer(QList<Script> scripts, int family)
{
    m_listenFd = loopbackListener(0, family);
    // The port is known before the thread starts, so callers can read it right after construction.
    m_port = ScriptSession::localPort(m_listenFd);
    m_thread = std::thread([this, scripts = std::move(scripts)] { run(scripts); });
}

ScriptedServer::~ScriptedServer()
{
    // The thread still uses the listening socket, so it is joined before the socket is closed.
    join();
    close(m_listenFd);
}

void ScriptedServer::run(QList<Script> scripts)
{
    for (const Script &script : scripts) {
        // Each script gets the next client to connect; if one never comes, the remaining scripts
        // are skipped.
        const int fd = acceptWithin(m_listenFd, GiveUpSeconds);
        if (fd < 0) {
            addProblem(QStringLiteral("no client connected"));
            return;
        }
        ScriptSession session(*this, fd);
        try {
            script(session);
        } catch (const std::exception &error) {
            // An exception ends only the current script; the next client is still awaited.
            addProblem(QString::fromLocal8Bit(error.what()));
        }
        close(fd);
    }
}

void ScriptedServer::release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
    }
    // Notified after unlocking; the flag itself was set under the lock, so a waiter checking its
    // predicate cannot miss it.
    m_releasedChanged.notify_all();
}

void ScriptedServer::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

QByteArrayList ScriptedServer::commands()
{
    // Blocks until all scripts finish, so the list is complete and no longer written by the
    // thread.
    join();
    return m_commands;
}

QByteArray ScriptedServer::data()
{
    join();
    // Chunks are joined with no separator.
    return m_data.join();
}

QStringList ScriptedServer::problems()
{
    join();
    return m_problems;
}

void ScriptedServer::addCommand(const QByteArray &line)
{
    // Called from the script thread while the test thread may read, hence the lock.
    const std::lock_guard lock(m_mutex);
    m_commands << line;
}

void ScriptedServer::addData(const QByteArray &bytes)
{
    const std::lock_guard lock(m_mutex);
    m_data << bytes;
}

void ScriptedServer::addProblem(const QString &problem)
{
    const std::lock_guard lock(m_mutex);
    m_problems << problem;
}

// ------------------------------------------------------------- RefusingPort

RefusingPort::RefusingPort() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound to a free loopback port without listen, so connections to m_port are refused while
    // this object lives.
    bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    m_port = ScriptSession::localPort(m_fd);
}

RefusingPort::~RefusingPort()
{
    close(m_fd);
}
