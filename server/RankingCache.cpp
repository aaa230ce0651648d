#include "RankingCache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

namespace ranking {

namespace {

constexpr char CacheMagic[] = "nirvelle-ranking-cache 1";
constexpr std::int64_t CheckBytes = 256;

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// What the cache knows of the log.
struct CacheState
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t offset = 0;
    std::uint64_t check = 0;
    TopTen top;
};

bool readFully(int fd, char *data, std::int64_t size, std::int64_t at)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size_t(size), at);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

// FNV-1a of the bytes before `offset`: a log rewritten under the same inode
// almost never has the same ones.
std::optional<std::uint64_t> checkBefore(int fd, std::int64_t offset)
{
    const std::int64_t start = std::max<std::int64_t>(0, offset - CheckBytes);
    char bytes[CheckBytes];
    if (!readFully(fd, bytes, offset - start, start))
        return std::nullopt;
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::int64_t k = 0; k < offset - start; ++k)
        hash = (hash ^ static_cast<unsigned char>(bytes[k])) * 1099511628211ULL;
    return hash;
}

std::optional<CacheState> loadCache(const std::string &path, int questionCount)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    std::string text;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);

    std::istringstream in(text);
    std::string magic;
    CacheState state;
    if (!std::getline(in, magic) || magic != CacheMagic)
        return std::nullopt;
    std::string header;
    if (!std::getline(in, header)
        || std::sscanf(header.c_str(), "%" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNx64, &state.device,
                       &state.inode, &state.offset, &state.check)
            != 4)
        return std::nullopt;
    std::string row;
    while (std::getline(in, row)) {
        const std::size_t space = row.find(' ');
        if (space == std::string::npos)
            return std::nullopt;
        const std::string_view line = std::string_view(row).substr(space + 1);
        const auto record = parseRecord(line, questionCount);
        if (!record)
            return std::nullopt;
        state.top.offer(*record, line, std::strtoll(row.c_str(), nullptr, 10));
    }
    return state;
}

void saveCache(const std::string &path, const CacheState &state)
{
    std::string text = CacheMagic;
    char header[128];
    std::snprintf(header, sizeof header, "\n%" PRIu64 " %" PRIu64 " %" PRId64 " %" PRIx64 "\n", state.device,
                  state.inode, state.offset, state.check);
    text += header;
    for (const Entry &e : state.top.entries())
        text += std::to_string(e.offset) + ' ' + e.line + '\n';

    const std::string temporary = path + ".tmp";
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd)
        return;
    if (::write(fd.get(), text.data(), text.size()) == ssize_t(text.size()))
        ::rename(temporary.c_str(), path.c_str());
    else
        ::unlink(temporary.c_str());
}

// Reads the log from `state.offset` to `size`, evaluating every complete line;
// moves the offset to just after the last LF read. False on a read error.
bool readOn(int fd, std::int64_t size, int questionCount, CacheState &state)
{
    if (state.offset >= size)
        return true; // nothing new: a warm request allocates nothing
    // Not zero-filled: every byte is read into before it is looked at.
    const std::unique_ptr<char[]> buffer(new char[ReadChunkBytes + MaxRecordBytes]);
    std::int64_t position = state.offset; // of the next byte to read
    std::size_t carried = 0;        // bytes of an unfinished line at the buffer's start
    bool skipping = false;          // inside a line already known to be too long
    while (position < size) {
        const std::size_t want = std::size_t(std::min<std::int64_t>(ReadChunkBytes, size - position));
        const ssize_t got = ::pread(fd, buffer.get() + carried, want, position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break; // shorter than it was a moment ago: the next request rebuilds
        position += got;
        std::string_view bytes(buffer.get(), carried + std::size_t(got));
        std::int64_t base = position - std::int64_t(bytes.size());
        if (skipping) {
            const std::size_t lf = bytes.find('\n');
            if (lf == std::string_view::npos) {
                carried = 0;
                continue;
            }
            skipping = false;
            bytes.remove_prefix(lf + 1);
            base += std::int64_t(lf + 1);
            state.offset = base;
        }
        const std::int64_t used = evaluateLines(bytes, base, questionCount, state.top);
        state.offset = base + used;
        const std::size_t rest = bytes.size() - std::size_t(used);
        if (std::int64_t(rest) >= MaxRecordBytes) {
            skipping = true; // no record is this long: ignore it up to its LF
            carried = 0;
        } else {
            std::memmove(buffer.get(), bytes.data() + used, rest);
            carried = rest;
        }
    }
    return true;
}

} // namespace

Board evaluateLog(const std::string &logPath, int questionCount, const std::string &cachePath)
{
    Board board;
    Fd log(::open(logPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (!log || ::fstat(log.get(), &info) != 0) {
        board.state = errno == ENOENT ? Board::State::Missing : Board::State::Unreadable;
        board.error = std::strerror(errno);
        return board;
    }
    if (!S_ISREG(info.st_mode)) {
        board.state = Board::State::Unreadable;
        board.error = std::strerror(EISDIR);
        return board;
    }

    Fd lock(cachePath.empty() ? -1 : ::open((cachePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    const bool cached = lock && ::flock(lock.get(), LOCK_EX) == 0;

    CacheState state;
    bool current = false;
    if (cached) {
        if (auto loaded = loadCache(cachePath, questionCount);
            loaded && loaded->device == std::uint64_t(info.st_dev) && loaded->inode == std::uint64_t(info.st_ino)
            && loaded->offset <= std::int64_t(info.st_size) && checkBefore(log.get(), loaded->offset) == loaded->check) {
            state = std::move(*loaded);
            current = true;
        }
    }
    const std::int64_t readFrom = state.offset;
    if (!readOn(log.get(), std::int64_t(info.st_size), questionCount, state)) {
        board.state = Board::State::Unreadable;
        board.error = std::strerror(errno);
        return board;
    }
    if (cached && (!current || state.offset != readFrom)) {
        state.device = std::uint64_t(info.st_dev);
        state.inode = std::uint64_t(info.st_ino);
        if (const auto check = checkBefore(log.get(), state.offset)) {
            state.check = *check;
            saveCache(cachePath, state);
        }
    }
    board.entries = state.top.entries();
    return board;
}

} // namespace ranking
