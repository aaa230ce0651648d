/*
 * Returns milliseconds from the monotonic clock, or from a test function while one is set.
 */
#include "TickCount.h"

#include <time.h>

namespace {
std::function<quint32()> &source()
{
    static std::function<quint32()> fn;
    return fn;
}
} // namespace

quint32 tickCount()
{
    if (const auto &fn = source())
        return fn();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits, so the value wraps about every 49.7 days.
    return static_cast<quint32>(static_cast<quint64>(ts.tv_sec) * 1000u + static_cast<quint64>(ts.tv_nsec) / 1000000u);
}

void setTickCountSource(std::function<quint32()> fn)
{
    source() = std::move(fn);
}
