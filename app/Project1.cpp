#include "CommandLine.h"
#include "Unit1.h"

#include "platform/ErrorDisplay.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// The smoke test quits as soon as the main window is first exposed, through
// the menu's own quit, so the settings are saved the way a player's are.
// No one answers a box in a headless check: each is printed, and each but
// a notice about the player's own data (kept as it is) fails it.
class SmokeTest : public QObject
{
public:
    explicit SmokeTest(TMainForm &form) : m_form(form)
    {
        setMessageBoxHandler([this](const MessageRequest &request) {
            std::fprintf(stderr, "nirvelle: %s\n", qPrintable(request.text));
            if (request.icon != MsgIcon::Information)
                m_failed = true;
            return request.buttons == MsgButtons::Ok   ? MsgResult::Ok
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
            QMetaObject::invokeMethod(
                this, [this] { quit(); }, Qt::QueuedConnection);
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
