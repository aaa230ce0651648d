#include "RankingServer.h"

#include "core/RankingFacts.h"
#include "core/RankingServerDefaults.h"

#include <QUrl>
#include <QtGlobal>

#include <algorithm>

namespace {

struct Choice
{
    RankingServer server;
    bool pageChosen = false; // the page no longer follows the host
};

QString applyServer(Choice &choice, const QString &hostAndPort)
{
    QString host = hostAndPort;
    QString port;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return QStringLiteral("「%1」: ']' がありません。").arg(hostAndPort);
        port = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (!port.isEmpty() && !port.startsWith(u':'))
            return QStringLiteral("「%1」: ']' の後はポート番号だけです。").arg(hostAndPort);
        port = port.mid(1);
    } else if (host.count(u':') == 1) {
        port = host.section(u':', 1);
        host = host.section(u':', 0, 0);
    }
    const bool hostOk = !host.isEmpty()
        && std::none_of(host.begin(), host.end(), [](QChar c) {
               return c.isSpace() || c == u'/' || c == u'@' || c == u'[' || c == u']' || c.unicode() < 0x20;
           });
    if (!hostOk)
        return QStringLiteral("「%1」はホスト名として使えません。").arg(hostAndPort);
    int portNumber = 21;
    if (hostAndPort.endsWith(u':') || !port.isEmpty()) {
        bool ok = false;
        portNumber = port.toInt(&ok);
        if (!ok || portNumber < 1 || portNumber > 65535 || !port.at(0).isDigit())
            return QStringLiteral("「%1」のポート番号は 1 から 65535 の数です。").arg(hostAndPort);
    }
    choice.server.host = host;
    choice.server.port = portNumber;
    if (!choice.pageChosen)
        choice.server.page = rankingPageOfHost(host);
    return {};
}

QString applyPage(Choice &choice, const QString &url)
{
    const QUrl page(url, QUrl::StrictMode);
    if (!page.isValid() || (page.scheme() != u"http" && page.scheme() != u"https") || page.host().isEmpty())
        return QStringLiteral("「%1」は http:// か https:// で始まるページのアドレスではありません。").arg(url);
    choice.server.page = url;
    choice.pageChosen = true;
    return {};
}

Choice &choice()
{
    static Choice current = [] {
        Choice c;
        c.server = {QStringLiteral(NIRVELLE_DEFAULT_RANKING_HOST), NIRVELLE_DEFAULT_RANKING_PORT,
                    QStringLiteral(NIRVELLE_DEFAULT_RANKING_PAGE), QString::fromLatin1(ranking::LoginUser),
                    QString::fromLatin1(ranking::LoginPassword), NIRVELLE_DEFAULT_RANKING_PASSIVE};
        // The page first, so that a chosen page is not replaced by the host's.
        const QString page = qEnvironmentVariable("NIRVELLE_RANKING_PAGE");
        if (!page.isEmpty()) {
            if (const QString error = applyPage(c, page); !error.isEmpty())
                qWarning("NIRVELLE_RANKING_PAGE: %s", qUtf8Printable(error));
        }
        const QString server = qEnvironmentVariable("NIRVELLE_RANKING_SERVER");
        if (!server.isEmpty()) {
            if (const QString error = applyServer(c, server); !error.isEmpty())
                qWarning("NIRVELLE_RANKING_SERVER: %s", qUtf8Printable(error));
        }
        return c;
    }();
    return current;
}

} // namespace

RankingServer rankingServer()
{
    return choice().server;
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
