#include "WowUnit.h"

#include "FastMath.h"
#include "ForceInline.h"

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

GRAINFOLD_ALWAYS_INLINE WowUnit::Read WowUnit::advance (float& wavePhase, int& w) noexcept
{
    wavePhase += increment;
    if (wavePhase > 1.0f)
        wavePhase -= 2.0f;

    const double maxDelay = length - 1;
    const float l = (1.0f - std::abs (wavePhase)) * 2.0f * wavePhase + 0.5f;
    const double d = depthRamp.next();
    const double delay = std::clamp (maxDelay * l * d, 0.0, maxDelay);

    double pos = w - delay;
    if (pos < 0.0)
        pos += length;
    w = w + 1 < length ? w + 1 : 0;

    const int i = std::min ((int) pos, length - 1);
    return { i, i + 1 < length ? i + 1 : 0, pos - i };
}

void WowUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [this] (float* x, int count)
    {
        if (! depthRamp.isRamping() && depthRamp.getTarget() == 0.0)
        {
            runStill (x, count);
            return;
        }

        for (int k = 0; k < count; ++k)
        {
            line[(size_t) writeIndex] = x[k];
            const Read r = advance (phase, writeIndex);
            x[k] = r.from (line.data());
        }
    });
}

void WowUnit::processPair (WowUnit& left, WowUnit& right, float* xl, float* xr, int n)
{
    const bool still = ! left.depthRamp.isRamping() && left.depthRamp.getTarget() == 0.0;
    const bool alike = left.length == right.length && left.writeIndex == right.writeIndex && left.phase == right.phase
                    && left.increment == right.increment && left.depthRamp.hasSameState (right.depthRamp);

    const bool paired = ! still && alike && runPaired (left, right, xl, xr, n, [&left, &right] (float* l, float* r, int count)
    {
        float* const lineL = left.line.data();
        float* const lineR = right.line.data();
        float phase = left.phase;
        int w = left.writeIndex;

        for (int k = 0; k < count; ++k)
        {
            lineL[w] = l[k];
            lineR[w] = r[k];
            const Read at = left.advance (phase, w);
            l[k] = at.from (lineL);
            r[k] = at.from (lineR);
        }

        left.phase = right.phase = phase;
        left.writeIndex = right.writeIndex = w;
        right.depthRamp = left.depthRamp;
    });

    if (! paired)
    {
        left.process (xl, xl, n);
        right.process (xr, xr, n);
    }
}

void WowUnit::runStill (float* x, int count)
{
    // Depth zero: the delay is zero and the read lands on the sample just written with a fraction
    // of zero; of the interpolation only its edge cases are left (an infinite neighbour, the sign
    // of a zero), so the neighbour still enters. The wave runs on.
    for (int k = 0; k < count; ++k)
    {
        phase += increment;
        if (phase > 1.0f)
            phase -= 2.0f;
    }

    const auto still = [] (float neighbour, float s)
    {
        return (float) ((neighbour - s) * 0.0 + s);
    };

    float* const l = line.data();
    int w = writeIndex;
    for (int k = 0; k < count;)
    {
        // A stretch whose neighbours (one slot on) stay inside the line. Each sample's neighbour
        // is read before its slot is written, as one by one.
        const int run = std::min (count - k, length - 1 - w);
        int m = 0;
       #if GRAINFOLD_FASTMATH_SSE2
        const __m128d zero = _mm_setzero_pd();
        for (; m + 4 <= run; m += 4)
        {
            const __m128 s = _mm_loadu_ps (x + k + m);
            const __m128 neighbour = _mm_loadu_ps (l + w + m + 1);
            _mm_storeu_ps (l + w + m, s);
            const __m128 d = _mm_sub_ps (neighbour, s);
            const __m128d low = _mm_add_pd (_mm_mul_pd (_mm_cvtps_pd (d), zero), _mm_cvtps_pd (s));
            const __m128d high = _mm_add_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (d, d)), zero),
                                             _mm_cvtps_pd (_mm_movehl_ps (s, s)));
            _mm_storeu_ps (x + k + m, _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)));
        }
       #endif
        for (; m < run; ++m)
        {
            const float s = x[k + m];
            l[w + m] = s;
            x[k + m] = still (l[w + m + 1], s);
        }
        k += run;
        w += run;

        if (k < count && w == length - 1) // the last slot: its neighbour is the first
        {
            const float s = x[k];
            l[w] = s;
            x[k] = still (l[0], s);
            ++k;
            w = 0;
        }
    }
    writeIndex = w;
}

void WowUnit::clearSignalState() noexcept
{
    // The write position and the wave's phase stay: only the line's contents were signal.
    std::fill (line.begin(), line.end(), 0.0f);
}
