#include "Unit1.h"

#include "platform/ErrorDisplay.h"
#include "platform/MessageBox.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);
    installErrorDisplay();

    TMainForm MainForm;
    MainForm.createStartupWindows();
    MainForm.show();
    return app.exec();
}
