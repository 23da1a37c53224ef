/*
 * Builds a mono reverb tail and adds it to the dry signal. wet() runs the input through eight
 * feedback combs summed at 1/8, four allpasses in turn and the colour low-pass. process() then
 * high-passes the tail, and addWet() mixes it in by the ramped amount. The setters only move ramp
 * targets, which the block code steps. In a pair, the right unit reads the colour-filter poles the
 * left unit kept, so the left must run first over the same block.
 */
#include "ReverbUnit.h"

#include "Float4.h"
#include "Interpolation.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double rampSeconds = 0.01;
    constexpr double highPassHz = 300.0;

    // Comb passes for a 60 dB decay at the smallest and largest size (feedback 0.64 and 0.88).
    const float minPasses = -3.0f / std::log10 (0.64f);
    const float maxPasses = -3.0f / std::log10 (0.88f);

    const float minColorLog2 = std::log2 (1000.0f);
    const float maxColorLog2 = std::log2 (10000.0f);
}

ReverbUnit::ReverbUnit (int rate, int maxBlockSize)
    : UnitFrame (rate, maxBlockSize),
      sampleRate (rate),
      highPass (highPassHz / rate, maxBlockSize)
{
    combs.reserve (numCombs);
    for (double t : combSeconds)
        combs.emplace_back ((int) (rate * t));

    allpasses.reserve (numAllpasses);
    for (double t : allpassSeconds)
        allpasses.emplace_back ((int) (rate * t));

    // wet() writes len samples into each of these buffers, so len must not exceed getCapacity().
    for (auto& b : combOut)
        b.assign ((size_t) getCapacity(), 0.0f);
    combSum.assign ((size_t) getCapacity(), 0.0f);
    chain.assign ((size_t) getCapacity(), 0.0f);
    colorTrack.assign ((size_t) getCapacity(), 0.0f);
    combGains.assign ((size_t) getCapacity(), 0.0f);

    amountRamp.reset (rate, rampSeconds);
}

void ReverbUnit::setAmount (float amount)
{
    // A NaN leaves the target as it was.
    if (! std::isnan (amount))
        amountRamp.setTarget (std::clamp (amount, 0.0f, 1.7f));
}

void ReverbUnit::setSize (float size)
{
    if (std::isnan (size))
        return;

    // The pass count is interpolated rather than the gain: size 0.5 gives about 34.8 passes and g
    // about 0.82.
    const float passes = lerp (std::clamp (size, 0.0f, 1.0f), minPasses, maxPasses);
    const float g = std::pow (10.0f, -3.0f / passes);

    for (auto& comb : combs)
        comb.gainRamp.setTarget (g);
}

void ReverbUnit::setColor (float color)
{
    if (std::isnan (color))
        return;

    // The cutoff is interpolated in octaves: colour 0.5 gives about 3162 Hz, which is about 0.066
    // of a 48 kHz rate.
    const float hz = std::exp2 (lerp (std::clamp (color, 0.0f, 1.0f), minColorLog2, maxColorLog2));
    colorFilter.cutoffRamp.setTarget (hz / (float) sampleRate);
}

void ReverbUnit::addCombs (const float* c0, const float* c1, const float* c2, const float* c3,
                           float* sum, int n, bool accumulate) noexcept
{
    int i = 0;
   #if GRAINFOLD_HAS_FLOAT4
    const Float4 eighth = splat4 (0.125f);
    for (; i + 4 <= n; i += 4)
    {
        // This sums in the same order as the scalar loop, so both paths give the same bits.
        const Float4 s = (load4 (c1 + i) + load4 (c0 + i) + load4 (c2 + i) + load4 (c3 + i)) * eighth;
        store4 (sum + i, accumulate ? load4 (sum + i) + s : s);
    }
   #endif
    for (; i < n; ++i)
    {
        const float s = (c1[i] + c0[i] + c2[i] + c3[i]) * 0.125f;
        sum[i] = accumulate ? sum[i] + s : s;
    }
}

void ReverbUnit::process (const float* in, float* out, int n, const ReverbUnit* leader)
{
    // No poles are kept yet for this call; a follower reading this unit sees -1 unless wet() keeps
    // them.
    colorTrackLength = -1;

    runMono (in, out, n, [this, leader] (float* x, int len)
    {
        float* y = wet (x, len, leader);
        highPass.process (y, y, len);
        addWet (x, y, len);
    });
}

void ReverbUnit::processPair (ReverbUnit& left, ReverbUnit& right, float* xl, float* xr, int n)
{
    left.colorTrackLength = -1;
    right.colorTrackLength = -1;

    const bool paired = runPaired (left, right, xl, xr, n, [&left, &right] (float* l, float* r, int len)
    {
        // The left unit runs first with no leader, so its colour track is current when the right
        // unit reads it.
        float* yl = left.wet (l, len, nullptr);
        float* yr = right.wet (r, len, &left);
        OnePoleHighPass::processPair (left.highPass, right.highPass, yl, yr, len);
        left.addWet (l, yl, len);
        right.addWet (r, yr, len);
    });

    // When runPaired could not pair the block, each unit runs alone, with the right still led by
    // the left.
    if (! paired)
    {
        left.process (xl, xl, n);
        right.process (xr, xr, n, &left);
    }
}

float* ReverbUnit::wet (const float* x, int len, const ReverbUnit* leader)
{
    float* c0 = combOut[0].data();
    float* c1 = combOut[1].data();
    float* c2 = combOut[2].data();
    float* c3 = combOut[3].data();
    float* sum = combSum.data();
    float* y = chain.data();

    // The combs' gains move together (the size sets them all): while their ramps are alike,
    // one ramp's values serve all eight.
    const float* gains = nullptr;
    // Comb 0's ramp is stepped once per sample and copied to the others only while all eight ramps
    // match, which keeps them alike; otherwise each comb steps its own ramp.
    if (combs[0].gainRamp.isRamping())
    {
        bool alike = true;
        for (int k = 1; k < numCombs && alike; ++k)
            alike = combs[(size_t) k].gainRamp.hasSameState (combs[0].gainRamp);

        if (alike)
        {
            float* g = combGains.data();
            for (int i = 0; i < len; ++i)
                g[i] = combs[0].gainRamp.next();
            for (int k = 1; k < numCombs; ++k)
                combs[(size_t) k].gainRamp = combs[0].gainRamp;
            gains = g;
        }
    }

    auto comb = [x, len, gains] (DelayBuffer& line, float* out)
    {
        if (gains != nullptr)
            line.processComb (x, out, len, gains);
        else
            line.processComb (x, out, len);
    };

    // The two groups sum in this order so that the result is reproducible bit for bit.
    comb (combs[0], c0);
    comb (combs[1], c1);
    comb (combs[2], c2);
    comb (combs[3], c3);
    addCombs (c0, c1, c2, c3, sum, len, false);

    comb (combs[4], c0);
    comb (combs[5], c1);
    comb (combs[6], c2);
    comb (combs[7], c3);
    addCombs (c0, c1, c2, c3, sum, len, true);

    static_assert (numAllpasses == 4, "the chain below names each allpass");
    // Between two buffers, never in place, so that each allpass can work on several samples
    // at a time.
    allpasses[0].processAllpass (sum, y, len);
    allpasses[1].processAllpass (y, sum, len);
    allpasses[2].processAllpass (sum, y, len);
    allpasses[3].processAllpass (y, sum, len);
    y = sum;

    if (! colorFilter.cutoffRamp.isRamping())
    {
        colorFilter.process (y, y, len);
    }
    else if (leader != nullptr && leader->colorTrackLength >= 0 && leader->colorTrackBlock == len
             && colorFilter.hasSameSettingAs (leader->colorTrackStart))
    {
        // With the same block length and a starting setting that matches bit for bit, the leader's
        // poles and ending setting are reused.
        colorFilter.processTaking (y, y, len, leader->colorTrack.data(), leader->colorTrackLength,
                                   leader->colorTrackEnd);
    }
    else
    {
        // The start, the block length, the poles and the end are kept for a follower unit.
        colorTrackStart = colorFilter;
        colorTrackBlock = len;
        colorTrackLength = colorFilter.processKeeping (y, y, len, colorTrack.data());
        colorTrackEnd = colorFilter;
    }

    return y;
}

void ReverbUnit::addWet (float* x, const float* y, int len)
{
    int i = 0;
    // The amount is applied per sample while its ramp moves; from then on its target is used as a
    // constant.
    for (; i < len && amountRamp.isRamping(); ++i)
        x[i] = amountRamp.next() * y[i] + x[i];

    const float a = amountRamp.getTarget();
   #if GRAINFOLD_HAS_FLOAT4
    const Float4 a4 = splat4 (a);
    for (; i + 4 <= len; i += 4)
        store4 (x + i, a4 * load4 (y + i) + load4 (x + i));
   #endif
    for (; i < len; ++i)
        x[i] = a * y[i] + x[i];
}

void ReverbUnit::clearSignalState() noexcept
{
    // Only the signal is cleared: the amount, gain and cutoff ramps keep their place.
    for (DelayBuffer& line : combs)
        line.clear();
    for (DelayBuffer& line : allpasses)
        line.clear();
    colorFilter.z = 0.0f;
    highPass.lowPass.z = 0.0f;
}
