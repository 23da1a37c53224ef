// Rumble: noise band-passed at 30 Hz, hard-limited, then low-passed at 8 kHz.
#pragma once

#include "BiquadFilter.h"
#include "FixedOnePole.h"
#include "UniformRandom.h"

#include <vector>

class RumbleSource
{
public:
    RumbleSource (int sampleRate, int maxBlockSize);

    void process (float* out, int n);

private:
    BiquadFilter bandPass;
    FixedOnePole lowPass;
    UniformRandom random;
    std::vector<float> work;
};
