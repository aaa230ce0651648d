/*
 * Starts the FTP test server script under the system Python, takes the port it prints as its first
 * output line, and records an error instead when it does not start or prints no number.
 */
#include "FtpServerProcess.h"

FtpServerProcess::FtpServerProcess(const QString &root, const QStringList &options)
{
    // pyftpdlib belongs to the system Python, whatever python3 PATH finds.
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    m_process.setArguments(QStringList{QStringLiteral(NIRVELLE_FTP_SERVER_SCRIPT), root, QStringLiteral("0"),
                                       QStringLiteral("--facts-dir"), QStringLiteral(NIRVELLE_RANKING_FACTS_DIR)}
                           + options);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted()) {
        m_error = m_process.errorString();
        return;
    }
    // Waits in 15-second steps until a full line is buffered; if nothing comes, readLine yields
    // empty and the port parse fails.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(15000)) {}
    bool ok = false;
    const auto port = m_process.readLine().trimmed().toUShort(&ok);
    if (ok)
        m_port = port;
    else
        m_error = QStringLiteral("tools/ftp_server.py printed no port");
}

FtpServerProcess::~FtpServerProcess()
{
    // Closing stdin stops the server; kill it if that is not enough.
    m_process.closeWriteChannel();
    // Gives the server 5 seconds to exit after stdin closes.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}
