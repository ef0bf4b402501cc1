// The random source of the mixing run: one generator, seeded once, whose draw Random(n) gives
// every value from 0 to n-1 with exactly the same chance.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>

namespace mixing {

// A value below n from a 32-bit engine, without the bias of a plain modulo: draws that fall in
// the incomplete last block of n values are thrown back.
template <class Engine> std::uint32_t UniformBelow(Engine& engine, std::uint32_t n) {
    static_assert(Engine::min() == 0 && Engine::max() == UINT32_MAX);
    const std::uint32_t rejectFrom = UINT32_MAX - (UINT32_MAX % n + 1) % n; // last usable draw
    std::uint32_t draw = 0;
    do {
        draw = static_cast<std::uint32_t>(engine());
    } while (draw > rejectFrom);
    return draw % n;
}

std::uint32_t MillisecondsSinceMidnightUtc(std::chrono::system_clock::time_point when);

class TRandomSource {
public:
    void Seed(std::uint32_t seed) { engine_.seed(seed); }
    void SeedFromClock() { Seed(MillisecondsSinceMidnightUtc(std::chrono::system_clock::now())); }
    // 0 to n-1; n must be at least 1 (ERangeError otherwise).
    std::uint32_t Random(std::uint32_t n);

private:
    std::mt19937 engine_;
};

} // namespace mixing
