// Low-passed white noise: uniform values on the 2/32767 grid through a fixed one-pole.
#pragma once

#include "FixedOnePole.h"
#include "UniformRandom.h"

#include <cstdint>

class WhiteNoiseSource
{
public:
    explicit WhiteNoiseSource (double normalisedCutoff = 0.5);
    WhiteNoiseSource (double normalisedCutoff, std::uint64_t seed);

    void process (float* out, int n);

    float next() noexcept   { return filter.processSample (random.nextFloat()); }

    void setCutoff (double normalisedCutoff)    { filter.setCutoff (normalisedCutoff); }

    FixedOnePole filter;
    UniformRandom random;
};
