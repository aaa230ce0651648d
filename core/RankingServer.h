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
// once, on the first call; a malformed value is left out and said by
// rankingEnvironmentError) and by the two functions below.
RankingServer rankingServer();

// What was wrong with NIRVELLE_RANKING_SERVER or NIRVELLE_RANKING_PAGE, one
// line each, naming the variable; empty when both were usable or unset.
QString rankingEnvironmentError();

// Points the game at another server: a host name or IPv4 address with an
// optional ":PORT", "[IPv6]" with an optional ":PORT", or a bare IPv6
// address (port 21). Anything else is refused ("127.0.0.1:21:21", "a:b:c").
// Unless a page was chosen by setRankingPage or NIRVELLE_RANKING_PAGE, the page
// follows the host: http://HOST/ranking/dorederozoz.cgi. Returns an error
// text, empty on success; on error nothing changes.
QString setRankingServer(const QString &hostAndPort);

// Chooses the page address; it must be an http:// or https:// address.
// Returns an error text, empty on success.
QString setRankingPage(const QString &url);

// The page of a ranking host when no page was chosen.
QString rankingPageOfHost(const QString &host);
