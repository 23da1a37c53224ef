#include "NoiseSource.h"

#include <algorithm>

NoiseSource::NoiseSource (int sampleRate, int maxBlockSize)
    : bandPass (BiquadFilter::bandPass, 800.0f / (float) sampleRate, 2.0f, 0.0f),
      source (2000.0 / sampleRate),
      sampleRateGain (sampleRateGainFor (sampleRate)),
      raw ((size_t) std::max (1, maxBlockSize), 0.0f),
      band ((size_t) std::max (1, maxBlockSize), 0.0f)
{
}

float NoiseSource::sampleRateGainFor (int sampleRate) noexcept
{
    if (sampleRate <= 44100) return 1.0f;
    if (sampleRate <= 48000) return 1.06f;
    if (sampleRate <= 88200) return 1.11f;
    return 1.21f;
}

void NoiseSource::process (float* out, int n)
{
    float* u = raw.data();
    float* b = band.data();
    random.fill (u, n);
    source.process (b, n);
    bandPass.process (b, b, n);

    for (int i = 0; i < n; ++i)
        out[i] = ((b[i] - u[i]) * 0.95f + u[i]) * sampleRateGain;
}
