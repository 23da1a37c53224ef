// Surface hiss: 95 % noise band-passed at 800 Hz, 5 % raw noise, raised a little at higher
// sample rates where the same noise spreads over a wider band.
#pragma once

#include "BiquadFilter.h"
#include "UniformRandom.h"
#include "WhiteNoiseSource.h"

#include <vector>

class NoiseSource
{
public:
    NoiseSource (int sampleRate, int maxBlockSize);

    void process (float* out, int n);

    static float sampleRateGainFor (int sampleRate) noexcept;
    float getSampleRateGain() const noexcept { return sampleRateGain; }

private:
    BiquadFilter bandPass;
    WhiteNoiseSource source;
    UniformRandom random;
    float sampleRateGain;
    std::vector<float> raw, band;
};
