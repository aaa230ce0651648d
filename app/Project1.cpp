#include "Unit1.h"

#include "platform/ErrorDisplay.h"
#include "platform/MessageBox.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // Over a file-size limit a write must fail and be reported as a full
    // disk is, not kill the program half-way through a line.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);
    installErrorDisplay();

    TMainForm MainForm;
    MainForm.createStartupWindows();
    MainForm.show();
    return app.exec();
}
