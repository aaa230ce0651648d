#pragma once

#include <functional>

// The one process-wide pseudo-random generator. Every drawing step reseeds it
// from the time of day first, so two steps at the same clock reading start
// from the same state.
namespace rng {

// Milliseconds since midnight; the source of every reseed.
using TimeOfDayClock = std::function<int()>;

// Replaces the reseeding clock; an empty function restores the real time of day.
void setTimeOfDayClock(TimeOfDayClock clock);

// Reseeds from the clock's current reading.
void randomize();

// A uniform integer from 0 to n - 1; 0 when n < 1.
int random(int n);

} // namespace rng
