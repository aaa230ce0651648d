#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// tools/ftp_server.py (pyftpdlib) on a free loopback port, serving `root`
// with the account master / Harbor61942 unless `options` (further arguments
// of the script, such as --password) say otherwise. It stops with this object.
class FtpServerProcess
{
public:
    explicit FtpServerProcess(const QString &root, const QStringList &options = {});
    ~FtpServerProcess();
    FtpServerProcess(const FtpServerProcess &) = delete;
    FtpServerProcess &operator=(const FtpServerProcess &) = delete;

    // 0 when the server did not start; error() says why.
    quint16 port() const { return m_port; }
    const QString &error() const { return m_error; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
