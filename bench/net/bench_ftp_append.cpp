// One login, "TYPE A" and append of a 100-byte record on loopback against the
// pyftpdlib server, beside curl doing the same; prints the ratio of the
// medians. Goal: at most 1.2.

#include "FtpServerProcess.h"
#include "core/Sjis.h"
#include "net/FtpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Runs = 15;
const QString RemotePath = QStringLiteral("/home/master/public_html/ranking/50.log");

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double clientRun(quint16 port, const QString &local)
{
    QElapsedTimer clock;
    clock.start();
    TFtpClient client;
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = port;
    client.TimeOut = 10000;
    client.UserID = QStringLiteral("master");
    client.Password = QStringLiteral("Harbor61942");
    client.Connect();
    client.SetTransferType(1);
    client.AppendUpload(local, RemotePath);
    client.Disconnect();
    return clock.nsecsElapsed() / 1e6;
}

double curlRun(quint16 port, const QString &local)
{
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-sS"), QStringLiteral("-B"), QStringLiteral("-T"), local,
                QStringLiteral("--append"), QStringLiteral("--ftp-port"), QStringLiteral("127.0.0.1"),
                QStringLiteral("ftp://master:Harbor61942@127.0.0.1:%1%2").arg(port).arg(RemotePath)});
    if (!curl.waitForFinished() || curl.exitCode() != 0)
        qFatal("curl failed: %s", curl.readAllStandardError().constData());
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("home/master/public_html/ranking"));
    FtpServerProcess server(root.path());
    if (server.port() == 0)
        qFatal("FTP server: %s", qPrintable(server.error()));

    QByteArray record = sjis::encode(QStringLiteral("1200*01:23`45\t48\t12\tはな\t0\t0\t"));
    record += QByteArray(98 - record.size(), 'x') + "\r\n";
    const QString local = root.filePath(QStringLiteral("_temp.dat"));
    QFile file(local);
    if (!file.open(QIODevice::WriteOnly) || file.write(record) != 100)
        qFatal("cannot write %s", qPrintable(local));
    file.close();

    // Interleaved, after one warm-up each, so both see the same server state.
    clientRun(server.port(), local);
    curlRun(server.port(), local);
    QList<double> ours, theirs;
    for (int i = 0; i < Runs; ++i) {
        ours << clientRun(server.port(), local);
        theirs << curlRun(server.port(), local);
    }
    const double ratio = median(ours) / median(theirs);
    std::printf("bench_ftp_append: login + TYPE A + append of 100 bytes, median of %d runs\n", Runs);
    std::printf("  TFtpClient %.2f ms, curl %.2f ms, ratio %.2f (goal <= 1.2: %s)\n", median(ours),
                median(theirs), ratio, ratio <= 1.2 ? "met" : "MISSED");
    return 0;
}
