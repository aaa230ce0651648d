#include "SockConn.h"

#include "SockConst.h"
#include "core/Sjis.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Longest line ReadLn takes, terminator included; also the file chunk size.
constexpr qsizetype LineLimit = 65536;

// Live socket components; the first one describes the socket library.
int winsockUsers = 0;

// Platform error numbers as the socket error codes of the message table.
struct ErrnoCode
{
    int err;
    int code;
};
constexpr ErrnoCode errnoCodes[] = {
    {EINTR, 10004},         {EBADF, 10009},           {EACCES, 10013},        {EFAULT, 10014},
    {EINVAL, 10022},        {EMFILE, 10024},          {ENFILE, 10024},        {EWOULDBLOCK, 10035},
    {EAGAIN, 10035},        {EINPROGRESS, 10036},     {EALREADY, 10037},      {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},  {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},  {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},  {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},   {ENETRESET, 10052},       {ECONNABORTED, 10053},  {ECONNRESET, 10054},
    {EPIPE, 10054},         {ENOBUFS, 10055},         {ENOMEM, 10055},        {EISCONN, 10056},
    {ENOTCONN, 10057},      {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},  {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},  {ELOOP, 10062},           {ENAMETOOLONG, 10063},  {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},  {ENOTEMPTY, 10066},       {EUSERS, 10068},        {EDQUOT, 10069},
    {ESTALE, 10070},        {EREMOTE, 10071},
};

// Errors without a socket code get one above 20000, so they are still
// reported (as "Unknown Error No. ...") rather than ignored.
int socketErrorCode(int err)
{
    if (err == 0)
        return 0;
    for (const ErrnoCode &entry : errnoCodes)
        if (entry.err == err)
            return entry.code;
    return 20000 + err;
}

QStringList socketLibraryInfo()
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const auto maxSockets = std::min<rlim_t>(files.rlim_cur, 65535);
    return {
        QStringLiteral("Version= 1.1"),
        QStringLiteral("High Version= 1.1"),
        QStringLiteral("Description= POSIX sockets on %1 %2")
            .arg(QSysInfo::kernelType(), QSysInfo::kernelVersion()),
        QStringLiteral("System= Running"),
        QStringLiteral("Max Sockets= %1").arg(maxSockets),
        QStringLiteral("Max Udp pack size= 65507"),
    };
}

// The leading decimal digits among the first ten characters of a reply.
int parseReplyNumber(const QString &line)
{
    qint64 value = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(line.size(), 10); ++i) {
        const char16_t c = line.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
    }
    if (value > 32767)
        throw Exception(sRangeCheck);
    return int(value);
}

} // namespace

// ---------------------------------------------------------------- TThreadTimer

TThreadTimer::TThreadTimer(QObject *Owner)
    : QObject(Owner)
{
}

TThreadTimer::~TThreadTimer()
{
    m_enabled = false;
    Update();
}

void TThreadTimer::setEnabled(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    Update();
}

void TThreadTimer::setInterval(quint32 value)
{
    if (value == m_interval)
        return;
    m_interval = value;
    Update();
}

void TThreadTimer::setOnTimer(TNotifyEvent value)
{
    m_onTimer = std::move(value);
    Update();
}

void TThreadTimer::Update()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    if (m_interval == 0 || !m_enabled || !m_onTimer)
        return;
    if (m_interval <= quint32(INT_MAX))
        m_timerId = startTimer(int(m_interval), Qt::PreciseTimer);
    if (m_timerId == 0)
        throw Exception(sNoTimer);
}

void TThreadTimer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    // A copy, so the handler may replace OnTimer while it runs.
    const TNotifyEvent handler = m_onTimer;
    try {
        handler(this);
    } catch (const std::exception &error) {
        reportError(error);
    }
}

// ------------------------------------------------------------- TSockConnection

TSockConnection::TimedSpan::TimedSpan(TSockConnection &owner)
    : m_owner(owner)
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

TSockConnection::TSockConnection(QObject *Owner)
    : QObject(Owner)
    , m_lineBuffer(LineLimit + 4, '\0')
{
    ReportStatus(8, QStringLiteral("Create"));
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
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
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
            UseSocket(NewSocket(true));
        } catch (...) {
            --winsockUsers;
            throw;
        }
    } catch (const std::exception &) {
        throw ESockError(sInitFailed);
    }
}

// A non-blocking IPv4 stream socket; with `lingerReset` closing it resets
// the connection instead of waiting for unsent data.
int TSockConnection::NewSocket(bool lingerReset)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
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
    UseSocket(NewSocket(lingerReset));
}

void TSockConnection::SetLinger(bool on)
{
    const linger value{on ? 1 : 0, 0};
    if (::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &value, sizeof value) != 0)
        CheckSocketError(WsaEWouldBlock);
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
    if (OnError)
        OnError(this, quint16(code), text);
    throw ESockError(text);
}

void TSockConnection::LookUpErrorMessage(int code, QString &text)
{
    ReportStatus(8, QStringLiteral("Looking Up Error Message") + text);
    text.clear();
    if (code == 0)
        return;
    const auto entry = std::find_if(std::begin(SockErrorTable), std::end(SockErrorTable),
                                    [code](const SockErrorEntry &e) { return e.Code == code; });
    if (entry != std::end(SockErrorTable))
        text = QString::number(code) + u':' + QLatin1String(entry->Message);
    else
        text = QLatin1String(sUnknownErrorNo) + QString::number(code);
}

void TSockConnection::ReportStatus(int level, const QString &text)
{
    if (level > ReportLevel)
        return;
    m_statusText = text;
    if (m_destroying || !OnStatus)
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
    in_addr address{};
    if (::inet_aton(name.toUtf8().constData(), &address) != 0) {
        m_socketAddress.sin_addr = address;
        return;
    }
    m_socketAddress.sin_addr.s_addr = 0;
    {
        TimedSpan span(*this);
        m_eventArrived = false;
        m_lookupId = QHostInfo::lookupHost(name, this, &TSockConnection::HostLookedUp);
        while (!m_eventArrived && !m_timedOut && !m_canceled)
            WaitForEvent();
        if (m_lookupId >= 0) {
            QHostInfo::abortHostLookup(m_lookupId);
            m_lookupId = -1;
        }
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

void TSockConnection::HostLookedUp(const QHostInfo &info)
{
    if (info.lookupId() != m_lookupId)
        return;
    m_lookupId = -1;
    m_eventArrived = true;
    const auto addresses = info.addresses();
    const auto ipv4 = std::find_if(addresses.begin(), addresses.end(), [](const QHostAddress &a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    });
    m_succeeded = ipv4 != addresses.end();
    if (m_succeeded)
        m_socketAddress.sin_addr.s_addr = htonl(ipv4->toIPv4Address());
    else
        m_lastErrorNo = WsaHostNotFound;
}

void TSockConnection::Connect()
{
    ReportStatus(8, QStringLiteral("Connecting"));
    m_canceled = false;
    if (m_connected)
        throw ESockError(sAlreadyConnected);

    bool asked = false;
    for (;;) {
        try {
            ResolveHost();
        } catch (const ESockError &) {
            // A failed look-up only leaves the address empty.
            if (m_timedOut || m_canceled) {
                m_canceled = false;
                throw;
            }
            m_socketAddress.sin_addr.s_addr = 0;
        }
        if (m_socketAddress.sin_addr.s_addr != 0)
            break;
        if (!AskHandler(OnInvalidHost, asked))
            throw ESockError(sNullRemoteAddress);
    }

    m_socketAddress.sin_family = AF_INET;
    m_socketAddress.sin_port = htons(quint16(Proxy.isEmpty() ? Port : ProxyPort));
    m_eventArrived = false;
    m_succeeded = true;
    {
        TimedSpan span(*this);
        if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&m_socketAddress),
                      sizeof m_socketAddress)
                != 0
            && errno != EINPROGRESS)
            CheckSocketError(WsaEWouldBlock);
        // Even an immediate success is taken from the writable notification.
        m_connecting = true;
        m_writeNotifier->setEnabled(true);
        while (!m_connected && !m_timedOut && !m_canceled && m_succeeded)
            WaitForEvent();
    }
    if (!m_timedOut && !m_canceled && m_succeeded)
        return;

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
    UseSocket(NewSocket(false));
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

// ---------------------------------------------------------------- sending

void TSockConnection::SendAll(const char *data, qsizetype length, bool countPackets)
{
    TimedSpan span(*this);
    qsizetype sent = 0;
    while (sent < length && !Interrupted()) {
        const ssize_t n = ::send(m_socket, data + sent, size_t(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            if (countPackets) {
                m_bytesSent += qint32(n);
                if (OnPacketSent)
                    OnPacketSent(this);
            }
        } else if (n == 0) {
            break;
        } else {
            CheckSocketError(WsaEWouldBlock);
            WaitForOutput();
        }
    }
    RaiseIfInterrupted(sSendAborted);
}

void TSockConnection::SendBuffer(const char *data, int length)
{
    ReportStatus(4, QStringLiteral("Sending Buffer"));
    qsizetype size = length;
    if (length == 0)
        size = qstrnlen(data, LineLimit);
    if (size < 0 || (length == 0 && size >= LineLimit))
        throw Exception(sRangeCheck);
    SendAll(data, size, false);
}

void TSockConnection::Write(const QString &text)
{
    ReportStatus(8, QStringLiteral("Write"));
    // Sent as a NUL-terminated text: a NUL inside it ends it.
    const QByteArray bytes = sjis::encode(text);
    SendBuffer(bytes.constData(), 0);
}

void TSockConnection::Writeln(const QString &text)
{
    ReportStatus(8, QStringLiteral("Writeln"));
    Write(text + QStringLiteral("\r\n"));
}

void TSockConnection::OpenLocalFile(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

void TSockConnection::SendFile(const QString &fileName)
{
    ReportStatus(8, QStringLiteral("SendFile"));
    QFile file(fileName);
    OpenLocalFile(file);
    char *buffer = m_lineBuffer.data();
    while (!m_canceled && !file.atEnd()) {
        const qint64 n = file.read(buffer, LineLimit);
        if (n < 0)
            throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2")
                                  .arg(QDir::toNativeSeparators(fileName), file.errorString()));
        if (n == 0)
            break;
        SendAll(buffer, n, true);
        QCoreApplication::processEvents();
    }
    if (m_canceled) {
        m_canceled = false;
        throw EAbortError(sSendAborted);
    }
}

// ---------------------------------------------------------------- reading

QString TSockConnection::ReadLn()
{
    ReportStatus(8, QStringLiteral("ReadLn"));
    TimedSpan span(*this);
    char *buffer = m_lineBuffer.data();
    QByteArray line;
    for (;;) {
        const qsizetype room = LineLimit - line.size();
        if (room == 0)
            throw Exception(sLineTooLong);
        const ssize_t n = ::recv(m_socket, buffer, size_t(room), MSG_PEEK);
        if (n == 0) {
            // The peer closed: a line it did not finish is no line.
            line.clear();
            break;
        }
        if (n < 0) {
            if (errno == ENOTCONN) {
                m_lastErrorNo = WsaENotConn;
                line.clear();
                break;
            }
            CheckSocketError(WsaEWouldBlock);
            WaitForInput();
        } else {
            // Take the bytes up to the LF only; the rest stays in the socket.
            const auto *lf = static_cast<const char *>(std::memchr(buffer, '\n', size_t(n)));
            const qsizetype wanted = lf ? lf - buffer + 1 : n;
            const ssize_t got = ::recv(m_socket, buffer, size_t(wanted), 0);
            if (got > 0)
                line.append(buffer, got);
            ArmRead();
            if (lf && got == wanted)
                break;
            QCoreApplication::processEvents();
        }
        RaiseIfInterrupted(sReadLnAborted);
    }
    return sjis::decode(line);
}

QByteArray TSockConnection::Read(int count)
{
    ReportStatus(8, QStringLiteral("Read( %1 )").arg(count));
    if (count < 0 || count > LineLimit)
        throw Exception(sRangeCheck);
    char *buffer = m_lineBuffer.data();
    if (count == 0) {
        const ssize_t pending = ::recv(m_socket, buffer, LineLimit, MSG_PEEK);
        if (pending < 0) {
            CheckSocketError(WsaEWouldBlock);
            return {};
        }
        count = int(pending);
    }
    TimedSpan span(*this);
    QByteArray data;
    while (data.size() < count) {
        const ssize_t n = ::recv(m_socket, buffer, size_t(count - data.size()), 0);
        if (n == 0)
            break; // the peer closed
        if (n > 0) {
            data.append(buffer, n);
            ArmRead();
            continue;
        }
        CheckSocketError(WsaEWouldBlock);
        WaitForInput();
        RaiseIfInterrupted(sSendAborted);
    }
    return data;
}

QString TSockConnection::ReadReplyLine()
{
    const QString line = ReadLn();
    m_lastReply = line;
    m_replyNumber = 0;
    if (!line.isEmpty()) {
        ReportStatus(1, line);
        m_replyNumber = parseReplyNumber(line);
    }
    return line;
}

QString TSockConnection::Transaction(const QString &command)
{
    ReportStatus(8, QStringLiteral("Transaction"));
    m_replyNumber = 0;
    Writeln(command);
    return ReadReplyLine();
}

bool TSockConnection::DataAvailable()
{
    ReportStatus(8, QStringLiteral("Data Available"));
    char byte;
    return ::recv(m_socket, &byte, 1, MSG_PEEK) >= 1;
}

void TSockConnection::ClearInput()
{
    ReportStatus(8, QStringLiteral("Clearing Input"));
    if (::recv(m_socket, m_lineBuffer.data(), LineLimit, 0) > 0)
        ArmRead();
}

// -------------------------------------------------------------- listening

void TSockConnection::Listen(bool lookupMessage)
{
    ReportStatus(8, QStringLiteral("Listening"));
    m_socketAddress = sockaddr_in{};
    m_socketAddress.sin_family = AF_INET;
    m_socketAddress.sin_port = htons(quint16(Port));
    m_socketAddress.sin_addr.s_addr = htonl(INADDR_ANY);
    m_eventArrived = false;
    m_acceptEndsWait = lookupMessage;
    if (::bind(m_socket, reinterpret_cast<const sockaddr *>(&m_socketAddress), sizeof m_socketAddress) != 0
        || ::listen(m_socket, 1) != 0)
        CheckSocketError(WsaEWouldBlock);
    m_listening = true;
    ArmRead();
}

int TSockConnection::Accept()
{
    ReportStatus(4, QStringLiteral("Accepting"));
    sockaddr_in peer{};
    int fd = -1;
    {
        // One time-out for the whole wait, however many strangers call.
        TimedSpan span(*this);
        while (fd < 0) {
            while (!m_eventArrived && !m_canceled && !m_timedOut)
                WaitForEvent();
            if (m_timedOut || m_canceled)
                break;
            socklen_t len = sizeof peer;
            fd = ::accept4(m_socket, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                CheckSocketError(WsaEWouldBlock);
                throw ESockError(sAcceptFailed);
            }
            if (m_acceptFrom != 0 && peer.sin_addr.s_addr != m_acceptFrom) {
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
    m_socketAddress = peer;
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
    sockaddr_in local{};
    socklen_t len = sizeof local;
    ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&local), &len);
    const int port = ntohs(local.sin_port);
    return QStringLiteral(",%1,%2").arg(port / 256).arg(port % 256);
}
