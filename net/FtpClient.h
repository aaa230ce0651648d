#pragma once

#include "net/SockConn.h"

// The operation a success or failure event is about.
using TCmdType = quint8;
inline constexpr TCmdType CmdCwd = 0;
inline constexpr TCmdType CmdMkd = 1;
inline constexpr TCmdType CmdDele = 2;
inline constexpr TCmdType CmdRmd = 3;
inline constexpr TCmdType CmdAppe = 10;
inline constexpr TCmdType CmdOther = 14;
inline constexpr TCmdType CmdPwd = 15;

// How the real host is named to a firewall/proxy.
enum TFirewallType { FTUser, FtOpen, FtSite };

using TSuccessEvent = std::function<void(QObject *Sender, TCmdType Trans_Type)>;
// The caller sets Handled to false; a handler that sets it keeps the failure
// from being raised.
using TFailureEvent = std::function<void(QObject *Sender, bool &Handled, TCmdType Trans_Type)>;
using TUnsupportedEvent = std::function<void(QObject *Sender, TCmdType Trans_Type)>;

// A refusal by the FTP server; the message is the server's reply line as
// received, CR LF included.
class FTPException : public Exception
{
public:
    using Exception::Exception;
};

// FTP client on its control connection (the inherited socket). Each transfer
// opens its own data connection. Calls return when the exchange is over and
// keep the event loop running meanwhile.
class TFtpClient : public TSockConnection
{
    Q_OBJECT

public:
    explicit TFtpClient(QObject *Owner = nullptr);

    TNotifyEvent OnLogin; // the login finished; OnConnect stays the TCP connection's
    QString UserID;
    QString Password;
    TNotifyEvent OnTransactionStart;
    TNotifyEvent OnTransactionStop;
    THandlerEvent OnAuthenticationNeeded;
    TFailureEvent OnFailure;
    TSuccessEvent OnSuccess;
    TUnsupportedEvent OnUnSupportedFunction;
    bool ParseList = false; // kept with the other settings; no listing is parsed
    bool Passive = false;
    TFirewallType FirewallType = FTUser;
    QString FWUserID;
    QString FWPassword;
    bool FWAuthenticate = false;

    // Connects and logs in; does nothing when already connected, unless the
    // server has hung up meanwhile.
    void Connect() override;
    // Logs out with "QUIT" and closes the control connection.
    void Disconnect() override;
    // Sends a command and reads its whole reply; returns its first line.
    QString Transaction(const QString &command) override;
    // Cancels the transfer under way; the control connection goes on.
    void Abort() override;

    void ExecuteCommand(const QString &command);
    // 1 "TYPE A", 2 "TYPE I", 3 "TYPE L 8"; other codes do nothing.
    void SetTransferType(int code);
    // Appends a local file to a remote one (the local file's name when
    // remoteFile is empty); OnSuccess(CmdAppe) just before returning.
    void AppendUpload(const QString &localFile, const QString &remoteFile);

private:
    QString ReadReply();
    QString CompleteReply(const QString &firstLine);
    bool PeerHasHungUp();
    void Login();
    void LoginStep(const QString &command);
    [[noreturn]] void LoginFailed();
    void Refuse(TCmdType code, bool tellUnsupported);
    bool OpenDataConnection();
    bool OpenPassive(bool extended);
    bool Upload(const QString &localFile, const QString &remoteFile);
    bool Transfer(const QString &localFile);

    class TDataConnection;
    TDataConnection *DataConnection = nullptr;
    // Every line of the last reply, for the parts that may come on any line;
    // LastReply() stays its first line.
    QString m_replyText;
};
