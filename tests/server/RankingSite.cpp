/*
 * Starts the local site script as a child process in a private temporary folder. It reads the
 * child's output until a ready line appears, then takes the FTP port, the ranking page address and
 * the HTTP port from that text. The destructor closes the child's stdin, which --stop-with-stdin
 * treats as the signal to stop.
 */
#include "RankingSite.h"

#include <QDir>
#include <QRegularExpression>

RankingSite::RankingSite(const QStringList &options)
{
    QDir(m_folder.path()).mkpath(QStringLiteral("logs"));
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    m_process.setArguments(QStringList{QStringLiteral(NIRVELLE_SOURCE_DIR "/server/run_local.py"),
                                       QStringLiteral(NIRVELLE_RANKING_CGI), QStringLiteral("--dir"), m_folder.path(),
                                       QStringLiteral("--stop-with-stdin")}
                           + options);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    QString said;
    // Each wait allows 30 s for more output. A child that exits or stays silent ends the loop,
    // leaving the ports at 0 and the address empty.
    while (!said.contains(QStringLiteral("ready\n")) && m_process.waitForReadyRead(30000))
        said += QString::fromUtf8(m_process.readAll());
    const auto ftp = QRegularExpression(QStringLiteral("Upload \\(FTP\\): 127\\.0\\.0\\.1:(\\d+)")).match(said);
    const auto page =
        QRegularExpression(QStringLiteral("Ranking page: (http://127\\.0\\.0\\.1:(\\d+)\\S+)")).match(said);
    // Both lines must match, otherwise none of the three values is set.
    if (ftp.hasMatch() && page.hasMatch()) {
        ftpPort = ftp.captured(1).toUShort();
        pageAddress = page.captured(1);
        httpPort = page.captured(2).toUShort();
    }
}

RankingSite::~RankingSite()
{
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished();
}
