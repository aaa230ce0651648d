#pragma once

#include "core/Errors.h"
#include "net/HostResolver.h"
#include "net/ThreadTimer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QSocketNotifier;

// Event types of the socket components. Sender is the component.
using TOnHostResolved = std::function<void(QObject *Sender)>;
using TOnStatus = std::function<void(QObject *Sender, const QString &Status)>;
using TOnErrorEvent = std::function<void(QObject *Sender, quint16 Errno, const QString &Errmsg)>;
// The caller sets Handled to false before the call.
using THandlerEvent = std::function<void(QObject *Sender, bool &Handled)>;

// A failed socket operation.
class ESockError : public Exception
{
public:
    using Exception::Exception;
};

// An operation ended by Cancel/Abort or by its time-out.
class EAbortError : public ESockError
{
public:
    using ESockError::ESockError;
};

// One TCP connection (IPv4 or IPv6) on a non-blocking socket, served by the
// event loop of its thread. Every wait keeps processing events, so the window that owns
// the component stays responsive. Failures are raised as ESockError (or
// EAbortError for a cancel or time-out).
class TSockConnection : public QObject
{
    Q_OBJECT

public:
    explicit TSockConnection(QObject *Owner = nullptr);
    ~TSockConnection() override;

    // Published properties.
    QString Host;
    int Port = 0;
    int TimeOut = 0; // milliseconds for each timed wait; 0 = none
    int ReportLevel = 0; // reports of this level or lower reach OnStatus
    QString Proxy; // when not empty, connect here instead of Host
    int ProxyPort = 0;

    TNotifyEvent OnDisconnect;
    TNotifyEvent OnConnect;
    THandlerEvent OnInvalidHost;
    TOnHostResolved OnHostResolved;
    TOnStatus OnStatus;
    TNotifyEvent OnConnectionFailed;
    TNotifyEvent OnPacketSent;
    TOnErrorEvent OnError;
    THandlerEvent OnConnectionRequired;

    // Waits at most TimeOut ms for the connection announced by Listen; the
    // accepted connection takes the listening socket's place. Returns its
    // descriptor. A connection from another address than the expected one
    // (set by the FTP client) is closed and the wait goes on.
    virtual int Accept();
    // Looks the host up (Proxy when set) and connects within TimeOut ms,
    // trying its addresses in the resolver's order until one answers.
    virtual void Connect();
    virtual void Disconnect();
    virtual QString Transaction(const QString &command);
    virtual void Abort();
    void Cancel();

    // Sends `length` bytes; 0 means up to the first NUL (at most 65,535).
    void SendBuffer(const char *data, int length);
    void Write(const QString &text);
    void Writeln(const QString &text);
    // `count` bytes, or with 0 whatever is pending now.
    QByteArray Read(int count);
    // One line with its LF; the rest of the input stays in the socket. Empty
    // when the peer closes before the LF.
    QString ReadLn();
    void SendFile(const QString &fileName);
    // Binds Port (0 = any) in the socket's family and waits for one
    // connection; with `lookupMessage` the accept ends the Accept wait.
    void Listen(bool lookupMessage);
    bool DataAvailable();
    void RequestCloseSocket();

    // "h1,h2,h3,h4" and ",p1,p2" of the local end, as a PORT command wants.
    QString LocalAddressText() const;
    QString LocalPortText() const;
    // The local end and its family (AF_INET or AF_INET6).
    TNetAddress LocalAddress() const;
    int Family() const { return m_family; }
    // Gives the idle socket this family: a fresh socket when it differs.
    void UseFamily(int family);

    // Turns the last failed socket call into an ESockError (after OnError)
    // unless its code is `ignoredCode` or not a socket error code.
    QString CheckSocketError(int ignoredCode);
    void LookUpErrorMessage(int code, QString &text);
    void ReportStatus(int level, const QString &text);

    bool Connected() const { return m_connected; }
    int ReplyNumber() const { return m_replyNumber; }
    const QString &LastReply() const { return m_lastReply; }
    const QString &StatusText() const { return m_statusText; }
    int LastErrorNo() const { return m_lastErrorNo; }
    const QStringList &SocketInfo() const { return m_socketInfo; }
    qint32 BytesSent() const { return m_bytesSent; }
    qint64 BytesTotal() const { return m_bytesTotal; }

protected:
    // Keeps the time-out timer running across nested waits: the outermost
    // span starts it, so one TimeOut bounds the whole exchange.
    class TimedSpan
    {
    public:
        explicit TimedSpan(TSockConnection &owner);
        ~TimedSpan();
        TimedSpan(const TimedSpan &) = delete;
        TimedSpan &operator=(const TimedSpan &) = delete;

    private:
        TSockConnection &m_owner;
    };

    void CheckConnection();
    void ClearInput();
    // Reads one line as the reply: sets LastReply and ReplyNumber.
    QString ReadReplyLine();
    // Calls a Handled event once; true when it asks for another try.
    bool AskHandler(const THandlerEvent &handler, bool &asked);
    static void OpenLocalFile(QFile &file);
    bool Interrupted() const { return m_canceled || m_timedOut; }
    // Ends a wait that was cancelled or timed out with EAbortError(text).
    void RaiseIfInterrupted(const char *text);

    // The peer's address once connected or accepted.
    const TNetAddress &PeerAddress() const { return m_peer; }
    // When set, Accept takes connections from this address only.
    void AcceptOnlyFrom(const TNetAddress &address) { m_acceptFrom = address; }
    // Closes so that the peer receives all that was sent, then its end.
    void CloseGracefully();
    // True when the peer has closed or the connection broke; never waits.
    bool PeerHasClosed();

    bool m_canceled = false;
    bool m_timedOut = false;
    qint64 m_bytesTotal = 0;

private:
    // Longest line ReadLn takes, terminator included; also the file chunk size.
    static constexpr qsizetype LineLimit = 65536;

    void InitializeSockets();
    void SetLinger(bool on);
    int NewSocket(int family, bool lingerReset);
    void UseSocket(int fd);
    void ReplaceSocket(bool lingerReset);
    void ResolveHost();
    void ResolveWithRetry();
    [[noreturn]] void ConnectFailed();
    void CloseSocket();
    void TimerOn();
    void TimerOff();
    void TimerTriggered(QObject *Sender);
    [[noreturn]] void RaiseSocketError(int code);
    void SendAll(const char *data, qsizetype length, bool countPackets);
    void WaitForEvent();
    void WaitForInput();
    void WaitForOutput();
    void ArmRead();
    void OnReadable();
    void OnWritable();

    QByteArray m_lineBuffer;
    QStringList m_socketInfo;
    qint32 m_bytesSent = 0;
    bool m_destroying = false;
    bool m_ownerGone = false; // the owner's teardown has begun: no more events
    int m_lastErrorNo = 0;
    QString m_statusText;
    TThreadTimer *m_timer = nullptr;
    int m_timerDepth = 0;
    bool m_succeeded = true;
    bool m_eventArrived = false;
    QList<TNetAddress> m_addresses; // of the host being connected to
    TNetAddress m_peer;
    std::unique_ptr<THostLookup> m_lookup;
    QString m_lastReply;
    int m_replyNumber = 0;
    int m_socket = -1;
    int m_family = AF_INET;
    bool m_lingerReset = false; // of m_socket
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_listening = false;
    bool m_acceptEndsWait = false;
    std::optional<TNetAddress> m_acceptFrom;
};
