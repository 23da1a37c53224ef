#include "WowUnit.h"

#include <algorithm>
#include <cmath>

int WowUnit::lineLength (int sampleRate, double lfoRateHz, double depthSemitones)
{
    // The longest delay whose sweep over half a cycle reaches the given pitch deviation.
    constexpr double twoPi = 6.283185307179586;
    return 1 + (int) (sampleRate * (std::pow (2.0, depthSemitones / 12.0) - 1.0) / (twoPi * lfoRateHz));
}

WowUnit::WowUnit (int sr, int maxBlockSize, double lfoRateHz, double depthSemitones)
    : UnitFrame (sr, maxBlockSize),
      rate (lfoRateHz), semitones (depthSemitones), sampleRate (sr),
      increment ((float) (lfoRateHz / sr)),
      length (std::max (2, lineLength (sr, lfoRateHz, depthSemitones))),
      line ((size_t) length, 0.0f)
{
    depthRamp.reset (sr, 0.01);
}

void WowUnit::setDepth (float depth)
{
    if (std::isnan (depth))
        return;

    depthRamp.setTarget (std::clamp ((double) depth, 0.0, 1.0));
}

void WowUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [this] (float* x, int count)
    {
        if (! depthRamp.isRamping() && depthRamp.getTarget() == 0.0)
        {
            // Depth zero: the delay is zero, the read lands on the sample just written with a
            // fraction of zero, and only the arithmetic's edge cases (an infinite neighbour, the
            // sign of a zero) are left of the interpolation.
            for (int k = 0; k < count; ++k)
            {
                const float s = x[k];
                line[(size_t) writeIndex] = s;

                phase += increment;
                if (phase > 1.0f)
                    phase -= 2.0f;

                writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
                x[k] = (float) ((line[(size_t) writeIndex] - s) * 0.0 + s);
            }
            return;
        }

        const double maxDelay = length - 1;

        for (int k = 0; k < count; ++k)
        {
            line[(size_t) writeIndex] = x[k];

            phase += increment;
            if (phase > 1.0f)
                phase -= 2.0f;

            const float l = (1.0f - std::abs (phase)) * 2.0f * phase + 0.5f;
            const double d = depthRamp.next();
            const double delay = std::clamp (maxDelay * l * d, 0.0, maxDelay);

            double pos = writeIndex - delay;
            if (pos < 0.0)
                pos += length;
            writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;

            const int i = std::min ((int) pos, length - 1);
            const int j = i + 1 < length ? i + 1 : 0;
            x[k] = (float) ((line[(size_t) j] - line[(size_t) i]) * (pos - i) + line[(size_t) i]);
        }
    });
}
