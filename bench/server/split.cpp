// The floor of the cold page: a CGI program that reads the 50-question log
// once and splits it into lines, and says how many there were. It reads in
// 128 KiB chunks like the page, the quickest size here (1 MiB is about 5 %
// slower: the chunk no longer stays in the CPU's cache). It uses the C
// library alone: loading the C++ one costs ~0.6 ms that reading and splitting
// do not need.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main()
{
    const char *folder = std::getenv("RANKING_LOG_DIR");
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, "%s/50.log", folder ? folder : ".");
    const int fd = ::open(path, O_RDONLY);
    static char buffer[128 << 10];
    long lines = 0;
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (const char *p = buffer, *end = p + n; (p = static_cast<const char *>(std::memchr(p, '\n', end - p))); ++p)
            ++lines;
    }
    std::printf("Content-Type: text/plain\r\n\r\n%ld lines\n", lines);
    return 0;
}
