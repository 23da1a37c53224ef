// Rumble: noise band-passed at 30 Hz, hard-limited, then low-passed at 8 kHz.
#pragma once

#include "BiquadFilter.h"
#include "FixedOnePole.h"
#include "UniformRandom.h"

#include <algorithm>

class RumbleSource
{
public:
    RumbleSource (int sampleRate, int maxBlockSize);

    void process (float* out, int n);

    /** The maths library's tan for the band-pass instead of the close approximation. */
    void setExactMaths (bool exact);

    /** One sample of process(). */
    float next() noexcept
    {
        const float u = random.nextFloat();
        const float w = precise ? (float) preciseBand.processSample (u) : bandPass.processSample (u);
        return lowPass.processSample (std::clamp (30.0f * w, -0.2f, 0.2f) * 0.1f);
    }

private:
    friend class VinylUnit; // steps the left and right channels' sources side by side

    BiquadFilter bandPass;
    FixedOnePole lowPass;
    UniformRandom random;

    // Above BiquadFilter::preciseAboveRate the 30 Hz band runs in double: in float its poles
    // drift ever further, and at 768 kHz the rumble sticks at its limit.
    bool precise;
    BiquadFilter::PreciseStage preciseBand;
};
