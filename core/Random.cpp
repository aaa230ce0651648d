/*
 * One engine for the whole process, seeded by randomize from a time-of-day clock that can be
 * swapped; until it is seeded, the engine runs from its default seed. random draws evenly below n
 * by rejecting a small biased band.
 */
#include "Random.h"

#include <QTime>

#include <cstdint>
#include <random>

namespace rng {

namespace {

int realTimeOfDay()
{
    return QTime::currentTime().msecsSinceStartOfDay();
}

TimeOfDayClock &currentClock()
{
    static TimeOfDayClock clock = realTimeOfDay;
    return clock;
}

std::mt19937 &generator()
{
    static std::mt19937 engine;
    return engine;
}

} // namespace

void setTimeOfDayClock(TimeOfDayClock clock)
{
    // An empty clock restores the real time of day.
    currentClock() = clock ? std::move(clock) : TimeOfDayClock(realTimeOfDay);
}

void randomize()
{
    generator().seed(static_cast<std::uint32_t>(currentClock()()));
}

int random(int n)
{
    if (n < 1)
        return 0;
    // Drop the lowest 2^32 mod n outputs so that every remainder is equally likely.
    const auto range = static_cast<std::uint32_t>(n);
    // 0 - range wraps to 2^32 - range, so this is 2^32 mod n: for n = 3 it is 1, so a draw of 0 is
    // drawn again.
    const std::uint32_t threshold = (0u - range) % range;
    std::uint32_t x;
    do
        x = static_cast<std::uint32_t>(generator()());
    while (x < threshold);
    return static_cast<int>(x % range);
}

} // namespace rng
