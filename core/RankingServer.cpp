/*
 * Keeps one lazily built Choice that holds the server in effect. It starts from the build's
 * defaults, then NIRVELLE_RANKING_PAGE and NIRVELLE_RANKING_SERVER are applied on first use, and
 * setRankingServer and setRankingPage change it later. applyServer splits and checks host and port
 * before it writes anything, and applyPage checks a URL the same way. Once a page is chosen,
 * pageChosen stops host changes from recomputing it. Bad environment values are collected as text
 * instead of thrown.
 */
#include "RankingServer.h"

#include "core/RankingFacts.h"
#include "core/RankingServerDefaults.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <algorithm>

#include <arpa/inet.h>

namespace {

struct Choice
{
    RankingServer server;
    bool pageChosen = false; // the page no longer follows the host
    // One line per environment variable that was refused, each prefixed with the variable's name.
    QStringList environmentErrors;
};

// The ASCII test runs on the QString itself, so a character that toLatin1 would alter fails
// whatever inet_pton says.
bool isIpv6(const QString &text)
{
    in6_addr address{};
    return ::inet_pton(AF_INET6, text.toLatin1().constData(), &address) == 1 && text.size() < INET6_ADDRSTRLEN
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// An IPv4 address in dotted decimal, or a host name of letters, digits,
// hyphens and underscores in labels of 1 to 63 (non-ASCII letters as their
// ASCII form has them), with an optional final dot.
bool isHostName(const QString &host)
{
    static const QRegularExpression dotted(QStringLiteral("^[0-9.]+$"));
    if (dotted.match(host).hasMatch()) {
        in_addr address{};
        return ::inet_pton(AF_INET, host.toLatin1().constData(), &address) == 1;
    }
    // toAce gives the ASCII form of an internationalised name; the label pattern is then matched
    // against that form.
    const QByteArray ascii = QUrl::toAce(host);
    // The lookahead bounds the whole name to 253 characters before an optional final dot; every
    // label starts and ends with a letter, digit or underscore.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}\\.?$)[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?"
                       "(?:\\.[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*\\.?$"));
    return !ascii.isEmpty() && name.match(QString::fromLatin1(ascii)).hasMatch();
}

// Returns an error text or empty. The choice is written only after every check passes, so a
// refused value leaves host, port and page as they were.
QString applyServer(Choice &choice, const QString &hostAndPort)
{
    const QString notAHost = QStringLiteral("「%1」はホスト名として使えません。").arg(hostAndPort);
    QString host = hostAndPort;
    QString port;
    bool portGiven = false;
    if (host.startsWith(u'[')) {
        // "[IPv6]" or "[IPv6]:PORT"
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return QStringLiteral("「%1」: ']' がありません。").arg(hostAndPort);
        // For "[::1]:2121", close is 4, port becomes ":2121" and host "::1"; the colon is dropped
        // below, leaving "2121".
        port = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (!port.isEmpty() && !port.startsWith(u':'))
            return QStringLiteral("「%1」: ']' の後はポート番号だけです。").arg(hostAndPort);
        // "[::1]:" counts as a given port that is empty, which toInt then refuses.
        portGiven = !port.isEmpty();
        port = port.mid(1);
        if (!isIpv6(host))
            return notAHost;
    } else if (host.count(u':') > 1) {
        // A bare IPv6 address has no port: "::1", never "127.0.0.1:21:21".
        if (!isIpv6(host))
            return notAHost;
    } else {
        // A host with one colon splits at it; "example.org:" gives an empty port, which is refused
        // below.
        portGiven = host.contains(u':');
        port = host.section(u':', 1);
        host = host.section(u':', 0, 0);
        if (!isHostName(host))
            return notAHost;
    }
    // Port 21 is used whenever no port was given, including for a bare IPv6 address.
    int portNumber = 21;
    if (portGiven) {
        bool ok = false;
        portNumber = port.toInt(&ok);
        // The leading-digit test refuses texts that toInt accepts, such as "+21".
        if (!ok || portNumber < 1 || portNumber > 65535 || !port.at(0).isDigit())
            return QStringLiteral("「%1」のポート番号は 1 から 65535 の数です。").arg(hostAndPort);
    }
    choice.server.host = host;
    choice.server.port = portNumber;
    // The page follows the host only while no page has been chosen.
    if (!choice.pageChosen)
        choice.server.page = rankingPageOfHost(host);
    return {};
}

QString applyPage(Choice &choice, const QString &url)
{
    // StrictMode makes QUrl reject malformed text instead of correcting it, so isValid reports it.
    const QUrl page(url, QUrl::StrictMode);
    if (!page.isValid() || (page.scheme() != u"http" && page.scheme() != u"https") || page.host().isEmpty())
        return QStringLiteral("「%1」は http:// か https:// で始まるページのアドレスではありません。").arg(url);
    // The URL text is stored as given, not as QUrl would normalise it.
    choice.server.page = url;
    choice.pageChosen = true;
    return {};
}

// A function-local static, built on the first call from any public function; every later call
// shares the same Choice.
Choice &choice()
{
    static Choice current = [] {
        Choice c;
        c.server = {QStringLiteral(NIRVELLE_DEFAULT_RANKING_HOST), NIRVELLE_DEFAULT_RANKING_PORT,
                    QStringLiteral(NIRVELLE_DEFAULT_RANKING_PAGE), QString::fromLatin1(ranking::LoginUser),
                    QString::fromLatin1(ranking::LoginPassword),   NIRVELLE_DEFAULT_RANKING_PASSIVE};
        // The page first, so that a chosen page is not replaced by the host's.
        const QString page = qEnvironmentVariable("NIRVELLE_RANKING_PAGE");
        // A refused page adds an error line and leaves the build's page; pageChosen stays false,
        // so the page still follows the host.
        if (!page.isEmpty()) {
            if (const QString error = applyPage(c, page); !error.isEmpty())
                c.environmentErrors << QStringLiteral("NIRVELLE_RANKING_PAGE: ") + error;
        }
        const QString server = qEnvironmentVariable("NIRVELLE_RANKING_SERVER");
        // A refused server keeps the build's host and port.
        if (!server.isEmpty()) {
            if (const QString error = applyServer(c, server); !error.isEmpty())
                c.environmentErrors << QStringLiteral("NIRVELLE_RANKING_SERVER: ") + error;
        }
        return c;
    }();
    return current;
}

} // namespace

RankingServer rankingServer()
{
    // Returns a copy, which later set calls do not change.
    return choice().server;
}

QString rankingEnvironmentError()
{
    // Empty when no variable was refused.
    return choice().environmentErrors.join(u'\n');
}

QString setRankingServer(const QString &hostAndPort)
{
    return applyServer(choice(), hostAndPort);
}

QString setRankingPage(const QString &url)
{
    return applyPage(choice(), url);
}

QString rankingPageOfHost(const QString &host)
{
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("http://") + shown + QStringLiteral("/ranking/dorederozoz.cgi");
}
