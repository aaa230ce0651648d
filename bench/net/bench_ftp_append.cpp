// One login, "TYPE A" and passive append of a 100-byte record on loopback
// against the pyftpdlib server, beside libcurl doing the same in the same
// process: the same commands (the server's log is checked), the same file
// read for each run, warm server and warm file cache. Prints the ratio of the
// medians. Goal: at most 1.2; moonshot: at most 1.0.
//
// libcurl always asks "PWD" after the login (no option leaves it out), so our
// client sends one too in the timed runs: each side then sends the same
// commands, each in its own order (libcurl's "TYPE A" comes after "PASV").

#include "BenchSupport.h"
#include "FtpServerProcess.h"
#include "core/RankingFacts.h"
#include "core/Sjis.h"
#include "net/FtpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 31;
const QString RemotePath = QLatin1String(ranking::RemoteFolder) + QStringLiteral("/50.log");

double clientRun(quint16 port, const QString &local, bool askPwd)
{
    QElapsedTimer clock;
    clock.start();
    TFtpClient client;
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = port;
    client.TimeOut = 10000;
    client.Passive = true;
    client.UserID = QString::fromLatin1(ranking::LoginUser);
    client.Password = QString::fromLatin1(ranking::LoginPassword);
    client.Connect();
    if (askPwd)
        client.ExecuteCommand(QStringLiteral("PWD"));
    client.SetTransferType(1);
    client.AppendUpload(local, RemotePath);
    client.Disconnect();
    return bench::msSince(clock);
}

// libcurl as our client works: no CWD (the path from the root, "%2F"), PASV
// rather than EPSV, "TYPE A", append, and QUIT when the handle goes.
double curlRun(quint16 port, const QString &local)
{
    QElapsedTimer clock;
    clock.start();
    std::FILE *file = std::fopen(QFile::encodeName(local).constData(), "rb");
    if (!file)
        qFatal("cannot open %s", qPrintable(local));
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::rewind(file);
    CURL *curl = curl_easy_init();
    // Built without arg(): "%2F" is part of the address.
    const QByteArray url = "ftp://127.0.0.1:" + QByteArray::number(port) + "/%2F" + RemotePath.mid(1).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, ranking::LoginUser);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, ranking::LoginPassword);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_APPEND, 1L);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 1L);
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    std::fclose(file);
    if (result != CURLE_OK)
        qFatal("libcurl failed: %s", curl_easy_strerror(result));
    return bench::msSince(clock);
}

// The commands the server received since the last call.
QStringList newCommands(const QString &logPath, qint64 &seen)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    log.seek(seen);
    const QByteArray text = log.readAll();
    seen += text.size();
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("bench_ftp_append: login + TYPE A + passive append of 100 bytes on loopback, in process\n");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QTemporaryDir root;
    QDir(root.path()).mkpath(QLatin1String(ranking::RemoteFolder).mid(1));
    const QString logPath = root.filePath(QStringLiteral("commands.log"));
    FtpServerProcess server(root.path(), {QStringLiteral("--command-log"), logPath});
    if (server.port() == 0)
        qFatal("FTP server: %s", qPrintable(server.error()));

    QByteArray record = sjis::encode(QStringLiteral("1200*01:23`45\t48\t12\tはな\t0\t0\t"));
    record += QByteArray(98 - record.size(), 'x') + "\r\n";
    const QString local = root.filePath(QStringLiteral("_temp.dat"));
    QFile file(local);
    if (!file.open(QIODevice::WriteOnly) || file.write(record) != 100)
        qFatal("cannot write %s", qPrintable(local));
    file.close();

    // One warm-up each; the server's log shows what each side sent.
    qint64 seen = 0;
    clientRun(server.port(), local, false);
    const QStringList gameCommands = newCommands(logPath, seen);
    clientRun(server.port(), local, true);
    QStringList ourCommands = newCommands(logPath, seen);
    curlRun(server.port(), local);
    QStringList curlCommands = newCommands(logPath, seen);
    std::printf("  the game sends: %s\n  timed, ours:    %s\n  timed, libcurl: %s\n",
                qPrintable(gameCommands.join(QStringLiteral(", "))), qPrintable(ourCommands.join(QStringLiteral(", "))),
                qPrintable(curlCommands.join(QStringLiteral(", "))));
    ourCommands.sort();
    curlCommands.sort();
    const bool sameCommands = ourCommands == curlCommands;

    // Interleaved, so both see the same server state and the same noise.
    std::vector<double> ours, theirs;
    for (int i = 0; i < Runs; ++i) {
        ours.push_back(clientRun(server.port(), local, true));
        theirs.push_back(curlRun(server.port(), local));
    }
    const double ourMedian = bench::median(ours);
    const double curlMedian = bench::median(theirs);
    std::printf("  median of %d interleaved runs, warm server and file cache\n", Runs);
    if (!sameCommands)
        std::printf("  NOT COMPARABLE: the two sides sent different commands\n");
    bench::printGoal("  append of 100 bytes", {"TFtpClient", ourMedian}, {"libcurl", curlMedian}, 1.2);
    bench::printGoal("  append of 100 bytes, moonshot", {"TFtpClient", ourMedian}, {"libcurl", curlMedian}, 1.0);
    curl_global_cleanup();
    return sameCommands ? 0 : 1;
}
