#pragma once

#include <cstdint>

namespace demo {

// SplitMix64: small, fixed and the same on every platform, so the demo
// catalogue comes out byte for byte the same on every build.
class Prng
{
public:
    explicit Prng(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in 0 .. n-1 (n > 0); the bias of the remainder is negligible
    // for the small ranges used here.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

    // Uniform in lo .. hi inclusive.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }

private:
    std::uint64_t m_state;
};

} // namespace demo
