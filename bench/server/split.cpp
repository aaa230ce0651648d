// The floor of the cold page: a CGI program that reads the 50-question log
// once and splits it into lines, and says how many there were. It reads in
// 128 KiB chunks like the page, the quickest size here (1 MiB is about 5 %
// slower: the chunk no longer stays in the CPU's cache).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main()
{
    const char *folder = std::getenv("RANKING_LOG_DIR");
    const std::string path = std::string(folder ? folder : ".") + "/50.log";
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(128 << 10);
    long lines = 0;
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        for (const char *p = buffer.data(), *end = p + n; (p = static_cast<const char *>(std::memchr(p, '\n', end - p)));
             ++p)
            ++lines;
    }
    std::printf("Content-Type: text/plain\r\n\r\n%ld lines\n", lines);
    return 0;
}
