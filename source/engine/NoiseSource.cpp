/*
 * Builds the hiss from an 800 Hz band-pass over white noise with a sample-rate gain, and fills
 * blocks from a local copy.
 */
#include "NoiseSource.h"

NoiseSource::NoiseSource (int sampleRate, int /*maxBlockSize*/)
    : bandPass (BiquadFilter::bandPass, 800.0f / (float) sampleRate, 2.0f, 0.0f),
      source (2000.0 / sampleRate),
      sampleRateGain (sampleRateGainFor (sampleRate))
{
}

float NoiseSource::sampleRateGainFor (int sampleRate) noexcept
{
    if (sampleRate <= 44100) return 1.0f;
    if (sampleRate <= 48000) return 1.06f;
    if (sampleRate <= 88200) return 1.11f;
    // 96000 Hz, above 88200, takes 1.21.
    return 1.21f;
}

void NoiseSource::process (float* out, int n)
{
    NoiseSource s = *this; // a local copy: its state stays in registers
    for (int i = 0; i < n; ++i)
        out[i] = s.next();
    *this = s;
}
