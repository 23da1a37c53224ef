#include "RumbleSource.h"

#include <algorithm>

RumbleSource::RumbleSource (int sampleRate, int maxBlockSize)
    : bandPass (BiquadFilter::bandPass, 30.0f / (float) sampleRate, 5.0f, 0.0f),
      lowPass (8000.0 / sampleRate),
      work ((size_t) std::max (1, maxBlockSize), 0.0f)
{
}

void RumbleSource::process (float* out, int n)
{
    float* w = work.data();
    random.fill (w, n);
    bandPass.process (w, w, n);

    for (int i = 0; i < n; ++i)
        out[i] = lowPass.processSample (std::clamp (30.0f * w[i], -0.2f, 0.2f) * 0.1f);
}
