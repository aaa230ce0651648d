// CPU time of the client while it waits 5 seconds for a server that never
// answers. Goal: at most 5% of one core.

#include "BenchSupport.h"
#include "ScriptedServer.h"
#include "net/FtpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include <sys/resource.h>

namespace {

double threadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScriptedServer silent([](ScriptSession &s) { s.waitForClose(); });

    TFtpClient client;
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = silent.port();
    client.TimeOut = 5000;

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = threadCpuMs();
    QString outcome;
    try {
        client.Connect(); // waits for a greeting that never comes
    } catch (const Exception &e) {
        outcome = e.message();
    }
    const double cpu = threadCpuMs() - cpuBefore;
    const double wall = double(clock.elapsed());
    std::printf("bench_ftp_wait_cpu: waiting for a silent server (%s)\n", qPrintable(outcome));
    bench::printGoal("  share of one core while waiting", {"CPU", cpu}, {"waited", wall}, 0.05);
    return 0;
}
