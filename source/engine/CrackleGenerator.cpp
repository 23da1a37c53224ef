#include "CrackleGenerator.h"

#include <algorithm>
#include <cmath>

CrackleGenerator::CrackleGenerator (double thresholdCutoff, int sampleRate, int maxBlockSize)
    : thresholdFilter (thresholdCutoff),
      source (sourceCutoffHz / sampleRate),
      slowNoise ((size_t) std::max (1, maxBlockSize), 0.0f),
      burstNoise ((size_t) std::max (1, maxBlockSize), 0.0f)
{
}

void CrackleGenerator::setRate (float v)
{
    if (std::isnan (v))
        return;

    v = std::clamp (v, 0.0f, 1.0f);
    levelGain = (float) std::pow (10.0, (4.0 - 4.0 * v) / 20.0); // +4 dB at 0, 0 dB at 1
    rateGain = (float) std::pow (10.0, (2.0 * v - 2.0) / 20.0);  // -2 dB at 0, 0 dB at 1
}

void CrackleGenerator::process (float* out, int n)
{
    float* t = slowNoise.data();
    float* s = burstNoise.data();
    random.fill (t, n);
    source.process (s, n);
    thresholdFilter.process (t, t, n);

    for (int i = 0; i < n; ++i)
    {
        const float p = 2.0f * t[i] * rateGain;
        out[i] = (p >= 1.0f ? p : 0.0f) * levelGain * s[i];
    }
}
