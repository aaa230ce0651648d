/*
 * Builds file error messages and routes caught errors to one process-wide reporter. While no
 * reporter is installed, errors print to standard error.
 */
#include "Errors.h"

#include <QDir>

#include <cstdio>
#include <cstring>

namespace {
ErrorReporter &currentReporter()
{
    // This function-local static is built on first use, so it exists whenever either function
    // below runs.
    static ErrorReporter reporter;
    return reporter;
}
} // namespace

EInOutError EInOutError::forFile(const QString &path, const QString &reason)
{
    return EInOutError(QStringLiteral("%1 の入出力に失敗しました。(%2)").arg(QDir::toNativeSeparators(path), reason));
}

EInOutError EInOutError::forFile(const QString &path, int error)
{
    return forFile(path, QString::fromLocal8Bit(std::strerror(error)));
}

void setErrorReporter(ErrorReporter reporter)
{
    currentReporter() = std::move(reporter);
}

void reportError(const std::exception &error)
{
    if (const auto &reporter = currentReporter())
        reporter(error);
    else
        std::fprintf(stderr, "%s\n", error.what());
}
