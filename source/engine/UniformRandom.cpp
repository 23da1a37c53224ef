/*
 * Seeds UniformRandom generators. A process-wide instance counter and seed base, both relaxed
 * atomics, give each new object its own seed. setSeed then scrambles that seed through splitMix
 * into the xorshift state.
 */
#include "UniformRandom.h"

#include <atomic>
#include <chrono>

namespace
{
    std::atomic<std::uint64_t> instanceCounter { 0 };
    std::atomic<std::uint64_t> seedBase { 0 };

    std::uint64_t splitMix (std::uint64_t x) noexcept
    {
        x += 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }
}

UniformRandom::UniformRandom()
{
    const auto instance = instanceCounter.fetch_add (1, std::memory_order_relaxed);
    const auto base = seedBase.load (std::memory_order_relaxed);

    // For example, after setSeedBase (100) the next objects built get seeds 100, 101, 102 in
    // construction order.
    if (base != 0)
    {
        setSeed (base + instance);
        return;
    }

    const auto now = (std::uint64_t) std::chrono::system_clock::now().time_since_epoch().count();
    setSeed (now ^ splitMix (instance));
}

void UniformRandom::setSeed (std::uint64_t seed) noexcept
{
    // Spread nearby seeds apart; xorshift's state must never be zero.
    state = splitMix (seed);
    if (state == 0)
        state = 0x9e3779b97f4a7c15ull;
}

void UniformRandom::setSeedBase (std::uint64_t base) noexcept
{
    seedBase.store (base, std::memory_order_relaxed);
    // The counter restarts so numbering begins at 0 after each new base.
    instanceCounter.store (0, std::memory_order_relaxed);
}
