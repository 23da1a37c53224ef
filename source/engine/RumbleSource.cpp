/*
 * Generates rumble one next() at a time; above the precise rate the band-pass runs through a
 * double stage that copies its coefficients.
 */
#include "RumbleSource.h"

RumbleSource::RumbleSource (int sampleRate, int /*maxBlockSize*/)
    : bandPass (BiquadFilter::bandPass, 30.0f / (float) sampleRate, 5.0f, 0.0f),
      lowPass (8000.0 / sampleRate),
      precise (sampleRate > BiquadFilter::preciseAboveRate)
{
    preciseBand.setCoefficients (bandPass);
}

void RumbleSource::setExactMaths (bool exact)
{
    bandPass.setExactMaths (exact);
    // The coefficients are copied again so that the double stage follows the new setting.
    preciseBand.setCoefficients (bandPass);
}

void RumbleSource::process (float* out, int n)
{
    RumbleSource r = *this; // a local copy: its state stays in registers
    for (int i = 0; i < n; ++i)
        out[i] = r.next();
    *this = r;
}
