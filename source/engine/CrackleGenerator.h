// Crackle: bursts of 2 kHz-filtered noise wherever a slow noise crosses a threshold, each burst
// as large as the overshoot.
#pragma once

#include "FixedOnePole.h"
#include "UniformRandom.h"
#include "WhiteNoiseSource.h"


class CrackleGenerator
{
public:
    /** thresholdCutoff is normalised and kept at every sample rate; the generator keeps no buffer,
        so maxBlockSize is not needed. */
    CrackleGenerator (double thresholdCutoff, int sampleRate, int maxBlockSize);

    /** Dust rate 0..1: fewer, louder crackles toward 0. Clamped; NaN is ignored. */
    void setRate (float v);
    void process (float* out, int n);

    /** One sample of process(). */
    float next() noexcept
    {
        const float t = thresholdFilter.processSample (random.nextFloat());
        const float s = source.next();
        const float p = 2.0f * t * rateGain;
        return (p >= 1.0f ? p : 0.0f) * levelGain * s;
    }

    float getRateGain() const noexcept  { return rateGain; }
    float getLevelGain() const noexcept { return levelGain; }
    const FixedOnePole& getThresholdFilter() const noexcept { return thresholdFilter; }

    static constexpr double sourceCutoffHz = 2000.0;

private:
    friend class VinylUnit; // steps the left and right channels' sources side by side

    FixedOnePole thresholdFilter;
    WhiteNoiseSource source;
    UniformRandom random;
    float rateGain = 1.0f;
    float levelGain = 1.0f;
};
