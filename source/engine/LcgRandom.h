// The 48-bit linear congruential generator behind the flutter oscillators: the same arithmetic as
// juce::Random (nextInt, nextInt (max), nextFloat), kept here because the engine has no JUCE.
// One state per object; seeded from the clock and an instance counter, or fixed by tests: per
// object with setSeed, or for every object constructed afterwards with setSeedBase.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

class LcgRandom
{
public:
    LcgRandom() : seed (seedFromClock()) {}
    explicit LcgRandom (std::int64_t s) : seed (s) {}

    void setSeed (std::int64_t s) noexcept { seed = s; }

    int nextInt() noexcept
    {
        seed = (std::int64_t) ((((std::uint64_t) seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        return (int) (seed >> 16);
    }

    /** 0 .. maxValue - 1. */
    int nextInt (int maxValue) noexcept
    {
        return (int) ((((unsigned int) nextInt()) * (std::uint64_t) maxValue) >> 32);
    }

    /** 0 .. 1 - epsilon. */
    float nextFloat() noexcept
    {
        const float result = (float) (std::uint32_t) nextInt()
                             / ((float) std::numeric_limits<std::uint32_t>::max() + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

    /** A nonzero base makes every instance constructed afterwards take base + its instance
        number as its seed. Zero returns to clock seeding. */
    static void setSeedBase (std::int64_t base) noexcept
    {
        seedBase() = base;
        instanceCounter() = 0;
    }

    /** Milliseconds since the epoch mixed with an instance counter, so that instances built in
        the same millisecond (a left and a right unit) still run different sequences. */
    static std::int64_t seedFromClock() noexcept
    {
        const std::int64_t count = ++instanceCounter();
        if (const std::int64_t base = seedBase(); base != 0)
            return base + count;

        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (
                            std::chrono::system_clock::now().time_since_epoch()).count();
        return (std::int64_t) ms ^ (std::int64_t) ((std::uint64_t) count * 0x9e3779b97f4a7c15ULL);
    }

private:
    static std::atomic<std::int64_t>& seedBase() noexcept       { static std::atomic<std::int64_t> b { 0 }; return b; }
    static std::atomic<std::int64_t>& instanceCounter() noexcept { static std::atomic<std::int64_t> c { 0 }; return c; }

    std::int64_t seed;
};
