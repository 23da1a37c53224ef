#include "TiltEqUnit.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float initialCornerHz = 1000.0f;
    constexpr float shelfQ = 0.7071f;
}

TiltEqUnit::TiltEqUnit (int rate, int maxBlockSize)
    : UnitFrame (rate, maxBlockSize),
      sampleRate (rate),
      lowShelf (BiquadFilter::lowShelf, initialCornerHz / (float) rate, shelfQ, 0.0f),
      highShelf (BiquadFilter::highShelf, initialCornerHz / (float) rate, shelfQ, 0.0f)
{
}

void TiltEqUnit::setTilt (float decibels)
{
    if (std::isnan (decibels))
        return;

    const float g = std::clamp (decibels, -maxTiltDb, maxTiltDb);
    lowShelf.gainRamp.setTarget (-g);
    highShelf.gainRamp.setTarget (g);
}

void TiltEqUnit::setCutoff (float hertz)
{
    if (std::isnan (hertz))
        return;

    const float f = std::clamp (hertz, minCutoffHz, maxCutoffHz) / (float) sampleRate;
    lowShelf.frequencyRamp.setTarget (f);
    highShelf.frequencyRamp.setTarget (f);
}

void TiltEqUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [this] (float* x, int count)
    {
        BiquadFilter::processCascade (lowShelf, highShelf, x, x, count);
    });
}
