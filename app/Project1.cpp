#include "Unit1.h"

#include "core/RankingServer.h"
#include "platform/ErrorDisplay.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// Command-line errors end the program with this status, before any window.
constexpr int kUsageError = 2;

struct Options {
    bool smokeTest = false;
};

void usageError(const QString &text)
{
    std::fprintf(stderr, "nirvelle: %s\nTry 'nirvelle --help' for the options.\n", qPrintable(text));
    std::exit(kUsageError);
}

class CommandLine
{
public:
    CommandLine()
    {
        m_parser.setApplicationDescription(
            QStringLiteral("Nirvelle, a quiz for learning perfume names by their pictures."));
        m_parser.addOption(m_help);
        m_parser.addVersionOption();
        m_parser.addOption(m_smokeTest);
        m_parser.addOption(m_rankingServer);
        m_parser.addOption(m_rankingPage);
        // "-platform offscreen" is one option of the toolkit, not eight letters.
        m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    }

    // Help and version need no display, so they are answered before the
    // application starts when the command line is all ours.
    void answerEarly(int argc, char *argv[])
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        m_parsed = m_parser.parse(arguments);
        if (m_parsed)
            answerHelpAndVersion();
        else if (const QString error = errorBeforeToolkit(); !error.isEmpty())
            usageError(error);
    }

    // Once the application has taken its own options (-platform, -style, ...)
    // out, whatever is left must be ours.
    Options read()
    {
        if (!m_parsed) {
            if (!m_parser.parse(QCoreApplication::arguments()))
                usageError(m_parser.errorText());
            answerHelpAndVersion();
        }
        if (!m_parser.positionalArguments().isEmpty())
            usageError(QStringLiteral("unexpected argument '%1'").arg(m_parser.positionalArguments().first()));
        chooseRankingServer();
        return {m_parser.isSet(m_smokeTest)};
    }

private:
    // The toolkit's own options are taken out by the application; any other
    // error is said now, even without a display. Empty: let the application
    // take its options first.
    QString errorBeforeToolkit() const
    {
        static const QStringList toolkit = {
            QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
            QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
            QStringLiteral("qwindowtitle"), QStringLiteral("reverse"), QStringLiteral("session"),
            QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("style"),
            QStringLiteral("stylesheet"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
            QStringLiteral("dograb"), QStringLiteral("sync"), QStringLiteral("title"), QStringLiteral("name"),
            QStringLiteral("visual"), QStringLiteral("ncols"), QStringLiteral("cmap")};
        const QStringList unknown = m_parser.unknownOptionNames();
        if (unknown.isEmpty())
            return m_parser.errorText();
        for (const QString &name : unknown)
            if (!toolkit.contains(name))
                return QStringLiteral("Unknown option '%1'.").arg(name);
        return {};
    }

    void chooseRankingServer() const
    {
        if (const QString error = rankingEnvironmentError(); !error.isEmpty())
            usageError(error);
        if (m_parser.isSet(m_rankingServer))
            if (const QString error = setRankingServer(m_parser.value(m_rankingServer)); !error.isEmpty())
                usageError(QStringLiteral("--ranking-server: %1").arg(error));
        if (m_parser.isSet(m_rankingPage))
            if (const QString error = setRankingPage(m_parser.value(m_rankingPage)); !error.isEmpty())
                usageError(QStringLiteral("--ranking-page: %1").arg(error));
    }

    void answerHelpAndVersion()
    {
        if (m_parser.isSet(m_help)) {
            QString text = m_parser.helpText();
            text.replace(QStringLiteral("<executable_name>"), QStringLiteral("nirvelle"));
            std::fputs(qPrintable(text), stdout);
            std::exit(0);
        }
        if (m_parser.isSet(QStringLiteral("version")))
            m_parser.showVersion();
    }

    QCommandLineParser m_parser;
    const QCommandLineOption m_help{{QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Displays this help.")};
    const QCommandLineOption m_smokeTest{
        QStringLiteral("smoke-test"),
        QStringLiteral("Start, show the main window, save the settings and quit: status 0 when no "
                       "message had to be shown (a check of an installation).")};
    const QCommandLineOption m_rankingServer{
        QStringLiteral("ranking-server"),
        QStringLiteral("Sends ranking records to this FTP server (HOST, HOST:PORT, IPv6 or [IPv6]:PORT); the "
                       "ranking page follows it unless --ranking-page is given."),
        QStringLiteral("HOST[:PORT]")};
    const QCommandLineOption m_rankingPage{QStringLiteral("ranking-page"),
                                           QStringLiteral("Opens this http:// or https:// address as the ranking page."),
                                           QStringLiteral("URL")};
    bool m_parsed = false;
};

// The smoke test quits as soon as the main window is first exposed, through
// the menu's own quit, so the settings are saved the way a player's are.
// No one answers a box in a headless check: each is printed, and each but
// a notice about the player's own data (kept as it is) fails it.
class SmokeTest : public QObject
{
public:
    explicit SmokeTest(TMainForm &form)
        : m_form(form)
    {
        setMessageBoxHandler([this](const MessageRequest &request) {
            std::fprintf(stderr, "nirvelle: %s\n", qPrintable(request.text));
            if (request.icon != MsgIcon::Information)
                m_failed = true;
            return request.buttons == MsgButtons::Ok ? MsgResult::Ok
                   : request.buttons == MsgButtons::YesNo ? MsgResult::No
                                                           : MsgResult::Cancel;
        });
    }
    ~SmokeTest() override { setMessageBoxHandler({}); }

    // Call after the window is shown.
    void watch() { m_form.windowHandle()->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && m_form.windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, [this] { quit(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void quit()
    {
        m_form.findChild<QAction *>(QStringLiteral("mnuEnd"))->trigger();
        QCoreApplication::exit(m_failed || m_form.isVisible() ? 1 : 0);
    }

    TMainForm &m_form;
    bool m_failed = false;
};

} // namespace

int main(int argc, char *argv[])
{
    // Over a file-size limit a write must fail and be reported as a full
    // disk is, not kill the program half-way through a line.
    std::signal(SIGXFSZ, SIG_IGN);
    // The lower-case name is the user's data folder (~/.local/share/nirvelle).
    QApplication::setApplicationName(QStringLiteral("nirvelle"));
    QApplication::setApplicationVersion(QStringLiteral(NIRVELLE_VERSION));
    CommandLine commandLine;
    commandLine.answerEarly(argc, argv);

    QApplication app(argc, argv);
    const Options options = commandLine.read();
    QApplication::setApplicationDisplayName(kApplicationTitle);
    QGuiApplication::setDesktopFileName(QStringLiteral(NIRVELLE_APP_ID));
    QApplication::setWindowIcon(programIcon());
    installErrorDisplay();

    TMainForm MainForm;
    std::optional<SmokeTest> smokeTest;
    if (options.smokeTest)
        smokeTest.emplace(MainForm);
    if (!holdPlayerFolder(&MainForm))
        return 1;
    MainForm.startUp();
    MainForm.show();
    if (smokeTest) {
        // The exit status is the smoke test's alone.
        QApplication::setQuitOnLastWindowClosed(false);
        smokeTest->watch();
    }
    reportDataFolderProblems(&MainForm);
    return app.exec();
}
