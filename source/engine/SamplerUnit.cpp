#include "SamplerUnit.h"

#include <algorithm>

namespace
{
    constexpr double smootherCutoff = 0.5; // c = exp (-pi): a light smoothing of the steps
}

SamplerUnit::SamplerUnit (int sampleRate, int maxBlockSize)
    : UnitFrame (sampleRate, maxBlockSize),
      smoother (smootherCutoff),
      held ((size_t) getCapacity(), 0.0f)
{
}

void SamplerUnit::setLevels (double newLevels)
{
    if (std::isnan (newLevels))
        return;

    // Both written here, on the audio thread between blocks: the quantiser never sees a new
    // level count with the old step.
    const double l = std::clamp (newLevels, minLevels, maxLevels);
    levels = (float) l;
    levelStep = (float) (1.0 / l);
}

void SamplerUnit::setRate (double rate)
{
    if (std::isnan (rate))
        return;

    holdRate = (float) std::clamp (rate, minRate, maxRate);
    holdPhase = 0.0f;
    preFilter.cutoffRamp.setTarget (0.5f * holdRate);
    postFilter.cutoffRamp.setTarget (0.5f * holdRate);
}

void SamplerUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [this] (float* x, int count)
    {
        preFilter.process (x, x, count);

        float* h = held.data();
        for (int i = 0; i < count; ++i)
        {
            const float p = holdRate + holdPhase;
            if (p >= 1.0f)
            {
                holdPhase = p - 1.0f;
                heldValue = quantise (x[i], levels, levelStep);
            }
            else
            {
                holdPhase = p;
            }
            h[i] = heldValue;
        }

        smoother.process (h, x, count);
        postFilter.process (x, x, count);
    });
}
