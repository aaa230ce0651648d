#include "InternetState.h"

#include <QNetworkInformation>

namespace {

InternetStateAnswers &answers()
{
    static InternetStateAnswers slot;
    return slot;
}

// The platform's reachability, or Unknown when no backend can tell.
QNetworkInformation::Reachability reachability()
{
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation *info = loaded ? QNetworkInformation::instance() : nullptr;
    return info ? info->reachability() : QNetworkInformation::Reachability::Unknown;
}

// A network that does not reach the Internet (a local network only, or a
// site without a route out) is the nearest thing to working offline.
bool onlyLocalNetwork()
{
    const auto state = reachability();
    return state == QNetworkInformation::Reachability::Local || state == QNetworkInformation::Reachability::Site;
}

} // namespace

bool isInternetConnected()
{
    if (const auto &ask = answers().connected)
        return ask();
    return reachability() != QNetworkInformation::Reachability::Disconnected;
}

bool isGlobalOffline()
{
    if (const auto &ask = answers().offline)
        return ask();
    return onlyLocalNetwork();
}

int attemptInternetConnect()
{
    if (const auto &ask = answers().attemptConnect)
        return ask();
    // Nothing here can switch the network on; report whether it reaches out now.
    return onlyLocalNetwork() ? 1 : 0;
}

void setInternetState(InternetStateAnswers replacement)
{
    answers() = std::move(replacement);
}
