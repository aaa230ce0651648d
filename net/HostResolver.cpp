/*
 * Converts IPv4 and IPv6 addresses between text and socket-address form, resolves host names
 * through getaddrinfo or an installed replacement, and runs each look-up on a detached thread that
 * posts its result to a receiver's event loop. The resolver in force is read under a mutex when a
 * look-up starts, so setHostResolver affects only look-ups started afterwards. THostLookup and its
 * thread share one Shared block through shared_ptr; cancel clears its receiver under the block's
 * mutex, and both the thread and the posted call check that receiver before going on.
 */
#include "HostResolver.h"

#include <QObject>
#include <QUrl>

#include <cstring>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>

namespace {

std::mutex resolverMutex;
// A function-local static, so the holder exists on first use, whichever of setHostResolver or a
// look-up comes first.
THostResolver &installedResolver()
{
    static THostResolver resolver;
    return resolver;
}

THostResolver currentResolver()
{
    std::lock_guard lock(resolverMutex);
    // An empty installed function counts as none set, so systemResolve is used; the resolver is
    // returned by value, so a later setHostResolver does not change a look-up already started.
    return installedResolver() ? installedResolver() : THostResolver(systemResolve);
}

} // namespace

// ------------------------------------------------------------ TNetAddress

quint16 TNetAddress::port() const
{
    // Any family but AF_INET6 is read in the IPv4 layout; ntohs turns the network byte order into
    // a host number.
    if (family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in *>(&storage)->sin_port);
}

void TNetAddress::setPort(quint16 port)
{
    if (family() == AF_INET6)
        reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port = htons(port);
    else
        reinterpret_cast<sockaddr_in *>(&storage)->sin_port = htons(port);
}

QString TNetAddress::text() const
{
    // The buffer starts zeroed, so an address of neither family gives an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_addr, text, sizeof text);
    else if (family() == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(&storage)->sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

bool TNetAddress::isUnspecified() const
{
    // any() builds an IPv4 wildcard for every family other than AF_INET6, so the comparison uses
    // the same layout as this address.
    return sameHost(any(family(), 0));
}

bool TNetAddress::sameHost(const TNetAddress &other) const
{
    if (family() != other.family())
        return false;
    // Only the 16 address bytes are compared; port, flow info and scope id are left out.
    if (family() == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6 *>(&other.storage)->sin6_addr, sizeof(in6_addr))
            == 0;
    return reinterpret_cast<const sockaddr_in *>(&storage)->sin_addr.s_addr
        == reinterpret_cast<const sockaddr_in *>(&other.storage)->sin_addr.s_addr;
}

TNetAddress TNetAddress::any(int family, quint16 port)
{
    TNetAddress address;
    if (family == AF_INET6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address.storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_any;
        address.length = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&address.storage);
        in4->sin_family = AF_INET;
        in4->sin_addr.s_addr = htonl(INADDR_ANY);
        address.length = sizeof(sockaddr_in);
    }
    // The port is set after the family, because setPort chooses the layout by family.
    address.setPort(port);
    return address;
}

std::optional<TNetAddress> TNetAddress::fromText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    TNetAddress address;
    auto *in4 = reinterpret_cast<sockaddr_in *>(&address.storage);
    // inet_aton is tried first and accepts shortened IPv4 forms such as "127.1"; IPv6 is tried
    // only when it fails. The port stays 0.
    if (::inet_aton(bytes.constData(), &in4->sin_addr) != 0) {
        in4->sin_family = AF_INET;
        address.length = sizeof(sockaddr_in);
        return address;
    }
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address.storage);
    if (::inet_pton(AF_INET6, bytes.constData(), &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        address.length = sizeof(sockaddr_in6);
        return address;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- resolving

QList<TNetAddress> systemResolve(const QString &name)
{
    // A name in Japanese letters goes to the resolver in its ASCII form.
    QByteArray ascii = QUrl::toAce(name);
    // toAce gives an empty result for a name it cannot convert; the raw UTF-8 is then passed on as
    // it is.
    if (ascii.isEmpty())
        ascii = name.toUtf8();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Asking for stream sockets only keeps each address from appearing once per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    QList<TNetAddress> addresses;
    // Any getaddrinfo failure returns the empty list, which callers read as an unknown host.
    if (::getaddrinfo(ascii.constData(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        // Entries of another family, or too long for the storage, are skipped rather than
        // truncated.
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        TNetAddress address;
        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        addresses.append(address);
    }
    ::freeaddrinfo(found);
    return addresses;
}

void setHostResolver(THostResolver resolver)
{
    std::lock_guard lock(resolverMutex);
    installedResolver() = std::move(resolver);
}

// ------------------------------------------------------------- THostLookup

struct THostLookup::Shared
{
    std::mutex mutex;
    QObject *receiver = nullptr; // null once cancelled
    Done done;
};

THostLookup::THostLookup(QObject *receiver, const QString &name, Done done) : m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = receiver;
    m_shared->done = std::move(done);
    // A detached thread: a resolver that hangs holds up neither the window
    // nor the program's exit.
    std::thread([shared = m_shared, resolve = currentResolver(), name] {
        const QList<TNetAddress> addresses = resolve(name);
        // The receiver is checked and the call posted under the lock, so a cancel cannot fall
        // between the check and the post.
        std::lock_guard lock(shared->mutex);
        if (!shared->receiver)
            return;
        // Posted while the receiver is known to live; Qt drops the call if
        // the receiver is deleted before it runs.
        QMetaObject::invokeMethod(
            shared->receiver,
            [shared, addresses] {
                Done done;
                {
                    std::lock_guard lock(shared->mutex);
                    // Checked again on the receiver's thread: a cancel that came after posting
                    // still stops done.
                    if (!shared->receiver)
                        return;
                    // done is copied out and called after unlocking, so it may cancel or destroy
                    // this look-up without locking the same non-recursive mutex twice.
                    done = shared->done;
                }
                done(addresses);
            },
            Qt::QueuedConnection);
    }).detach();
}

THostLookup::~THostLookup()
{
    // Destruction only cancels; the thread runs on until its resolver returns and then finds no
    // receiver.
    cancel();
}

void THostLookup::cancel()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->receiver = nullptr;
}
