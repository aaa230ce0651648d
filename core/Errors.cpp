#include "Errors.h"

#include <cstdio>

namespace {
ErrorReporter &currentReporter()
{
    static ErrorReporter reporter;
    return reporter;
}
} // namespace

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
