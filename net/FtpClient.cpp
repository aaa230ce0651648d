#include "FtpClient.h"

#include "ReplyLine.h"
#include "SockConst.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

TCmdType commandCode(const QString &command)
{
    const QString verb = command.section(u' ', 0, 0) + u' ';
    if (verb == u"CWD ")
        return CmdCwd;
    if (verb == u"DELE ")
        return CmdDele;
    if (verb == u"MKD ")
        return CmdMkd;
    if (verb == u"RMD ")
        return CmdRmd;
    return command == u"PWD" ? CmdPwd : CmdOther;
}

// Longest reply text kept for parsing; the lines beyond are read and dropped.
constexpr qsizetype ReplyTextLimit = 65536;

} // namespace

// The data connection of one transfer: it takes the record from the server
// only, and closes gracefully so that the server sees the whole file.
class TFtpClient::TDataConnection : public TSockConnection
{
public:
    using TSockConnection::AcceptOnlyFrom;
    using TSockConnection::CloseGracefully;
    using TSockConnection::TSockConnection;
};

TFtpClient::TFtpClient(QObject *Owner) : TSockConnection(Owner)
{
    Port = 21;
}

// ---------------------------------------------------------------- replies

QString TFtpClient::Transaction(const QString &command)
{
    // One time-out covers the command and its whole reply.
    TimedSpan span(*this);
    return CompleteReply(TSockConnection::Transaction(command));
}

QString TFtpClient::ReadReply()
{
    TimedSpan span(*this);
    return CompleteReply(ReadReplyLine());
}

QString TFtpClient::CompleteReply(const QString &firstLine)
{
    // No reply at all means the server closed the connection: that is no
    // answer to build on, least of all a success.
    if (firstLine.isEmpty())
        throw ESockError(sNoReply);
    m_replyText = firstLine;
    for (QString line = firstLine; replyContinues(firstLine, line);) {
        line = ReadLn();
        ReportStatus(1, line);
        if (m_replyText.size() < ReplyTextLimit)
            m_replyText += line;
    }
    return firstLine;
}

// Reports a refused command through OnFailure, or raises it.
void TFtpClient::Refuse(TCmdType code, bool tellUnsupported)
{
    const int number = ReplyNumber();
    if (tellUnsupported && number >= 500 && number <= 502 && OnUnSupportedFunction)
        OnUnSupportedFunction(this, code);
    if (!OnFailure)
        throw FTPException(LastReply());
    bool handled = false;
    OnFailure(this, handled, code);
    if (!handled)
        throw FTPException(LastReply());
}

// ---------------------------------------------------------------- session

void TFtpClient::Connect()
{
    m_canceled = false;
    if (Connected()) {
        if (!PeerHasHungUp())
            return;
        // The server ended the idle session: log in afresh.
        TSockConnection::Disconnect();
    }
    ClearInput();
    TSockConnection::Connect();
    try {
        Login();
    } catch (const std::exception &error) {
        try {
            // A server that stopped answering, or a login given up by a
            // cancel, gets no "QUIT" to wait for.
            if (m_timedOut || dynamic_cast<const EAbortError *>(&error))
                TSockConnection::Disconnect();
            else
                Disconnect();
        } catch (...) {
            // The login failure is the one to report.
        }
        ReportStatus(1, QStringLiteral("Disconnected"));
        throw;
    }
}

// A server that ends an idle session says goodbye ("421 ...") and closes;
// the unread farewell keeps the close from being noticed. Nothing is due
// between commands, so whatever is pending is thrown away to look behind it.
bool TFtpClient::PeerHasHungUp()
{
    ClearInput();
    return PeerHasClosed();
}

void TFtpClient::LoginFailed()
{
    if (OnConnectionFailed)
        OnConnectionFailed(this);
    throw FTPException(LastReply());
}

void TFtpClient::LoginStep(const QString &command)
{
    Transaction(command);
    const int number = ReplyNumber();
    if (number > 400 && number < 600)
        LoginFailed();
}

void TFtpClient::Login()
{
    ReadReply();
    if (ReplyNumber() > 400)
        LoginFailed();

    if (FWAuthenticate) {
        LoginStep(QStringLiteral("USER ") + FWUserID);
        if (ReplyNumber() == 331) {
            ReportStatus(1, QStringLiteral("PASS "));
            LoginStep(QStringLiteral("PASS ") + FWPassword);
        }
    }

    if ((UserID.isEmpty() || Password.isEmpty()) && OnAuthenticationNeeded) {
        bool handled = false;
        OnAuthenticationNeeded(this, handled);
    }

    if (!Proxy.isEmpty()) {
        switch (FirewallType) {
        case FTUser: Transaction(QStringLiteral("USER %1@%2").arg(UserID, Host)); break;
        case FtOpen: Transaction(QStringLiteral("OPEN ") + Host); break;
        case FtSite: Transaction(QStringLiteral("SITE ") + Host); break;
        }
    }
    if (Proxy.isEmpty() || FirewallType != FTUser) {
        ReportStatus(1, QStringLiteral("USER ") + UserID);
        LoginStep(QStringLiteral("USER ") + UserID);
    }
    if (ReplyNumber() == 331) {
        // The password itself is never reported.
        ReportStatus(1, QStringLiteral("PASS "));
        LoginStep(QStringLiteral("PASS ") + Password);
    }
    if (OnLogin)
        OnLogin(this);
}

void TFtpClient::Disconnect()
{
    m_canceled = false;
    if (!Connected())
        return;
    ReportStatus(1, QStringLiteral("QUIT"));
    try {
        if (DataAvailable())
            Read(0);
        Transaction(QStringLiteral("QUIT"));
        const int number = ReplyNumber();
        if (number > 300 && number < 600)
            throw FTPException(LastReply());
    } catch (...) {
        TSockConnection::Disconnect();
        throw;
    }
    TSockConnection::Disconnect();
}

void TFtpClient::Abort()
{
    if (DataConnection)
        DataConnection->Cancel();
}

// --------------------------------------------------------------- commands

void TFtpClient::ExecuteCommand(const QString &command)
{
    const TCmdType code = commandCode(command);
    m_canceled = false;
    CheckConnection();
    ReportStatus(1, command);
    if (DataAvailable())
        Read(0);
    Transaction(command);
    const int number = ReplyNumber();
    if (number >= 400 && number <= 599) {
        Refuse(code, true);
        return;
    }
    if (OnSuccess)
        OnSuccess(this, code);
}

void TFtpClient::SetTransferType(int code)
{
    switch (code) {
    case 1: ExecuteCommand(QStringLiteral("TYPE A")); break;
    case 2: ExecuteCommand(QStringLiteral("TYPE I")); break;
    case 3: ExecuteCommand(QStringLiteral("TYPE L 8")); break;
    default: break;
    }
}

// ---------------------------------------------------------------- upload

// Sets up the data connection; false when the server refused it and an
// OnFailure handler took the refusal. Over IPv6 the commands of RFC 2428
// (EPSV, EPRT) take the place of PASV and PORT, which carry IPv4 only.
bool TFtpClient::OpenDataConnection()
{
    const bool extended = Family() == AF_INET6;
    if (Passive)
        return OpenPassive(extended);
    DataConnection->Port = 0;
    // The port is open to anyone; only the server may take the record.
    DataConnection->AcceptOnlyFrom(PeerAddress());
    DataConnection->UseFamily(Family());
    DataConnection->Listen(true);
    if (extended) {
        // RFC 2428, 2: "EPRT<space><d><net-prt><d><net-addr><d><tcp-port><d>",
        // net-prt 2 for IPv6, the address in its text form.
        Transaction(
            QStringLiteral("EPRT |2|%1|%2|").arg(LocalAddress().text()).arg(DataConnection->LocalAddress().port()));
    } else {
        Transaction(QStringLiteral("PORT ") + LocalAddressText() + DataConnection->LocalPortText());
    }
    const int number = ReplyNumber();
    if (number > 300 && number < 600) {
        Refuse(CmdAppe, false);
        return false;
    }
    return true;
}

// Any reply but the one that names the port (227 to PASV, 229 to EPSV), or
// one whose port cannot be read, is a refusal: the server's own reply is
// what the player gets to see.
bool TFtpClient::OpenPassive(bool extended)
{
    Transaction(extended ? QStringLiteral("EPSV") : QStringLiteral("PASV"));
    const std::optional<quint16> port = ReplyNumber() != (extended ? 229 : 227) ? std::nullopt
        : extended                                                              ? extendedPassivePort(m_replyText)
                                                                                : passivePort(m_replyText);
    if (!port) {
        Refuse(CmdAppe, false);
        return false;
    }
    DataConnection->Port = *port;
    // PASV: the port goes with our own Host, whatever address the server
    // names. EPSV names none (RFC 2428, 3): the address is the control
    // connection's.
    DataConnection->Host = extended ? PeerAddress().text() : Host;
    DataConnection->Connect();
    return true;
}

// Sends the file over the data connection and judges the completion reply;
// false when a refusal was handled by OnFailure.
bool TFtpClient::Transfer(const QString &localFile)
{
    // A reply that came too late, or a cancel, leaves the file unsent.
    RaiseIfInterrupted(sSendAborted);
    if (!Passive)
        DataConnection->Accept();
    if (OnTransactionStart)
        OnTransactionStart(this);
    DataConnection->SendFile(localFile);
    if (OnTransactionStop)
        OnTransactionStop(this);
    // A graceful close ends the file for the server.
    DataConnection->CloseGracefully();
    RaiseIfInterrupted(sReadLnAborted);
    // Only a completion (2xx) is success. A preliminary reply (1xx) says the
    // completion is still to come: it is read on, within the same time-out.
    {
        TimedSpan span(*this);
        do
            ReadReply();
        while (replyClass(LastReply()) == 1);
    }
    if (replyClass(LastReply()) != 2) {
        Refuse(CmdAppe, false);
        return false;
    }
    return true;
}

void TFtpClient::AppendUpload(const QString &localFile, const QString &remoteFile)
{
    m_canceled = false;
    CheckConnection();
    if (DataAvailable())
        Read(0);
    DataConnection = new TDataConnection(this);
    bool success = false;
    {
        const auto release = qScopeGuard([this] {
            delete DataConnection;
            DataConnection = nullptr;
        });
        success = Upload(localFile, remoteFile);
    }
    if (success && OnSuccess)
        OnSuccess(this, CmdAppe);
}

// The upload over DataConnection; false when a refusal was handled.
bool TFtpClient::Upload(const QString &localFile, const QString &remoteFile)
{
    DataConnection->TimeOut = TimeOut;
    {
        QFile file(localFile);
        OpenLocalFile(file);
        if (OnPacketSent)
            DataConnection->OnPacketSent = OnPacketSent;
        m_bytesTotal = file.size();
    }
    if (!OpenDataConnection())
        return false;

    if (!remoteFile.isEmpty()) {
        ReportStatus(1, QStringLiteral("APPE ") + remoteFile);
        Transaction(QStringLiteral("APPE ") + remoteFile);
    } else {
        ReportStatus(1, QStringLiteral("APPE ") + localFile);
        Transaction(QStringLiteral("APPE ") + QFileInfo(localFile).fileName());
    }
    const int number = ReplyNumber();
    if (number > 300 && number < 600) {
        Refuse(CmdAppe, true);
        return false;
    }
    return Transfer(localFile);
}
