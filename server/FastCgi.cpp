#include "server/FastCgi.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace fastcgi {

namespace {

constexpr std::size_t HeaderSize = 8;
constexpr std::size_t MaxContent = 65535;
// The web server's parameters for one GET are a few KiB; more is not a request of ours.
constexpr std::size_t MaxParams = 64 * 1024;
constexpr std::uint16_t ResponderRole = 1;
constexpr std::uint8_t KeepConnection = 1;

std::uint32_t byteAt(std::string_view bytes, std::size_t i)
{
    return static_cast<unsigned char>(bytes[i]);
}

// A length of a name-value pair at `at`, advancing it; false when cut off.
// FastCGI 1.0, section 3.4: a length below 128 is one byte; a longer one is
// four bytes, big-endian, with the high bit of the first set.
bool readLength(std::string_view bytes, std::size_t &at, std::size_t &length)
{
    if (at >= bytes.size())
        return false;
    if (!(byteAt(bytes, at) & 0x80)) {
        length = byteAt(bytes, at++);
        return true;
    }
    if (bytes.size() - at < 4)
        return false;
    length = (byteAt(bytes, at) & 0x7f) << 24 | byteAt(bytes, at + 1) << 16 | byteAt(bytes, at + 2) << 8
        | byteAt(bytes, at + 3);
    at += 4;
    return true;
}

void appendLength(std::string &out, std::size_t length)
{
    if (length < 0x80) {
        out += char(length);
        return;
    }
    out += char(0x80 | (length >> 24));
    out += char(length >> 16);
    out += char(length >> 8);
    out += char(length);
}

// One record of the given type, padded to a multiple of 8 bytes. FastCGI 1.0,
// section 3.3: version (1), type, requestId (two bytes, big-endian),
// contentLength (two bytes), paddingLength, a reserved byte, then the content
// and the padding; records are recommended to keep to 8-byte boundaries.
void appendRecord(std::string &out, std::uint8_t type, std::uint16_t requestId, std::string_view content)
{
    const std::size_t padding = (8 - content.size() % 8) % 8;
    const char header[HeaderSize] = {1,
                                     char(type),
                                     char(requestId >> 8),
                                     char(requestId & 0xff),
                                     char(content.size() >> 8),
                                     char(content.size() & 0xff),
                                     char(padding),
                                     0};
    out.append(header, HeaderSize);
    out += content;
    out.append(padding, '\0');
}

// FastCGI 1.0, section 5.5: appStatus (four bytes), protocolStatus and three
// reserved bytes.
void appendEndRequest(std::string &out, std::uint16_t id, ProtocolStatus status)
{
    const char body[8] = {0, 0, 0, 0, char(status), 0, 0, 0};
    appendRecord(out, EndRequest, id, {body, sizeof body});
}

bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace

bool nextPair(std::string_view bytes, std::size_t &at, std::string_view &name, std::string_view &value)
{
    std::size_t nameLength = 0, valueLength = 0;
    if (!readLength(bytes, at, nameLength) || !readLength(bytes, at, valueLength) || bytes.size() - at < nameLength
        || bytes.size() - at - nameLength < valueLength)
        return false;
    name = bytes.substr(at, nameLength);
    value = bytes.substr(at + nameLength, valueLength);
    at += nameLength + valueLength;
    return true;
}

bool RequestParams::assign(std::string_view bytes)
{
    std::string_view name, value;
    for (std::size_t at = 0; at < bytes.size();) {
        if (!nextPair(bytes, at, name, value))
            return false;
    }
    m_bytes = bytes;
    return true;
}

std::optional<std::string_view> RequestParams::find(std::string_view name) const
{
    std::string_view pairName, value;
    for (std::size_t at = 0; at < m_bytes.size() && nextPair(m_bytes, at, pairName, value);) {
        if (pairName == name)
            return value;
    }
    return std::nullopt;
}

void Connection::restart()
{
    m_input.clear();
    m_output.clear();
    m_params.clear();
    m_request = 0;
    m_keep = false;
    m_paramsDone = false;
}

bool Connection::receive(std::string_view bytes)
{
    m_input += bytes;
    std::size_t at = 0;
    bool open = true;
    while (open && m_input.size() - at >= HeaderSize) {
        const std::string_view header(m_input.data() + at, HeaderSize);
        if (header[0] != 1)
            return false;
        const std::size_t length = byteAt(header, 4) << 8 | byteAt(header, 5);
        const std::size_t total = HeaderSize + length + byteAt(header, 6);
        if (m_input.size() - at < total)
            break;
        const auto type = std::uint8_t(header[1]);
        const auto id = std::uint16_t(byteAt(header, 2) << 8 | byteAt(header, 3));
        open = handle(type, id, std::string_view(m_input.data() + at + HeaderSize, length));
        at += total;
    }
    m_input.erase(0, at);
    return open;
}

bool Connection::handle(std::uint8_t type, std::uint16_t id, std::string_view content)
{
    // FastCGI 1.0, section 4: request id 0 marks a management record. 4.1:
    // FCGI_GET_VALUES is answered with the variables the application knows,
    // the others left out; 4.2: any other management type gets
    // FCGI_UNKNOWN_TYPE naming it.
    if (id == 0) { // a management record
        if (type != GetValues) {
            const char body[8] = {char(type), 0, 0, 0, 0, 0, 0, 0};
            appendRecord(m_output, UnknownType, 0, {body, sizeof body});
            return true;
        }
        static constexpr std::string_view known[][2] = {
            {"FCGI_MAX_CONNS", "1"}, {"FCGI_MAX_REQS", "1"}, {"FCGI_MPXS_CONNS", "0"}};
        std::string values;
        std::string_view name, unused;
        for (std::size_t at = 0; at < content.size();) {
            if (!nextPair(content, at, name, unused))
                return false;
            for (const auto &[knownName, knownValue] : known) {
                if (name != knownName)
                    continue;
                appendLength(values, name.size());
                appendLength(values, knownValue.size());
                values += name;
                values += knownValue;
            }
        }
        appendRecord(m_output, GetValuesResult, 0, values);
        return true;
    }

    // FastCGI 1.0, section 5.1: role (two bytes), flags (FCGI_KEEP_CONN = 1)
    // and five reserved bytes. A role it does not play ends the request with
    // FCGI_UNKNOWN_ROLE; a second request on a connection that does not
    // multiplex with FCGI_CANT_MPX_CONN.
    if (type == BeginRequest) {
        if (content.size() != 8)
            return false;
        if (m_request != 0) { // one request at a time
            appendEndRequest(m_output, id, CantMultiplex);
            return true;
        }
        const bool keep = byteAt(content, 2) & KeepConnection;
        if ((byteAt(content, 0) << 8 | byteAt(content, 1)) != ResponderRole) {
            appendEndRequest(m_output, id, UnknownRole);
            return keep;
        }
        m_request = id;
        m_keep = keep;
        m_params.clear();
        m_paramsDone = false;
        return true;
    }
    if (id != m_request) // records of a request that is not open are ignored
        return true;

    // FastCGI 1.0, section 5.2: the parameters come as a stream of FCGI_PARAMS
    // records closed by an empty one; 5.3: so do FCGI_STDIN and FCGI_STDOUT;
    // 5.4: FCGI_ABORT_REQUEST is answered with FCGI_END_REQUEST; section 6.2:
    // a Responder answers on FCGI_STDOUT, closes it with an empty record, then
    // sends FCGI_END_REQUEST; section 3.5: without FCGI_KEEP_CONN it then
    // closes the connection.
    switch (type) {
    case AbortRequest:
        m_request = 0;
        appendEndRequest(m_output, id, RequestComplete);
        return m_keep;
    case Params:
        if (m_paramsDone)
            return false;
        if (content.empty())
            m_paramsDone = true;
        else if ((m_params += content).size() > MaxParams)
            return false;
        return true;
    case Data: return true;
    case Stdin: {
        if (!m_paramsDone)
            return false;
        if (!content.empty()) // a GET page: a request body is read and dropped
            return true;
        RequestParams params;
        if (!params.assign(m_params))
            return false;
        const std::string_view response = m_respond(params);
        for (std::size_t at = 0; at < response.size(); at += MaxContent)
            appendRecord(m_output, Stdout, id, response.substr(at, MaxContent));
        appendRecord(m_output, Stdout, id, {});
        appendEndRequest(m_output, id, RequestComplete);
        m_request = 0;
        return m_keep;
    }
    default: return false;
    }
}

bool isListener(int fd)
{
    sockaddr_storage address;
    socklen_t size = sizeof address;
    int listening = 0;
    socklen_t flagSize = sizeof listening;
    return ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0
        && ::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0 && errno == ENOTCONN
        && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagSize) == 0 && listening;
}

void serve(int fd, const Responder &respond, const Watcher &watcher)
{
    std::signal(SIGPIPE, SIG_IGN);
    Connection connection(respond);
    char buffer[65536];
    for (;;) {
        const int watched = watcher.fd ? watcher.fd() : -1;
        if (watched >= 0) {
            pollfd waits[2] = {{fd, POLLIN, 0}, {watched, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0)
                continue;
            if (waits[1].revents != 0)
                watcher.ready();
            if (waits[0].revents == 0)
                continue;
        }
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0) {
            if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK || errno == EOPNOTSUPP)
                return;
            continue;
        }
        // A peer that stops sending must not hold the page for everyone.
        const timeval patience{30, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        connection.restart();
        for (bool open = true; open;) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            open = connection.receive({buffer, std::size_t(n)});
            const bool sent = sendAll(client, connection.output());
            connection.clearOutput();
            if (!sent)
                break;
        }
        ::close(client);
    }
}

} // namespace fastcgi
