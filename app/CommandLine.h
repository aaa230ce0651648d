#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

// What the command line asks of this run.
struct Options
{
    bool smokeTest = false;
};

// The program's command line: --help, --version, --smoke-test,
// --ranking-server and --ranking-page, beside the toolkit's own options. A
// usage error is printed and ends the program with status 2, before any
// window; help and version end it with status 0.
class CommandLine
{
public:
    CommandLine();

    // Help and version need no display, so they are answered before the
    // application starts when the command line is all ours.
    void answerEarly(int argc, char *argv[]);

    // Once the application has taken its own options (-platform, -style, ...)
    // out, whatever is left must be ours. Sets the ranking server and page
    // asked for.
    Options read();

private:
    QString errorBeforeToolkit() const;
    void chooseRankingServer() const;
    void answerHelpAndVersion();

    QCommandLineParser m_parser;
    const QCommandLineOption m_help{{QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Displays this help.")};
    const QCommandLineOption m_smokeTest{
        QStringLiteral("smoke-test"),
        QStringLiteral("Start, show the main window, save the settings and quit: status 0 when no "
                       "warning or error had to be shown (a check of an installation).")};
    const QCommandLineOption m_rankingServer{
        QStringLiteral("ranking-server"),
        QStringLiteral("Sends ranking records to this FTP server (HOST, HOST:PORT, IPv6, [IPv6] or [IPv6]:PORT); the "
                       "ranking page follows it unless --ranking-page is given."),
        QStringLiteral("HOST[:PORT]")};
    const QCommandLineOption m_rankingPage{
        QStringLiteral("ranking-page"), QStringLiteral("Opens this http:// or https:// address as the ranking page."),
        QStringLiteral("URL")};
    bool m_parsed = false;
};
