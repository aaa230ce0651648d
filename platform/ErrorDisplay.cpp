/*
 * Turns an exception into message text and installs a reporter that shows that text in an error
 * box over the active window.
 */
#include "ErrorDisplay.h"

#include "MessageBox.h"

#include <QApplication>

QString errorText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->message();
    return QString::fromLocal8Bit(error.what());
}

void installErrorDisplay()
{
    setErrorReporter([](const std::exception &error) {
        showMessage(errorText(error), MsgIcon::Error, MsgButtons::Ok, 0, QApplication::activeWindow());
    });
}
