// Surface hiss: 95 % noise band-passed at 800 Hz, 5 % raw noise, raised a little at higher
// sample rates where the same noise spreads over a wider band.
#pragma once

#include "BiquadFilter.h"
#include "UniformRandom.h"
#include "WhiteNoiseSource.h"


class NoiseSource
{
public:
    NoiseSource (int sampleRate, int maxBlockSize);

    void process (float* out, int n);

    /** One sample of process(). */
    float next() noexcept
    {
        const float u = random.nextFloat();
        const float b = bandPass.processSample (source.next());
        return ((b - u) * 0.95f + u) * sampleRateGain;
    }

    static float sampleRateGainFor (int sampleRate) noexcept;
    float getSampleRateGain() const noexcept { return sampleRateGain; }

private:
    friend class VinylUnit; // steps the left and right channels' sources side by side

    BiquadFilter bandPass;
    WhiteNoiseSource source;
    UniformRandom random;
    float sampleRateGain;
};
