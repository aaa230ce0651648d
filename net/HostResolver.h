#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <netinet/in.h>
#include <sys/socket.h>

class QObject;

// One address of a host in the form the socket calls take, IPv4 or IPv6.
struct TNetAddress
{
    sockaddr_storage storage{};
    socklen_t length = 0;

    int family() const { return storage.ss_family; }
    const sockaddr *sockAddr() const { return reinterpret_cast<const sockaddr *>(&storage); }
    sockaddr *sockAddr() { return reinterpret_cast<sockaddr *>(&storage); }
    quint16 port() const;
    void setPort(quint16 port);
    // The numeric address without the port ("127.0.0.1", "::1").
    QString text() const;
    // 0.0.0.0 or ::, which names no host to connect to.
    bool isUnspecified() const;
    // Same family and address, whatever the ports.
    bool sameHost(const TNetAddress &other) const;

    // The wildcard address of a family, for a listening socket.
    static TNetAddress any(int family, quint16 port);
    // A numeric IPv4 (in any form inet_aton takes) or IPv6 address; none
    // when the text is a host name or nothing.
    static std::optional<TNetAddress> fromText(const QString &text);
};

// Looks a host name up in both families and gives its addresses in the order
// getaddrinfo returns them; empty when the name does not resolve. It blocks,
// so the socket layer calls it on a worker thread.
using THostResolver = std::function<QList<TNetAddress>(const QString &name)>;

QList<TNetAddress> systemResolve(const QString &name);
// Replaces the resolver for the look-ups that start afterwards (a test's
// seam); an empty function restores systemResolve.
void setHostResolver(THostResolver resolver);

// A look-up under way on a worker thread. `done` runs on the receiver's
// thread through its event loop; it does not run once the look-up is
// cancelled or destroyed, however long the resolver still takes.
class THostLookup
{
public:
    using Done = std::function<void(const QList<TNetAddress> &addresses)>;
    THostLookup(QObject *receiver, const QString &name, Done done);
    ~THostLookup();
    THostLookup(const THostLookup &) = delete;
    THostLookup &operator=(const THostLookup &) = delete;
    void cancel();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
