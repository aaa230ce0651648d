/*
 * Parses the program's own options in two passes around the application object. answerEarly parses
 * the raw argv before any application exists, so help, version and plain errors need no display.
 * read parses again, unless the first pass already succeeded, once the application has taken out
 * its own options. Every usage error goes through usageError, which prints to stderr and exits
 * with status 2, and help exits with 0. Before returning the smoke-test flag, read also rejects
 * stray arguments and applies the ranking server and page.
 */
#include "CommandLine.h"

#include "core/RankingServer.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// Command-line errors end the program with this status, before any window.
constexpr int kUsageError = 2;

// Never returns: std::exit ends the process, so no code after a call runs.
void usageError(const QString &text)
{
    std::fprintf(stderr, "nirvelle: %s\nTry 'nirvelle --help' for the options.\n", qPrintable(text));
    std::exit(kUsageError);
}

} // namespace

CommandLine::CommandLine()
{
    m_parser.setApplicationDescription(
        QStringLiteral("Nirvelle, a quiz for learning perfume names by their pictures."));
    // A self-made help option instead of addHelpOption, so answerHelpAndVersion can print the text
    // itself with the program name put in.
    m_parser.addOption(m_help);
    // Answered through showVersion in answerHelpAndVersion, which prints the version and ends the
    // program.
    m_parser.addVersionOption();
    m_parser.addOption(m_smokeTest);
    m_parser.addOption(m_rankingServer);
    m_parser.addOption(m_rankingPage);
    // "-platform offscreen" is one option of the toolkit, not eight letters.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

void CommandLine::answerEarly(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A toolkit option such as -platform makes this first parse fail as unknown; only a success is
    // remembered, so read can skip its own parse.
    m_parsed = m_parser.parse(arguments);
    if (m_parsed)
        answerHelpAndVersion();
    else if (const QString error = errorBeforeToolkit(); !error.isEmpty())
        usageError(error);
}

Options CommandLine::read()
{
    if (!m_parsed) {
        // By now QApplication has removed the options it recognises, so anything unknown left here
        // is a real error.
        if (!m_parser.parse(QCoreApplication::arguments()))
            usageError(m_parser.errorText());
        // Reached only when the early parse failed because of toolkit options, which is why help
        // and version are looked at again here.
        answerHelpAndVersion();
    }
    // Checked on both paths, because a successful parse still accepts positional arguments.
    if (!m_parser.positionalArguments().isEmpty())
        usageError(QStringLiteral("unexpected argument '%1'").arg(m_parser.positionalArguments().first()));
    chooseRankingServer();
    return {m_parser.isSet(m_smokeTest)};
}

// The toolkit's own options are taken out by the application; any other
// error is said now, even without a display. Empty: let the application
// take its options first.
QString CommandLine::errorBeforeToolkit() const
{
    // Names are compared without dashes, as unknownOptionNames gives them; with "-platform
    // offscreen --help" every unknown name is in this list, so the early pass stays quiet and read
    // answers the help.
    static const QStringList toolkit = {QStringLiteral("platform"),
                                        QStringLiteral("platformpluginpath"),
                                        QStringLiteral("platformtheme"),
                                        QStringLiteral("plugin"),
                                        QStringLiteral("qwindowgeometry"),
                                        QStringLiteral("qwindowicon"),
                                        QStringLiteral("qwindowtitle"),
                                        QStringLiteral("reverse"),
                                        QStringLiteral("session"),
                                        QStringLiteral("display"),
                                        QStringLiteral("geometry"),
                                        QStringLiteral("style"),
                                        QStringLiteral("stylesheet"),
                                        QStringLiteral("widgetcount"),
                                        QStringLiteral("nograb"),
                                        QStringLiteral("dograb"),
                                        QStringLiteral("sync"),
                                        QStringLiteral("title"),
                                        QStringLiteral("name"),
                                        QStringLiteral("visual"),
                                        QStringLiteral("ncols"),
                                        QStringLiteral("cmap")};
    const QStringList unknown = m_parser.unknownOptionNames();
    if (unknown.isEmpty())
        return m_parser.errorText();
    for (const QString &name : unknown)
        if (!toolkit.contains(name))
            return QStringLiteral("Unknown option '%1'.").arg(name);
    // Every unknown name is a toolkit option, so judgement waits for read.
    return {};
}

void CommandLine::chooseRankingServer() const
{
    // An error from the environment ends the program before either option is applied.
    if (const QString error = rankingEnvironmentError(); !error.isEmpty())
        usageError(error);
    if (m_parser.isSet(m_rankingServer))
        if (const QString error = setRankingServer(m_parser.value(m_rankingServer)); !error.isEmpty())
            usageError(QStringLiteral("--ranking-server: %1").arg(error));
    // Applied after the server, which the option's help says the page otherwise follows.
    if (m_parser.isSet(m_rankingPage))
        if (const QString error = setRankingPage(m_parser.value(m_rankingPage)); !error.isEmpty())
            usageError(QStringLiteral("--ranking-page: %1").arg(error));
}

void CommandLine::answerHelpAndVersion()
{
    if (m_parser.isSet(m_help)) {
        QString text = m_parser.helpText();
        // The help text carries a placeholder where the program name goes; it is replaced here
        // because the program prints the text itself.
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("nirvelle"));
        std::fputs(qPrintable(text), stdout);
        std::exit(0);
    }
    // Looked up by name, because the option made by addVersionOption is not kept in a member.
    if (m_parser.isSet(QStringLiteral("version")))
        m_parser.showVersion();
}
