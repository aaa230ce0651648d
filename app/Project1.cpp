#include "Unit1.h"

#include "platform/ErrorDisplay.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // Over a file-size limit a write must fail and be reported as a full
    // disk is, not kill the program half-way through a line.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    // The lower-case name is the user's data folder (~/.local/share/nirvelle).
    QApplication::setApplicationName(QStringLiteral("nirvelle"));
    QApplication::setApplicationDisplayName(kApplicationTitle);
    installErrorDisplay();

    TMainForm MainForm;
    MainForm.createStartupWindows();
    MainForm.show();
    reportDataFolderProblems(&MainForm);
    return app.exec();
}
