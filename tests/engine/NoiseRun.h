// Drives a unit with uniform noise and reports the largest output, or infinity once any sample
// is not finite.
#pragma once

#include "engine/UniformRandom.h"

#include <algorithm>
#include <cmath>
#include <vector>

template <typename Process>
float noiseRunPeak (Process&& process, int samples, std::uint64_t seed, int block = 1024)
{
    UniformRandom random (seed);
    std::vector<float> x ((size_t) block);
    float peak = 0.0f;
    for (int done = 0; done < samples; done += block)
    {
        random.fill (x.data(), block);
        process (x.data(), block);
        for (float v : x)
            peak = std::isfinite (v) ? std::max (peak, std::abs (v)) : INFINITY;
    }
    return peak;
}
