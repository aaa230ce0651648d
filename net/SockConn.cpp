#include "SockConn.h"

#include "SockConst.h"
#include "SockErrors.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Live socket components; the first one describes the socket library.
int winsockUsers = 0;

QStringList socketLibraryInfo()
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const auto maxSockets = std::min<rlim_t>(files.rlim_cur, 65535);
    return {
        QStringLiteral("Version= 1.1"),
        QStringLiteral("High Version= 1.1"),
        QStringLiteral("Description= POSIX sockets on %1 %2").arg(QSysInfo::kernelType(), QSysInfo::kernelVersion()),
        QStringLiteral("System= Running"),
        QStringLiteral("Max Sockets= %1").arg(maxSockets),
        QStringLiteral("Max Udp pack size= 65507"),
    };
}

} // namespace

// ------------------------------------------------------------- TSockConnection

TSockConnection::TimedSpan::TimedSpan(TSockConnection &owner) : m_owner(owner)
{
    if (m_owner.m_timerDepth == 0)
        m_owner.TimerOn();
    ++m_owner.m_timerDepth;
}

TSockConnection::TimedSpan::~TimedSpan()
{
    if (--m_owner.m_timerDepth == 0)
        m_owner.TimerOff();
}

TSockConnection::TSockConnection(QObject *Owner) : QObject(Owner), m_lineBuffer(LineLimit + 4, '\0')
{
    ReportStatus(8, QStringLiteral("Create"));
    // The owner's handlers live in the owner: once its teardown has begun
    // they must not run (its own parts are gone by the time it deletes us).
    if (Owner)
        connect(Owner, &QObject::destroyed, this, [this] { m_ownerGone = true; });
    m_readNotifier = new QSocketNotifier(QSocketNotifier::Read, this);
    m_writeNotifier = new QSocketNotifier(QSocketNotifier::Write, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TSockConnection::OnReadable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &TSockConnection::OnWritable);
    m_timer = new TThreadTimer(this);
    m_timer->setEnabled(false);
    m_timer->setOnTimer([this](QObject *sender) { TimerTriggered(sender); });
    InitializeSockets();
}

TSockConnection::~TSockConnection()
{
    try {
        ReportStatus(8, QStringLiteral("Destroy"));
        Abort();
        Cancel();
    } catch (...) {
        // Teardown goes on whatever a handler did.
    }
    delete m_timer;
    m_timer = nullptr;
    m_lookup.reset();
    m_destroying = true;
    try {
        RequestCloseSocket();
    } catch (...) {
        // The descriptor is released even when close() reports an error.
    }
    --winsockUsers;
}

void TSockConnection::InitializeSockets()
{
    ReportStatus(8, QStringLiteral("Initializing Winsock"));
    try {
        if (++winsockUsers == 1)
            m_socketInfo = socketLibraryInfo();
        try {
            UseSocket(NewSocket(m_family, true));
        } catch (...) {
            --winsockUsers;
            throw;
        }
    } catch (const std::exception &) {
        throw ESockError(sInitFailed);
    }
}

// A non-blocking stream socket of `family`; with `lingerReset` closing it
// resets the connection instead of waiting for unsent data.
int TSockConnection::NewSocket(int family, bool lingerReset)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        RaiseSocketError(socketErrorCode(errno));
    if (lingerReset) {
        const linger reset{1, 0};
        if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset) != 0) {
            const int err = errno;
            ::close(fd);
            RaiseSocketError(socketErrorCode(err));
        }
    }
    m_family = family;
    m_lingerReset = lingerReset;
    return fd;
}

void TSockConnection::UseSocket(int fd)
{
    m_socket = fd;
    m_readNotifier->setSocket(fd);
    m_writeNotifier->setSocket(fd);
}

// Closes the socket without any notification.
void TSockConnection::CloseSocket()
{
    m_connected = false;
    m_connecting = false;
    m_listening = false;
    if (m_socket < 0)
        return;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    const int fd = m_socket;
    m_socket = -1;
    if (::close(fd) != 0)
        CheckSocketError(WsaEWouldBlock);
}

void TSockConnection::ReplaceSocket(bool lingerReset)
{
    CloseSocket();
    UseSocket(NewSocket(m_family, lingerReset));
}

void TSockConnection::UseFamily(int family)
{
    if (family == m_family)
        return;
    const bool lingerReset = m_lingerReset;
    CloseSocket();
    UseSocket(NewSocket(family, lingerReset));
}

void TSockConnection::SetLinger(bool on)
{
    const linger value{on ? 1 : 0, 0};
    if (::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &value, sizeof value) != 0)
        CheckSocketError(WsaEWouldBlock);
    else
        m_lingerReset = on;
}

void TSockConnection::CloseGracefully()
{
    SetLinger(false);
    RequestCloseSocket();
}

bool TSockConnection::PeerHasClosed()
{
    char byte;
    const ssize_t n = ::recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// ------------------------------------------------------------------- events

void TSockConnection::ArmRead()
{
    if (m_socket >= 0 && (m_connected || m_listening))
        m_readNotifier->setEnabled(true);
}

// The read notifier is one-shot: it is armed again only after a receive, or
// when a wait finds nothing pending, so unread input never spins the loop.
void TSockConnection::OnReadable()
{
    m_readNotifier->setEnabled(false);
    m_succeeded = true;
    if (m_listening) {
        m_connected = true;
        if (m_acceptEndsWait)
            m_eventArrived = true;
        return;
    }
    char byte;
    const ssize_t n = ::recv(m_socket, &byte, 1, MSG_PEEK);
    if (n > 0)
        return; // data: the reading loop takes it
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        ArmRead();
        return;
    }
    if (n < 0) {
        m_succeeded = false;
        m_lastErrorNo = socketErrorCode(errno);
    }
    try {
        RequestCloseSocket();
    } catch (...) {
        // A notification has nobody to report to.
    }
}

void TSockConnection::OnWritable()
{
    m_writeNotifier->setEnabled(false);
    if (!m_connecting)
        return; // a send wait only needed waking
    m_connecting = false;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    m_succeeded = err == 0;
    if (!m_succeeded) {
        m_lastErrorNo = socketErrorCode(err);
        return;
    }
    m_connected = true;
    ArmRead();
    try {
        if (OnConnect)
            OnConnect(this);
    } catch (...) {
        // As any notification handler: errors stay here.
    }
}

// Every wait blocks in the event loop until something happens: a socket
// notification, the time-out timer, a click that cancels.
void TSockConnection::WaitForEvent()
{
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TSockConnection::WaitForInput()
{
    ArmRead();
    WaitForEvent();
}

void TSockConnection::WaitForOutput()
{
    m_writeNotifier->setEnabled(true);
    WaitForEvent();
}

// ------------------------------------------------------------------- timer

void TSockConnection::TimerOn()
{
    ReportStatus(8, QStringLiteral("Timer On"));
    m_timedOut = false;
    m_timer->setInterval(quint32(TimeOut));
    m_timer->setEnabled(true);
}

void TSockConnection::TimerOff()
{
    ReportStatus(8, QStringLiteral("Timer Off"));
    m_timer->setEnabled(false);
}

void TSockConnection::TimerTriggered(QObject *)
{
    ReportStatus(8, QStringLiteral("Timer Triggered"));
    TimerOff();
    m_timedOut = true;
    m_eventArrived = true;
    Abort();
}

void TSockConnection::RaiseIfInterrupted(const char *text)
{
    if (!Interrupted())
        return;
    m_canceled = false;
    throw EAbortError(text);
}

// ------------------------------------------------------- errors and status

QString TSockConnection::CheckSocketError(int ignoredCode)
{
    const int code = socketErrorCode(errno);
    m_lastErrorNo = code;
    if (code != ignoredCode && code > 10000)
        RaiseSocketError(code);
    return {};
}

void TSockConnection::RaiseSocketError(int code)
{
    m_lastErrorNo = code;
    QString text;
    LookUpErrorMessage(code, text);
    if (OnError && !m_ownerGone)
        OnError(this, quint16(code), text);
    throw ESockError(text);
}

void TSockConnection::LookUpErrorMessage(int code, QString &text)
{
    ReportStatus(8, QStringLiteral("Looking Up Error Message") + text);
    text = socketErrorMessage(code);
}

void TSockConnection::ReportStatus(int level, const QString &text)
{
    if (level > ReportLevel)
        return;
    m_statusText = text;
    if (m_destroying || m_ownerGone || !OnStatus)
        return;
    try {
        OnStatus(this, text);
    } catch (...) {
        // A status display must not break the operation it describes.
    }
}

bool TSockConnection::AskHandler(const THandlerEvent &handler, bool &asked)
{
    if (asked || !handler)
        return false;
    asked = true;
    bool handled = false;
    handler(this, handled);
    return handled;
}

// ------------------------------------------------------------- connecting

void TSockConnection::ResolveHost()
{
    ReportStatus(8, QStringLiteral("Resolve Host"));
    const QString name = Proxy.isEmpty() ? Host : Proxy;
    m_addresses.clear();
    if (const auto numeric = TNetAddress::fromText(name)) {
        m_addresses = {*numeric};
        return;
    }
    {
        TimedSpan span(*this);
        m_eventArrived = false;
        try {
            m_lookup = std::make_unique<THostLookup>(this, name, [this](const QList<TNetAddress> &addresses) {
                m_eventArrived = true;
                m_addresses = addresses;
                m_succeeded = !addresses.isEmpty();
                if (!m_succeeded)
                    m_lastErrorNo = WsaHostNotFound;
            });
        } catch (const std::system_error &) {
            // No thread for the look-up: as if the name were unknown.
            m_eventArrived = true;
            m_succeeded = false;
            m_lastErrorNo = WsaHostNotFound;
        }
        while (!m_eventArrived && !m_timedOut && !m_canceled)
            WaitForEvent();
        m_lookup.reset();
    }
    if (m_timedOut)
        throw ESockError(sLookupTimedOut);
    if (m_canceled)
        throw ESockError(sLookupCanceled);
    if (!m_succeeded)
        throw ESockError(sLookupFailed);
    if (OnHostResolved)
        OnHostResolved(this);
}

// A host that does not resolve gets one chance of being corrected by
// OnInvalidHost before the connect is given up.
void TSockConnection::ResolveWithRetry()
{
    bool asked = false;
    for (;;) {
        try {
            ResolveHost();
            // The unspecified address names no host.
            m_addresses.removeIf([](const TNetAddress &a) { return a.isUnspecified(); });
        } catch (const ESockError &) {
            // A failed look-up only leaves the address list empty.
            if (m_timedOut || m_canceled) {
                m_canceled = false;
                throw;
            }
            m_addresses.clear();
        }
        if (!m_addresses.isEmpty())
            return;
        if (!AskHandler(OnInvalidHost, asked))
            throw ESockError(sNullRemoteAddress);
    }
}

// One time-out covers the whole connect. An address that refuses or cannot
// be reached within it hands over to the next one, on a fresh socket of that
// address's family; the last one's failure is the one reported.
void TSockConnection::Connect()
{
    ReportStatus(8, QStringLiteral("Connecting"));
    m_canceled = false;
    if (m_connected)
        throw ESockError(sAlreadyConnected);

    ResolveWithRetry();
    const quint16 port = quint16(Proxy.isEmpty() ? Port : ProxyPort);
    m_eventArrived = false;
    m_succeeded = true;
    {
        TimedSpan span(*this);
        for (qsizetype i = 0; i < m_addresses.size(); ++i) {
            const bool last = i + 1 == m_addresses.size();
            m_peer = m_addresses.at(i);
            m_peer.setPort(port);
            if (i > 0) {
                // The last attempt may still be under way on its socket.
                CloseSocket();
                UseSocket(NewSocket(m_peer.family(), true));
            } else {
                UseFamily(m_peer.family());
            }
            m_succeeded = true;
            if (::connect(m_socket, m_peer.sockAddr(), m_peer.length) != 0 && errno != EINPROGRESS) {
                if (last)
                    CheckSocketError(WsaEWouldBlock);
                m_lastErrorNo = socketErrorCode(errno);
                m_succeeded = false;
                continue;
            }
            // Even an immediate success is taken from the writable notification.
            m_connecting = true;
            m_writeNotifier->setEnabled(true);
            while (!m_connected && !m_timedOut && !m_canceled && m_succeeded)
                WaitForEvent();
            if (m_connected || m_timedOut || m_canceled)
                break;
        }
    }
    if (m_timedOut || m_canceled || !m_succeeded)
        ConnectFailed();
}

void TSockConnection::ConnectFailed()
{
    // Stop a connect still under way; the next attempt starts afresh.
    ReplaceSocket(true);
    if (OnConnectionFailed)
        OnConnectionFailed(this);
    if (m_timedOut)
        throw ESockError(sConnectTimedOut);
    if (m_canceled) {
        m_canceled = false;
        throw ESockError(sConnectCanceled);
    }
    RaiseSocketError(m_lastErrorNo);
}

void TSockConnection::Disconnect()
{
    ReportStatus(8, QStringLiteral("Disconnecting"));
    RequestCloseSocket();
}

void TSockConnection::RequestCloseSocket()
{
    ReportStatus(4, QStringLiteral("Request Close Socket"));
    if (m_socket < 0) {
        m_connected = false;
        return;
    }
    CloseSocket();
    if (m_destroying)
        return;
    // The fresh socket comes first, so a handler may connect again at once.
    UseSocket(NewSocket(m_family, false));
    if (OnDisconnect)
        OnDisconnect(this);
}

void TSockConnection::Cancel()
{
    ReportStatus(8, QStringLiteral("Canceling"));
    m_canceled = true;
}

void TSockConnection::Abort()
{
    ReportStatus(8, QStringLiteral("Abort"));
    Cancel();
}

void TSockConnection::CheckConnection()
{
    ReportStatus(8, QStringLiteral("Checking Connection"));
    bool asked = false;
    while (!m_connected)
        if (!AskHandler(OnConnectionRequired, asked))
            throw Exception(sNotConnected);
}

// -------------------------------------------------------------- listening

void TSockConnection::Listen(bool lookupMessage)
{
    ReportStatus(8, QStringLiteral("Listening"));
    const TNetAddress any = TNetAddress::any(m_family, quint16(Port));
    m_eventArrived = false;
    m_acceptEndsWait = lookupMessage;
    if (::bind(m_socket, any.sockAddr(), any.length) != 0 || ::listen(m_socket, 1) != 0)
        CheckSocketError(WsaEWouldBlock);
    m_listening = true;
    ArmRead();
}

int TSockConnection::Accept()
{
    ReportStatus(4, QStringLiteral("Accepting"));
    TNetAddress peer;
    int fd = -1;
    {
        // One time-out for the whole wait, however many strangers call.
        TimedSpan span(*this);
        while (fd < 0) {
            while (!m_eventArrived && !m_canceled && !m_timedOut)
                WaitForEvent();
            if (m_timedOut || m_canceled)
                break;
            peer.length = sizeof peer.storage;
            fd = ::accept4(m_socket, peer.sockAddr(), &peer.length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                CheckSocketError(WsaEWouldBlock);
                throw ESockError(sAcceptFailed);
            }
            if (m_acceptFrom && !peer.sameHost(*m_acceptFrom)) {
                // Not the expected peer: hang up unanswered and wait on.
                ::close(fd);
                fd = -1;
                m_eventArrived = false;
                ArmRead();
            }
        }
    }
    if (m_timedOut) {
        m_canceled = false;
        throw ESockError(sAcceptTimedOut);
    }
    if (m_canceled) {
        m_canceled = false;
        throw ESockError(sAcceptCanceled);
    }
    m_peer = peer;
    // The accepted connection takes the listening socket's place.
    CloseSocket();
    UseSocket(fd);
    m_connected = true;
    ArmRead();
    return fd;
}

QString TSockConnection::LocalAddressText() const
{
    sockaddr_in local{};
    socklen_t len = sizeof local;
    ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&local), &len);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return QString::fromLatin1(text).replace(u'.', u',');
}

QString TSockConnection::LocalPortText() const
{
    const int port = LocalAddress().port();
    return QStringLiteral(",%1,%2").arg(port / 256).arg(port % 256);
}

TNetAddress TSockConnection::LocalAddress() const
{
    TNetAddress local;
    local.length = sizeof local.storage;
    if (::getsockname(m_socket, local.sockAddr(), &local.length) != 0)
        return {};
    return local;
}
