#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The program's standard error: carries only a message text, which the
// top-level handler shows to the player.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// An input/output failure of a file operation.
class EInOutError : public Exception
{
public:
    using Exception::Exception;

    // The message names the file and the system's reason.
    static EInOutError forFile(const QString &path, const QString &reason);
    // The same, with the system's text for an errno value as the reason.
    static EInOutError forFile(const QString &path, int error);
};

#include <functional>

// The application's top-level error display. Code that catches an error at
// an event boundary (a timer tick, a widget handler) hands it here; the
// program installs a reporter that shows a message box.
using ErrorReporter = std::function<void(const std::exception &)>;
void setErrorReporter(ErrorReporter reporter);
void reportError(const std::exception &error);
