#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A minimal FastCGI responder: one request at a time per connection, the
// record layout of the protocol's published description.
namespace fastcgi {

// FastCGI 1.0, section 8 (types and constants): the record types; 1 to 8 are
// application records (section 5), 9 to 11 management records (section 4).
enum Type : std::uint8_t {
    BeginRequest = 1,
    AbortRequest = 2,
    EndRequest = 3,
    Params = 4,
    Stdin = 5,
    Stdout = 6,
    Stderr = 7,
    Data = 8,
    GetValues = 9,
    GetValuesResult = 10,
    UnknownType = 11,
};

// FastCGI 1.0, section 5.5: the protocolStatus of FCGI_END_REQUEST.
enum ProtocolStatus : std::uint8_t { RequestComplete = 0, CantMultiplex = 1, Overloaded = 2, UnknownRole = 3 };

// Reads the name-value pair at `at` (1- or 4-byte lengths) and moves `at`
// past it; false when it does not fit the bytes.
bool nextPair(std::string_view bytes, std::size_t &at, std::string_view &name, std::string_view &value);

// The parameters of a request, read where they are: no copies, no allocation.
class RequestParams
{
public:
    // False when `bytes` are not whole name-value pairs.
    bool assign(std::string_view bytes);
    std::optional<std::string_view> find(std::string_view name) const;

private:
    std::string_view m_bytes;
};

// The answer to a request's parameters: a CGI response (headers, blank line,
// body), whose bytes stay valid until the next call.
using Responder = std::function<std::string_view(const RequestParams &params)>;

// One connection from the web server: bytes in, bytes out.
class Connection
{
public:
    explicit Connection(Responder respond) : m_respond(std::move(respond)) {}

    // Takes received bytes; false when the connection is to be closed (the
    // peer broke the protocol, or the request is answered and it asked for that).
    bool receive(std::string_view bytes);
    // What is to be sent; clearOutput() once it is.
    std::string_view output() const { return m_output; }
    void clearOutput() { m_output.clear(); }
    // Ready for the next connection. The buffers keep their room, so a warm
    // process allocates nothing per request here.
    void restart();

private:
    bool handle(std::uint8_t type, std::uint16_t id, std::string_view content);

    Responder m_respond;
    std::string m_input;
    std::string m_output;
    std::string m_params;
    std::uint16_t m_request = 0; // 0: no request open
    bool m_keep = false;
    bool m_paramsDone = false;
};

// True when fd is a listening socket (the web server started us as a FastCGI
// application), false for a plain CGI start. FastCGI 1.0, section 3.2: the web
// server hands the application its listening socket as file descriptor 0,
// on which getpeername fails with ENOTCONN.
bool isListener(int fd);

// Something to do between requests when a descriptor of its own becomes
// readable: `fd` is asked before each wait (-1: nothing to wait for).
struct Watcher
{
    std::function<int()> fd;
    std::function<void()> ready;
};

// Accepts connections on fd and answers them, until accept fails for good;
// between connections, runs `watcher` when its descriptor is readable.
void serve(int fd, const Responder &respond, const Watcher &watcher = {});

} // namespace fastcgi
