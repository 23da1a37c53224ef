// Fixes the seeds of every random generator constructed while it lives, so that two units or two
// engines built under the same seeds run the same random sequences.
#pragma once

#include "engine/LcgRandom.h"
#include "engine/UniformRandom.h"

#include <cstdint>

struct FixedSeeds
{
    explicit FixedSeeds (std::uint64_t base) { UniformRandom::setSeedBase (base); LcgRandom::setSeedBase ((std::int64_t) base); }
    ~FixedSeeds()                            { UniformRandom::setSeedBase (0); LcgRandom::setSeedBase (0); }

    FixedSeeds (const FixedSeeds&) = delete;
    FixedSeeds& operator= (const FixedSeeds&) = delete;
};
