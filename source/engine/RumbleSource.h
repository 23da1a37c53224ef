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

    /** One sample of process(). */
    float next() noexcept
    {
        const float w = bandPass.processSample (random.nextFloat());
        return lowPass.processSample (std::clamp (30.0f * w, -0.2f, 0.2f) * 0.1f);
    }

private:
    friend class VinylUnit; // steps the left and right channels' sources side by side

    BiquadFilter bandPass;
    FixedOnePole lowPass;
    UniformRandom random;
};
