#pragma once

#include <QString>

// Where the internet ranking lives: the FTP service that takes the records
// and the web page that lists them, with the login the game sends. The build
// chooses the defaults (CMake cache variables NIRVELLE_RANKING_HOST,
// NIRVELLE_RANKING_PORT, NIRVELLE_RANKING_PAGE); at run time the environment
// variables NIRVELLE_RANKING_SERVER=HOST[:PORT] and NIRVELLE_RANKING_PAGE=URL,
// and then the command line, may point the game elsewhere.
struct RankingServer
{
    QString host;
    int port = 21;
    QString page;
    QString user;
    QString password;
    // Passive mode (the build option NIRVELLE_FTP_PASSIVE, on by default):
    // the game opens the data connection, which works behind a home router.
    bool passive = true;
};

// The server in effect now: the build's, changed by the environment (read
// once, on the first call; a malformed value is reported by qWarning and
// left out) and by the two functions below.
RankingServer rankingServer();

// Points the game at another server, "HOST", "HOST:PORT" or "[IPv6]:PORT".
// Unless a page was chosen by setRankingPage or NIRVELLE_RANKING_PAGE, the page
// follows the host: http://HOST/ranking/dorederozoz.cgi. Returns an error
// text, empty on success; on error nothing changes.
QString setRankingServer(const QString &hostAndPort);

// Chooses the page address; it must be an http:// or https:// address.
// Returns an error text, empty on success.
QString setRankingPage(const QString &url);

// The page of a ranking host when no page was chosen.
QString rankingPageOfHost(const QString &host);
