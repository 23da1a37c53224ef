/*
 * Filtered uniform noise: next() draws a random value and passes it through the one-pole, and
 * process() fills a block by calling it per sample.
 */
#include "WhiteNoiseSource.h"

WhiteNoiseSource::WhiteNoiseSource (double normalisedCutoff)
    : filter (normalisedCutoff)
{
}

WhiteNoiseSource::WhiteNoiseSource (double normalisedCutoff, std::uint64_t seed)
    : filter (normalisedCutoff), random (seed)
{
}

void WhiteNoiseSource::process (float* out, int n)
{
    WhiteNoiseSource s = *this; // a local copy: its state stays in registers
    for (int i = 0; i < n; ++i)
        out[i] = s.next();
    *this = s;
}
