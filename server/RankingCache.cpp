#include "RankingCache.h"

#include "server/Moderation.h"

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

constexpr char CacheMagic[] = "nirvelle-ranking-cache 2";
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

// What identifies a log's file and its state.
struct LogIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t born = 0; // birth time in ns, 0 where the file system keeps none
    std::int64_t modified = 0; // in ns
    std::int64_t size = 0;
    bool regular = false;
};

std::optional<LogIdentity> identify(int fd)
{
    LogIdentity id;
    struct statx info;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        // No statx (an old kernel, or a sandbox that refuses it): no birth time.
        struct stat plain;
        if ((errno != ENOSYS && errno != EPERM) || ::fstat(fd, &plain) != 0)
            return std::nullopt;
        id.device = std::uint64_t(plain.st_dev);
        id.inode = plain.st_ino;
        id.modified = std::int64_t(plain.st_mtim.tv_sec) * 1000000000 + plain.st_mtim.tv_nsec;
        id.size = std::int64_t(plain.st_size);
        id.regular = S_ISREG(plain.st_mode);
        return id;
    }
    const auto ns = [](const statx_timestamp &t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    id.device = std::uint64_t(info.stx_dev_major) << 32 | info.stx_dev_minor;
    id.inode = info.stx_ino;
    id.born = (info.stx_mask & STATX_BTIME) ? ns(info.stx_btime) : 0;
    id.modified = ns(info.stx_mtime);
    id.size = std::int64_t(info.stx_size);
    id.regular = S_ISREG(info.stx_mode);
    return id;
}

// What the cache knows of the log.
struct CacheState
{
    LogIdentity log; // when it was saved
    LogPosition read;
    std::uint64_t check = 0;
    std::uint64_t rules = 0; // what the records were judged by
    TopTen top;
};

bool operator==(const LogIdentity &a, const LogIdentity &b)
{
    return a.device == b.device && a.inode == b.inode && a.born == b.born && a.modified == b.modified
        && a.size == b.size;
}

// Whether a cache saved when the log was `saved`, read up to `offset`, may go
// on with the log as it is `now`.
bool matches(const LogIdentity &saved, const LogIdentity &now, std::int64_t offset)
{
    if (saved.device != now.device || saved.inode != now.inode || saved.born != now.born)
        return false; // another file, perhaps under a reused inode
    if (now.size < saved.size || now.size < offset)
        return false; // shortened
    // Not grown yet written: rewritten in place.
    return now.size != saved.size || now.modified == saved.modified;
}

std::uint64_t rulesKey(const Judging &judging)
{
    const std::uint64_t moderation = judging.moderation ? judging.moderation->fingerprint() : 0;
    return moderation * 31 + std::uint64_t(judging.humanMinimumMs) + 1;
}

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

std::optional<CacheState> loadCache(const std::string &path, const Judging &judging)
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
    LogIdentity &log = state.log;
    if (!std::getline(in, header)
        || std::sscanf(header.c_str(),
                       "%" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNx64
                       " %" SCNx64,
                       &log.device, &log.inode, &log.born, &log.modified, &log.size, &state.read.offset,
                       &state.read.lines, &state.check, &state.rules)
            != 9
        || state.rules != rulesKey(judging))
        return std::nullopt;
    std::string row;
    while (std::getline(in, row)) {
        std::int64_t offset = 0, lineNumber = 0;
        int used = 0;
        if (std::sscanf(row.c_str(), "%" SCNd64 " %" SCNd64 " %n", &offset, &lineNumber, &used) != 2 || used <= 0)
            return std::nullopt;
        const std::string_view line = std::string_view(row).substr(std::size_t(used));
        const auto record = parseRecord(line, judging.questionCount, judging.humanMinimumMs);
        if (!record)
            return std::nullopt;
        state.top.offer(*record, line, offset, lineNumber);
    }
    return state;
}

void saveCache(const std::string &path, const CacheState &state)
{
    std::string text = CacheMagic;
    char header[256];
    const LogIdentity &log = state.log;
    std::snprintf(header, sizeof header,
                  "\n%" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRIx64
                  " %" PRIx64 "\n",
                  log.device, log.inode, log.born, log.modified, log.size, state.read.offset, state.read.lines,
                  state.check, state.rules);
    text += header;
    for (const Entry &e : state.top.entries())
        text += std::to_string(e.offset) + ' ' + std::to_string(e.lineNumber) + ' ' + e.line + '\n';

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
bool readOn(int fd, std::int64_t size, const Judging &judging, CacheState &state)
{
    if (state.read.offset >= size)
        return true; // nothing new: a warm request allocates nothing
    // Not zero-filled: every byte is read into before it is looked at.
    const std::unique_ptr<char[]> buffer(new char[ReadChunkBytes + MaxRecordBytes]);
    std::int64_t position = state.read.offset; // of the next byte to read
    std::size_t carried = 0; // bytes of an unfinished line at the buffer's start
    bool skipping = false; // inside a line already known to be too long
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
            state.read.offset = base;
            ++state.read.lines;
        }
        const std::int64_t used = evaluateLines(bytes, state.read, judging, state.top);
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

Board evaluateLog(const std::string &logPath, const Judging &judging, const std::string &cachePath)
{
    Board board;
    // Not blocking: a FIFO named like a log must not hold the page.
    Fd log(::open(logPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const auto identity = log ? identify(log.get()) : std::nullopt;
    if (!identity) {
        board.state = errno == ENOENT ? Board::State::Missing : Board::State::Unreadable;
        board.error = std::strerror(errno);
        return board;
    }
    if (!identity->regular) {
        board.state = Board::State::Unreadable;
        board.error = "not a regular file";
        return board;
    }

    Fd lock(cachePath.empty() ? -1 : ::open((cachePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    const bool cached = lock && ::flock(lock.get(), LOCK_EX) == 0;

    CacheState state;
    bool current = false;
    if (cached) {
        if (auto loaded = loadCache(cachePath, judging); loaded && matches(loaded->log, *identity, loaded->read.offset)
            && checkBefore(log.get(), loaded->read.offset) == loaded->check) {
            state = std::move(*loaded);
            current = true;
        }
    }
    const std::int64_t readFrom = state.read.offset;
    if (!readOn(log.get(), identity->size, judging, state)) {
        board.state = Board::State::Unreadable;
        board.error = std::strerror(errno);
        return board;
    }
    if (cached && (!current || state.read.offset != readFrom || !(state.log == *identity))) {
        state.log = *identity;
        state.rules = rulesKey(judging);
        if (const auto check = checkBefore(log.get(), state.read.offset)) {
            state.check = *check;
            saveCache(cachePath, state);
        }
    }
    board.entries = state.top.entries();
    return board;
}

} // namespace ranking
