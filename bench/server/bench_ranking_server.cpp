// The ranking server under load, everything through lighttpd and the upload
// service on loopback, as server/run_local.py runs them:
//  - the page on a log of 1,000,000 records with no cache (the log itself in
//    the OS page cache) against a CGI program that only reads and splits that
//    log (goal <= 1.3x): the page both as a plain CGI program (the same process
//    model as that floor) and as the FastCGI process lighttpd keeps; the warm
//    page (its static file current, sent by lighttpd after its freshness
//    check) against lighttpd serving the same bytes as a plain static file,
//    every process where the system places it (goal <= 1.5x, moonshot
//    <= 1.1x), and for scale with the client and the servers on one
//    processor; rounds interleaved, medians compared.
// Players sending records are bench_upload_sessions.py's.
#include "BenchSupport.h"
#include "RankingSite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::median;

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        qFatal("cannot connect to port %d", port);
    return fd;
}

void sendAll(int fd, const std::string &bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            qFatal("send failed");
        sent += std::size_t(n);
    }
}

// One HTTP/1.0 GET; the whole response.
std::string httpGet(quint16 port, const std::string &path)
{
    const int fd = connectTo(port);
    sendAll(fd, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    std::string response;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        response.append(buffer, std::size_t(n));
    ::close(fd);
    if (response.rfind("HTTP/1.0 200", 0) != 0 && response.rfind("HTTP/1.1 200", 0) != 0)
        qFatal("GET %s: %s", path.c_str(), response.substr(0, 80).c_str());
    return response;
}

double msOf(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double timedGet(quint16 port, const std::string &path)
{
    const auto start = Clock::now();
    httpGet(port, path);
    return msOf(Clock::now() - start);
}

std::string bodyOf(const std::string &response)
{
    return response.substr(response.find("\r\n\r\n") + 4);
}

// Every process started below this one (lighttpd, the page process, the
// upload service) and this thread, on the processor this thread is on, for
// the object's life; then where they were.
class OneProcessor
{
public:
    OneProcessor()
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        m_threads.push_back(0);
        for (const pid_t process : processesBelow(::getpid())) {
            const QString tasks = QStringLiteral("/proc/%1/task").arg(process);
            for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                m_threads.push_back(task.toInt());
        }
        for (const pid_t thread : m_threads) {
            cpu_set_t was;
            if (::sched_getaffinity(thread, sizeof was, &was) != 0
                || ::sched_setaffinity(thread, sizeof one, &one) != 0)
                qFatal("cannot move thread %d to one processor", int(thread));
            m_was.push_back(was);
        }
    }
    ~OneProcessor()
    {
        for (std::size_t k = 0; k < m_threads.size(); ++k)
            ::sched_setaffinity(m_threads[k], sizeof m_was[k], &m_was[k]);
    }
    OneProcessor(const OneProcessor &) = delete;
    OneProcessor &operator=(const OneProcessor &) = delete;

private:
    // From the parent of every process in /proc.
    static std::vector<pid_t> processesBelow(pid_t root)
    {
        std::multimap<pid_t, pid_t> children;
        for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isProcess = false;
            const pid_t process = name.toInt(&isProcess);
            QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
            if (!isProcess || !stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (command) state ppid ...": the command may hold spaces.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (after.size() > 1)
                children.emplace(after[1].toInt(), process);
        }
        std::vector<pid_t> below;
        std::vector<pid_t> open{root};
        while (!open.empty()) {
            const pid_t parent = open.back();
            open.pop_back();
            for (auto [child, end] = children.equal_range(parent); child != end; ++child) {
                below.push_back(child->second);
                open.push_back(child->second);
            }
        }
        return below;
    }

    std::vector<pid_t> m_threads;
    std::vector<cpu_set_t> m_was;
};

// One goal's line: "figure vs floor = ratio (goal <= X) met/NOT met".
void printGoal(const char *what, double figureMs, const char *floorName, double floorMs, double goal)
{
    const double ratio = figureMs / floorMs;
    std::printf("  %s: %.3f ms vs %s %.3f ms = %.2f (goal \u2264 %.1f) %s\n", what, figureMs, floorName, floorMs, ratio,
                goal, ratio <= goal ? "met" : "NOT met");
}

void writeMillionRecords(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    std::string chunk;
    unsigned seed = 12345;
    for (int k = 0; k < 1000000; ++k) {
        seed = seed * 1103515245u + 12345u;
        const int correct = 30 + int(seed >> 16) % 21;
        const int score = 10 * int((seed >> 8) % 2000);
        chunk += std::to_string(score) + "*0" + std::to_string(5 + k % 4) + ":" + std::to_string(10 + k % 50) + "`00\t"
            + std::to_string(correct) + '\t' + std::to_string(correct / 2) + "\tplayer" + std::to_string(k % 20000)
            + "\t0\t0\tcomment " + std::to_string(k) + "\r\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk.data(), qint64(chunk.size()));
            chunk.clear();
        }
    }
    file.write(chunk.data(), qint64(chunk.size()));
}

void pageBench()
{
    RankingSite site;
    if (!site.httpPort)
        qFatal("server/run_local.py did not start");
    const QString log = site.log(50);
    writeMillionRecords(log);
    const QString ranking = site.folder() + QStringLiteral("/www/ranking/");
    QFile::link(QStringLiteral(NIRVELLE_SPLIT_CGI), ranking + QStringLiteral("split.cgi"));
    QFile::link(QStringLiteral(NIRVELLE_EMPTY_CGI), ranking + QStringLiteral("empty.cgi"));
    // The same program under another name runs as plain CGI.
    QFile::link(QStringLiteral(NIRVELLE_RANKING_CGI), ranking + QStringLiteral("page.cgi"));
    const QString cache = site.folder() + QStringLiteral("/cache/50.cache");
    const std::string page = "/ranking/dorederozoz.cgi?count=50";

    // The static copy: the page's own bytes, without the CGI headers.
    const std::string response = httpGet(site.httpPort, page);
    QFile copy(ranking + QStringLiteral("page.html"));
    copy.open(QIODevice::WriteOnly);
    const std::string body = bodyOf(response);
    copy.write(body.data(), qint64(body.size()));
    copy.close();

    // Cold: the page with no cache against its floor, both plain CGI programs
    // reading the same file, which stays in the OS page cache; which of the
    // two goes first alternates. As information, in the same rounds: the cold
    // page from the FastCGI process.
    std::vector<double> cold, coldCgi, split;
    for (int round = 0; round < 41; ++round) {
        QFile::remove(cache);
        // Touched, so that the FastCGI process does not answer the page it
        // keeps but evaluates the log again.
        ::utimensat(AT_FDCWD, QFile::encodeName(log).constData(), nullptr, 0);
        cold.push_back(timedGet(site.httpPort, page));
        if (round % 2)
            split.push_back(timedGet(site.httpPort, "/ranking/split.cgi"));
        QFile::remove(cache);
        coldCgi.push_back(timedGet(site.httpPort, "/ranking/page.cgi?count=50"));
        if (round % 2 == 0)
            split.push_back(timedGet(site.httpPort, "/ranking/split.cgi"));
    }
    // Warm: the page whose static file is current (lighttpd checks it is newer
    // than the log, the logs folder and the moderation file, then sends it)
    // against the same bytes served as a plain static file, same client, one
    // connection per request; the two take turns in each round, and which goes
    // first alternates. Twice: with every process where the system places it
    // (the goal), and with the client, lighttpd and the page process sharing
    // one processor.
    const auto warmRounds = [&](std::vector<double> &warm, std::vector<double> &staticPage) {
        for (int round = 0; round < 2000; ++round) {
            if (round % 2) {
                warm.push_back(timedGet(site.httpPort, page));
                staticPage.push_back(timedGet(site.httpPort, "/ranking/page.html"));
            } else {
                staticPage.push_back(timedGet(site.httpPort, "/ranking/page.html"));
                warm.push_back(timedGet(site.httpPort, page));
            }
        }
    };
    std::vector<double> warm, staticPage, sharedWarm, sharedStatic, empty;
    warmRounds(warm, staticPage);
    {
        const OneProcessor shared;
        warmRounds(sharedWarm, sharedStatic);
    }
    if (bodyOf(httpGet(site.httpPort, page)) != body || bodyOf(httpGet(site.httpPort, "/ranking/page.html")) != body)
        qFatal("the warm page and its static copy differ");
    if (!QFile::exists(site.folder() + QStringLiteral("/pages/50.html")))
        qFatal("the warm page has no static file");
    // Apart: a CGI start disturbs whatever request follows it.
    for (int round = 0; round < 41; ++round)
        empty.push_back(timedGet(site.httpPort, "/ranking/empty.cgi"));
    const double coldMs = median(cold), coldCgiMs = median(coldCgi), splitMs = median(split), warmMs = median(warm),
                 staticMs = median(staticPage), sharedWarmMs = median(sharedWarm),
                 sharedStaticMs = median(sharedStatic), emptyMs = median(empty);
    std::printf("ranking page, 1,000,000 records (%.1f MB) in one log, through lighttpd on loopback:\n",
                double(QFile(log).size()) / 1e6);
    printGoal("cold page (no cache, CGI)", coldCgiMs, "reading and splitting the log once (CGI)", splitMs, 1.3);
    std::printf("  (the cold page from the FastCGI process: %.3f ms, %.2f of that floor)\n", coldMs, coldMs / splitMs);
    // On a busy machine single rounds take many times the usual: the fastest
    // rounds say what each costs when nothing else runs.
    const double fastestPage = *std::min_element(coldCgi.begin(), coldCgi.end()),
                 fastestSplit = *std::min_element(split.begin(), split.end());
    std::printf("  (cold, fastest of %zu rounds: page %.3f ms, floor %.3f ms = %.2f)\n", split.size(), fastestPage,
                fastestSplit, fastestPage / fastestSplit);
    printGoal("warm page (its static file current), each process where the system places it", warmMs,
              "the same bytes as a plain static file", staticMs, 1.5);
    printGoal("the same, moonshot", warmMs, "the plain static file", staticMs, 1.1);
    std::printf("  (the same, client and servers on one processor: %.3f ms vs %.3f ms = %.2f)\n", sharedWarmMs,
                sharedStaticMs, sharedWarmMs / sharedStaticMs);
    std::printf("  (starting any CGI program, one that only answers: %.2f ms)\n", emptyMs);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    pageBench();
    return 0;
}
