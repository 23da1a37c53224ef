/*
 * Checks the reverb unit's delay lengths at several rates, the path and timing of an impulse
 * through its combs and allpasses, how size sets comb feedback and tail decay, that amount zero
 * passes the input bit for bit, and that the tail carries on after an off/on switch. SettledReverb
 * applies amount, size and colour through SettledUnit with a 441-sample block, and its render runs
 * a whole signal through the unit. impulse and rmsDb build the test input and measure a window's
 * level.
 */
#include "DspTestHelpers.h"

#include "engine/ReverbUnit.h"
#include "engine/UniformRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr int block = 441;

    struct SettledReverb : SettledUnit<ReverbUnit>
    {
        // The lambda captures by value, so the three settings outlive the constructor call and are
        // applied inside SettledUnit.
        SettledReverb (int sampleRate, float amount, float size, float color)
            : SettledUnit (sampleRate, block, [=] (ReverbUnit& u)
              {
                  u.setAmount (amount);
                  u.setSize (size);
                  u.setColor (color);
              }) {}
    };

    // n must be at least 1, since x[0] is written without a check.
    std::vector<float> impulse (int n)
    {
        std::vector<float> x ((size_t) n, 0.0f);
        x[0] = 1.0f;
        return x;
    }

    // Mean power over [from, to) in dB, so 10·log10 and not 20; an all-zero window gives minus
    // infinity, and from == to divides by zero.
    double rmsDb (const std::vector<float>& x, int from, int to)
    {
        double sum = 0;
        for (int i = from; i < to; ++i)
            sum += (double) x[(size_t) i] * x[(size_t) i];
        return 10.0 * std::log10 (sum / (to - from));
    }
}

TEST (ReverbUnit, DelayLengthsFollowTheSampleRate)
{
    struct Case { int rate; std::vector<int> combs, allpasses; };
    // Exact lengths per rate, so any change in how lengths are scaled or rounded shows up here;
    // the 44100 row's lengths are also the numbers the impulse test adds up.
    const Case cases[] = {
        { 8000,   { 202, 215, 231, 246, 257, 270, 282, 293 },                 { 100, 80, 61, 40 } },
        { 44100,  { 1116, 1188, 1277, 1356, 1421, 1491, 1557, 1617 },         { 556, 441, 340, 224 } },
        { 48000,  { 1214, 1293, 1390, 1476, 1547, 1622, 1694, 1760 },         { 605, 480, 371, 244 } },
        { 384000, { 9719, 10344, 11120, 11808, 12380, 12983, 13559, 14081 }, { 4842, 3840, 2968, 1958 } },
    };

    for (const auto& c : cases)
    {
        ReverbUnit r (c.rate, 64);
        std::vector<int> combs, allpasses;
        for (int k = 0; k < ReverbUnit::numCombs; ++k)
            combs.push_back (r.getComb (k).getLength());
        for (int k = 0; k < ReverbUnit::numAllpasses; ++k)
            allpasses.push_back (r.getAllpass (k).getLength());
        EXPECT_EQ (combs, c.combs) << c.rate;
        EXPECT_EQ (allpasses, c.allpasses) << c.rate;
    }

    // Rates so low that the shortest allpass would round to nothing still get one sample.
    ReverbUnit tiny (100, 64);
    EXPECT_EQ (tiny.getAllpass (3).getLength(), 1);
}

TEST (ReverbUnit, ImpulseReachesTheOutputThroughTheShortestCombAndTheAllpassChain)
{
    ScopedFlushDenormals ftz;

    SettledReverb r (44100, 1.0f, 0.5f, 1.0f);
    const int n = 4000;
    const auto in = impulse (n);
    const auto out = r.render (in);

    int firstNonZero = -1, firstLoud = -1;
    for (int i = 0; i < n; ++i)
    {
        // The dry input is subtracted, so whatever is left counts as the reverb's own output.
        const float wet = out[(size_t) i] - in[(size_t) i];
        if (firstNonZero < 0 && wet != 0.0f)
            firstNonZero = i;
        if (firstLoud < 0 && std::abs (wet) > 0.05f)
            firstLoud = i;
    }

    EXPECT_EQ (firstNonZero, 1116);
    EXPECT_EQ (firstLoud, 1116 + 556 + 441 + 340 + 224);
}

TEST (ReverbUnit, SizeSetsTheCombFeedbackAndTheDecay)
{
    ScopedFlushDenormals ftz;

    struct Case { float size, gain; };
    // Every comb's target feedback must match the table to 0.003; 0.82 at size 0.5 is not the
    // midpoint of 0.64 and 0.88, so the mapping is not linear.
    for (const auto& c : { Case { 0.0f, 0.64f }, Case { 0.5f, 0.82f }, Case { 1.0f, 0.88f } })
    {
        ReverbUnit r (44100, block);
        r.setSize (c.size);
        for (int k = 0; k < ReverbUnit::numCombs; ++k)
            EXPECT_NEAR (r.getComb (k).gainRamp.getTarget(), c.gain, 0.003) << "size " << c.size;
    }

    // At size 1 the late tail falls by 60 dB in about 54 passes of the longest comb (~1.98 s).
    const int sr = 44100;
    SettledReverb r (sr, 1.0f, 1.0f, 1.0f);
    const auto out = r.render (impulse (2 * sr));
    // The two windows begin one second apart, so their level difference is already dB per second;
    // 60 / 1.98 ≈ 30.3, allowed ±3.
    const double slope = (rmsDb (out, sr / 2, sr / 2 + sr / 10) - rmsDb (out, 3 * sr / 2, 3 * sr / 2 + sr / 10));
    EXPECT_NEAR (slope, 60.0 / 1.98, 3.0) << "dB per second";
}

TEST (ReverbUnit, AmountZeroPassesTheInputAndTheTailResumesAfterOffOn)
{
    ScopedFlushDenormals ftz;

    const int sr = 44100;
    {
        SettledReverb r (sr, 0.0f, 1.0f, 0.5f);
        std::vector<float> x ((size_t) sr / 2);
        UniformRandom rng (4);
        rng.fill (x.data(), (int) x.size());
        EXPECT_EQ (r.render (x), x);
    }

    SettledReverb r (sr, 1.0f, 1.0f, 0.5f);
    const auto before = r.render (impulse (sr / 4));
    // Level over the last 0.05 s before the switch, the reference the resumed tail is held to.
    const double levelBeforeOff = rmsDb (before, sr / 5, sr / 4);
    r.unit.setEnabled (false);
    // 0.2 s is longer than the 0.15 s off fade the fade test measures, so isOff is already true
    // afterwards.
    r.render (std::vector<float> ((size_t) sr / 5, 0.0f)); // fades out, then stands still
    ASSERT_TRUE (r.unit.isOff());

    r.unit.setEnabled (true);
    const auto out = r.render (std::vector<float> ((size_t) sr / 5, 0.0f));
    // It stopped ~0.15 s and runs ~0.2 s later than the level before the switch: ~30 dB/s decay.
    EXPECT_GT (rmsDb (out, 3 * sr / 20, sr / 5), levelBeforeOff - 15.0) << "the tail carries on where it stopped";
}
