// The engine's uniform generator: a small xorshift per object, lock-free and with no shared
// state, giving integers in 0..32767 (the 15-bit range the noise shapes were tuned for).
// Each instance gets its own seed, so left and right channels decorrelate; tests fix the seed
// per object, or for every object constructed afterwards with setSeedBase.
#pragma once

#include <cstdint>

class UniformRandom
{
public:
    /** Seeded from the clock and an instance counter, or from the seed base when one is set. */
    UniformRandom();
    explicit UniformRandom (std::uint64_t seed)     { setSeed (seed); }

    void setSeed (std::uint64_t seed) noexcept;

    /** 0..32767 */
    int nextInt() noexcept
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return (int) ((state * multiplier) >> 49);
    }

    /** nextInt() mapped to -1..+1 on the 2/32767 grid. */
    float nextFloat() noexcept      { return (float) nextInt() * 6.103702e-5f - 1.0f; }

    void fill (float* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = nextFloat();
    }

    /** A nonzero base makes every instance constructed afterwards take base + its instance
        number as its seed: reproducible renders for tests. Zero returns to clock seeding. */
    static void setSeedBase (std::uint64_t base) noexcept;

    /** The generator's raw state, for code that steps several generators side by side. */
    std::uint64_t getState() const noexcept       { return state; }
    void setState (std::uint64_t s) noexcept      { state = s; }

    static constexpr std::uint64_t multiplier = 2685821657736338717ull;

private:
    std::uint64_t state = 1;
};
