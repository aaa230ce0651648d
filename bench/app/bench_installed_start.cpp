// Start-up of the installed program against the same program started from
// its build tree. The build is installed into a temporary prefix
// (cmake --install: the same binary, the same demo catalogue under
// share/nirvelle); then each start is a fresh process running
// "--smoke-test", which ends when the main window is first shown (after
// saving the settings: beside the program in the build tree, in the user's
// data folder when installed). Runs are interleaved, caches warm.
// Goal: installed / build tree at most 1.10.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double startMs(const QString &program, const QProcessEnvironment &env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(program, {QStringLiteral("--smoke-test")});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_installed_start: %s failed\n", qPrintable(program));
        std::exit(1);
    }
    return bench::msSince(clock);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir prefix, home;
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    install.start(
        QStringLiteral("cmake"),
        {QStringLiteral("--install"), QStringLiteral(NIRVELLE_BUILD_DIR), QStringLiteral("--prefix"), prefix.path()});
    if (!install.waitForFinished(300000) || install.exitCode() != 0) {
        std::fprintf(stderr, "bench_installed_start: cmake --install failed\n");
        return 1;
    }
    const QString buildTree = QStringLiteral(NIRVELLE_BUILD_BINARY);
    const QString installed = prefix.path() + QStringLiteral("/bin/nirvelle");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_DATA_HOME"));

    startMs(buildTree, env); // warm the caches; the installed copy makes its data folder
    startMs(installed, env);
    const int runs = 31;
    std::vector<double> buildMs, installedMs;
    for (int run = 0; run < runs; ++run) {
        buildMs.push_back(startMs(buildTree, env));
        installedMs.push_back(startMs(installed, env));
    }
    std::printf("start to first window, build tree:  %8.2f ms (median of %d; fastest %.2f)\n", bench::median(buildMs),
                runs, *std::min_element(buildMs.begin(), buildMs.end()));
    std::printf("start to first window, installed:   %8.2f ms (median of %d; fastest %.2f)\n",
                bench::median(installedMs), runs, *std::min_element(installedMs.begin(), installedMs.end()));
    bench::printGoal("start to first window", {"installed", bench::median(installedMs)},
                     {"build tree", bench::median(buildMs)}, 1.10);
    return 0;
}
