#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The program's standard error: carries only a message text, which the
// top-level handler shows to the player.
class Exception : public std::exception
{
public:
    explicit Exception(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }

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
};
