/*
 * Runs a one-pole low-pass whose pole follows a cutoff ramp. polesAhead steps the ramp, turns each
 * cutoff into a pole and leaves c and b at the last one. processWithPoles then filters those
 * samples with their own poles and the rest with c and b, carrying the state z from call to call.
 * processKeeping hands the poles out so that processTaking can run a second filter with them
 * instead of working them out again.
 */
#include "OnePoleFilter.h"

#include "TwoLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int OnePoleFilter::polesAhead (float* poles, int n) noexcept
{
    // The ramp is stepped in a copy and written back, at most n steps, so a ramp longer than the
    // block goes on in the next call.
    LinearSmoother<float> ramp = cutoffRamp;
    int count = 0;
    for (; count < n && ramp.isRamping(); ++count)
        poles[count] = ramp.next();
    cutoffRamp = ramp;

    if (count == 0)
        return 0;

    int i = 0;
   #if GRAINFOLD_FASTMATH_SSE2
    // Two poles at a time, the very bits of poleFor().
    if (! exactMaths)
    {
        const __m128d minusTwoPi = _mm_set1_pd (-twoPi);
        // Two poles per pass: with count 5, the lanes take poles 0 to 3 and the loop below takes
        // pole 4.
        for (; i + 2 <= count; i += 2)
        {
            const __m128d e = fastmath::fine::lanes::exp (_mm_mul_pd (minusTwoPi, twolanes::loadWidened (poles + i)));
            twolanes::storeNarrowed (poles + i, e);
        }
    }
   #endif
    for (; i < count; ++i)
        poles[i] = poleFor (poles[i]);

    // Samples after the ramp keep its last pole, and b = 1 - c keeps the gain at DC at one.
    c = poles[count - 1];
    b = 1.0f - c;
    return count;
}

void OnePoleFilter::processWithPoles (const float* in, float* out, int n, const float* poles, int count) noexcept
{
    float zz = z;
    int i = 0;
    for (; i < count; ++i)
    {
        const float cc = poles[i];
        zz = (1.0f - cc) * in[i] + cc * zz;
        out[i] = zz;
    }

    const float cc = c, bb = b;
    for (; i < n; ++i)
    {
        zz = bb * in[i] + cc * zz;
        out[i] = zz;
    }
    z = zz;
}

int OnePoleFilter::processRamp (const float* in, float* out, int n, float* poles)
{
    // The poles of a stretch first, then the filter over it; a stretch at a time when the caller
    // keeps no poles.
    if (poles != nullptr)
    {
        const int count = polesAhead (poles, n);
        processWithPoles (in, out, count, poles, count);
        return count;
    }

    constexpr int stretch = 64;
    float own[stretch];
    int done = 0;
    // With n 200 and 150 ramp steps left, this runs stretches of 64, 64 and 22 and returns 150.
    while (done < n && cutoffRamp.isRamping())
    {
        const int count = polesAhead (own, std::min (stretch, n - done));
        processWithPoles (in + done, out + done, count, own, count);
        done += count;
    }
    return done;
}

void OnePoleFilter::process (const float* in, float* out, int n)
{
    int i = cutoffRamp.isRamping() ? processRamp (in, out, n, nullptr) : 0;

    // Idle: the coefficients and state in locals.
    const float cc = c, bb = b;
    float zz = z;
    for (; i < n; ++i)
    {
        zz = bb * in[i] + cc * zz;
        out[i] = zz;
    }
    z = zz;
}

int OnePoleFilter::processKeeping (const float* in, float* out, int n, float* poles)
{
    const int kept = processRamp (in, out, n, poles);
    process (in + kept, out + kept, n - kept);
    return kept;
}

void OnePoleFilter::processTaking (const float* in, float* out, int n, const float* poles, int count,
                                   const OnePoleFilter& other)
{
    // The other's ending setting is taken first, so samples past count run on its final c and b.
    takeSettingFrom (other);
    processWithPoles (in, out, n, poles, count);
}

bool OnePoleFilter::hasSameSettingAs (const OnePoleFilter& other) const noexcept
{
    // These are compared as bits, so 0.0 and -0.0 count as different.
    const float mine[] = { c, b }, theirs[] = { other.c, other.b };
    return exactMaths == other.exactMaths && cutoffRamp.hasSameState (other.cutoffRamp) && std::memcmp (mine, theirs, sizeof (mine)) == 0;
}
