#include "Unit1.h"

#include "platform/ErrorDisplay.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QApplication>

int main(int argc, char *argv[])
{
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
