/*
 * Tests the wow and flutter building blocks against numbers worked out by hand: the seeded random
 * sequence, the wow line's length and sweep, the flutter delay's range, the stepped LFO's levels,
 * and the flutter gain's draws and fade-in. The wow tests feed the ramp x[n] = n through a unit,
 * so the output's shortfall from n is the delay read at that sample. makeRunningWow enables the
 * unit and settles its enable ramp, so only the depth ramp still moves, and measureWowDelay then
 * runs the ramp through the unit block by block. The flutter tests seed a second LcgRandom like
 * the unit under test, so its draws predict what the unit drew in prepare.
 */
#include "DspTestHelpers.h"

#include "engine/FlutterDelay.h"
#include "engine/FlutterGain.h"
#include "engine/LcgRandom.h"
#include "engine/WavetableLfo.h"
#include "engine/WowUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // The wow unit's rate and semitone range, shared by every WowUnit here; the tests expect one
    // full sweep of the delay every 2 / 0.555555 s, which is 158760 samples at 44100 Hz.
    constexpr double wowRate = 0.555555, wowSemitones = 2.7;

    WowUnit makeRunningWow (int rate, float depth)
    {
        WowUnit u (rate, 1024, wowRate, wowSemitones);
        u.setEnabled (true);
        // Settling the enable ramp before the depth is set keeps the enable fade out of the
        // measured samples, so the first samples show only the depth ramp.
        u.settleEnableRamp();
        u.setDepth (depth);
        return u;
    }

    /** With x[n] = n both interpolations reproduce the line exactly, so n - y is the delay. */
    std::vector<double> measureWowDelay (WowUnit& u, int n)
    {
        // Works in whole 1024-sample blocks, so n is rounded up: 3 * 158760 = 476280 asks for 466
        // blocks, 477184 samples.
        std::vector<double> delay;
        std::vector<float> x (1024);
        for (int start = 0; start < n; start += 1024)
        {
            // Values stay far below 2^24, so each float holds its sample index exactly and the
            // ramp adds no rounding of its own.
            for (int k = 0; k < 1024; ++k)
                x[(size_t) k] = (float) (start + k);
            // Processed in place, so x is overwritten with the delayed ramp before the differences
            // are taken.
            u.process (x.data(), x.data(), 1024);
            for (int k = 0; k < 1024; ++k)
                delay.push_back ((double) (start + k) - x[(size_t) k]);
        }
        return delay;
    }
}

TEST (LcgRandom, MatchesTheReferenceSequence)
{
    // juce::Random's sequence (no seed scrambling): seed 0 gives 0, 4232237, 178803790.
    LcgRandom r (0);
    EXPECT_EQ (r.nextInt(), 0);
    EXPECT_EQ (r.nextInt(), 4232237);
    EXPECT_EQ (r.nextInt(), 178803790);
    LcgRandom s (1234);
    EXPECT_FLOAT_EQ (s.nextFloat(), 0.110543366f);
    LcgRandom u (1234);
    EXPECT_EQ (u.nextInt (3), 0) << "the top bits pick 0..2";
    LcgRandom t (42);
    // Range checks over 10000 mixed draws from a third seed: nextInt (3) in 0..2 and nextFloat in
    // [0, 1).
    for (int i = 0; i < 10000; ++i)
    {
        const int k = t.nextInt (3);
        ASSERT_TRUE (k >= 0 && k < 3);
        const float f = t.nextFloat();
        ASSERT_TRUE (f >= 0.0f && f < 1.0f);
    }
}

TEST (WowUnit, LineLengthFollowsTheSampleRate)
{
    struct Case { int rate, length; };
    // The lengths grow about in step with the rate: 2321 at 48000 Hz doubles to 4642 at 96000 Hz
    // and 9284 at 192000 Hz, and 384000 Hz gives 18567, one short of doubling again.
    const Case cases[] = { { 8000, 387 }, { 22050, 1067 }, { 44100, 2133 }, { 48000, 2321 },
                           { 96000, 4642 }, { 192000, 9284 }, { 384000, 18567 } };
    for (const auto& c : cases)
        EXPECT_EQ (WowUnit (c.rate, 16, wowRate, wowSemitones).getLength(), c.length) << c.rate << " Hz";
}

TEST (WowUnit, FullDepthSweepsTheWholeLineEveryThreePointSixSeconds)
{
    ScopedFlushDenormals ftz;
    constexpr int rate = 44100;
    auto u = makeRunningWow (rate, 1.0f);
    const auto delay = measureWowDelay (u, 3 * 158760);

    double lo = 1e9, hi = -1e9;
    std::vector<size_t> upCrossings; // the delay rising through the middle of its range
    // Starting at sample 3000 leaves out the stretch where a new unit's depth is still ramping up
    // to full.
    for (size_t i = 3000; i < delay.size(); ++i)
    {
        lo = std::min (lo, delay[i]);
        hi = std::max (hi, delay[i]);
        // 1066 is the middle of the 0..2132 delay range, because the longest read of the
        // 2133-sample line is getLength() - 1 samples back.
        if (delay[i - 1] < 1066.0 && delay[i] >= 1066.0)
            upCrossings.push_back (i);
    }

    EXPECT_NEAR (lo, 0.0, 0.05);
    EXPECT_NEAR (hi, 2132.0, 0.05);
    EXPECT_LE (hi, 2132.0 + 0.02) << "never beyond the line";
    ASSERT_GE (upCrossings.size(), 2u);
    // The tolerance is 1% of the expected 158760-sample period between two rising crossings.
    EXPECT_NEAR ((double) (upCrossings[1] - upCrossings[0]), 158760.0, 1587.6) << "2 / 0.555555 s";
}

TEST (WowUnit, ZeroDepthPassesTheInputExactlyOnceTheFirstRampIsDone)
{
    ScopedFlushDenormals ftz;
    auto u = makeRunningWow (44100, 0.0f);
    const auto delay = measureWowDelay (u, 4096);

    // A new unit starts at depth 0.01: at most 0.01 of the 2132-sample line while it ramps to 0.
    for (size_t i = 0; i < 441; ++i)
        ASSERT_LE (delay[i], 21.33) << i;
    // From sample 441 on, which is 10 ms at 44100 Hz, the delay must be exactly zero, so the
    // output equals the input bit for bit.
    for (size_t i = 441; i < delay.size(); ++i)
        ASSERT_EQ (delay[i], 0.0) << i;
}

TEST (WowUnit, TheWaveRunsOnWhileTheDepthIsZero)
{
    // One unit at full depth from the start, one held at zero for a while first: once the second
    // has ramped up too, both read the line at the same place, sample for sample.
    ScopedFlushDenormals ftz;
    auto full = makeRunningWow (44100, 1.0f);
    auto late = makeRunningWow (44100, 0.0f);
    // The late unit runs 20 blocks, 20480 samples, at zero depth while its wave keeps moving.
    const auto heldAtZero = measureWowDelay (late, 20 * 1024);
    ASSERT_EQ (heldAtZero.back(), 0.0);

    // The full unit covers all 24 blocks in one run, so fullDelay is indexed by the same absolute
    // sample numbers that the late unit's blocks 20 to 23 use below.
    const auto fullDelay = measureWowDelay (full, 24 * 1024);
    late.setDepth (1.0f);
    std::vector<float> x (1024);
    for (int b = 20; b < 24; ++b)
    {
        for (int k = 0; k < 1024; ++k)
            x[(size_t) k] = (float) (b * 1024 + k);
        late.process (x.data(), x.data(), 1024);
        // The first 441 samples of block 20 are skipped while the late unit's depth ramps from 0
        // to 1. Exact equality after that holds only if its wave phase matches the full unit's.
        for (int k = b == 20 ? 441 : 0; k < 1024; ++k)
            ASSERT_EQ ((double) (b * 1024 + k) - x[(size_t) k], fullDelay[(size_t) (b * 1024 + k)]) << b * 1024 + k;
    }
}

TEST (WowUnit, DepthIsClampedSoTheReadStaysInTheLine)
{
    WowUnit u (44100, 16, wowRate, wowSemitones);
    // The clamped value shows at once as the depth ramp's target, with no prepare or processing
    // needed: 9 goes to 1, and both -1 and NaN go to 0.
    u.setDepth (9.0f); // a preset holding WOW = 3
    EXPECT_EQ (u.getDepthRamp().getTarget(), 1.0);
    u.setDepth (-1.0f);
    EXPECT_EQ (u.getDepthRamp().getTarget(), 0.0);
    u.setDepth (NAN);
    EXPECT_EQ (u.getDepthRamp().getTarget(), 0.0);
}

TEST (FlutterDelay, DelayRangeIsThreeSamplesPlusFivePercentOfTwoMilliseconds)
{
    ScopedFlushDenormals ftz;

    struct Case { int rate; double maxDelay; };
    // maxDelay is 3 + 0.05 * (0.002 * rate): at 44100 Hz that is 3 + 0.05 * 88.2 = 7.41, at 96000
    // Hz 3 + 9.6 = 12.6, and at 384000 Hz 3 + 38.4 = 41.4.
    const Case cases[] = { { 44100, 7.4 }, { 96000, 12.6 }, { 384000, 41.4 } };

    for (const auto& c : cases)
    {
        FlutterDelay fd;
        fd.setSeed (5);
        fd.setDepth (0.05f);
        fd.setRate (1.0f);
        fd.prepare (c.rate);

        // Centred on zero to keep float steps fine; the first 400 samples fill the line.
        const int n = c.rate * 8;
        double lo = 1e9, hi = -1e9;
        for (int i = 0; i < n; ++i)
        {
            float x = (float) (i - n / 2);
            fd.process (x);
            if (i >= 400)
            {
                const double d = (double) (i - n / 2) - x;
                lo = std::min (lo, d);
                hi = std::max (hi, d);
            }
        }
        // At 384000 Hz the samples reach 1536000, where floats step by 0.125, so a wider tolerance
        // is used. At 44100 Hz they reach only 176400, where the step is 1/64.
        const double tolerance = c.rate > 100000 ? 0.2 : 0.05;
        EXPECT_NEAR (lo, 3.0, tolerance) << c.rate << " Hz";
        EXPECT_LE (hi, c.maxDelay + tolerance) << c.rate << " Hz";
        // The peak must come within 5% of the swing below the maximum: at 44100 Hz above 7.4 -
        // 0.05 * 4.4 = 7.18, less the tolerance.
        EXPECT_GT (hi, c.maxDelay - 0.05 * (c.maxDelay - 3.0) - tolerance) << c.rate << " Hz";
    }
}

TEST (WavetableLfo, HoldsTwoSeededLevelsPerCycleInDrawOrder)
{
    ScopedFlushDenormals ftz;
    constexpr int rate = 44100;
    WavetableLfo lfo;
    lfo.setSeed (1234);
    lfo.prepare (rate);
    // At 2 Hz a cycle is 22050 samples, and each half is 11025 samples, holding one level.
    lfo.setRate (2.0f);

    LcgRandom reference (1234);
    std::vector<float> levels;
    for (int k = 0; k < 6; ++k)
        levels.push_back (reference.nextFloat());

    // Depth 1: the output settles on (2r - 1 + 1) / 2 = r in each half of a 22050-sample cycle.
    std::vector<float> out;
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 3 * 22050; ++i)
    {
        out.push_back (lfo.next());
        lo = std::min (lo, out.back());
        hi = std::max (hi, out.back());
    }
    for (int half = 0; half < 6; ++half)
        EXPECT_NEAR (out[(size_t) (half * 11025 + 10000)], levels[(size_t) half], 1e-4) << "half cycle " << half;
    EXPECT_GE (lo, 0.0f);
    EXPECT_LE (hi, 1.0f);
}

TEST (FlutterGain, DrawsRateThenStepsInOrderAndSettlesWithinItsDip)
{
    ScopedFlushDenormals ftz;

    for (int rate : { 44100, 96000 })
        for (std::int64_t seed : { 1, 2, 77, 12345 })
        {
            FlutterGain g;
            g.setSeed (seed);
            g.prepare (rate);

            LcgRandom reference (seed);
            // Draws are predicted in the order prepare must make them: nextInt (3), then nextFloat
            // for the rate, then nextFloat for the step count. Any other order would miss.
            const int whole = reference.nextInt (3);
            const float fraction = reference.nextFloat();
            // The LFO rate is 2 + whole + fraction, so it always lies in [2, 5) Hz, compared
            // exactly as a float.
            EXPECT_EQ (g.getLfo().getRate(), (float) whole + 2.0f + fraction) << "seed " << seed;
            const int steps = (int) std::floor (rate * (0.5678 + 0.2 * reference.nextFloat()));
            EXPECT_EQ (g.getGainRamp().getSteps(), steps) << "seed " << seed;
            // At 44100 Hz the steps lie between floor (25039.98) = 25039 and floor (33859.98) =
            // 33859.
            EXPECT_GE (steps, (int) std::floor (0.5678 * rate));
            EXPECT_LE (steps, (int) std::floor (0.7678 * rate));

            float lo = 1.0f, hi = 0.0f;
            for (int i = 0; i < rate * 8; ++i)
            {
                float x = 1.0f;
                g.process (x);
                // An input of 1 shows the gain directly. Only the last 3 of the 8 seconds are
                // measured, well past the fade-in profiled in the next test.
                if (i >= rate * 5)
                {
                    lo = std::min (lo, x);
                    hi = std::max (hi, x);
                }
            }
            EXPECT_GE (lo, 0.8908f) << "seed " << seed;
            EXPECT_LE (hi, 1.0f) << "seed " << seed;
        }
}

TEST (FlutterGain, ANewUnitFadesInFromMinusFortyDecibelsOverAboutASecond)
{
    ScopedFlushDenormals ftz;
    constexpr int rate = 44100;

    struct Point { double seconds, lowDb, highDb; };
    const Point profile[] = { { 0.0, -40.5, -39.0 }, { 0.15, -18.0, -11.0 }, { 0.5, -8.0, -4.5 },
                              { 1.0, -4.0, -1.8 }, { 2.0, -1.8, -0.4 } };

    for (std::int64_t seed : { 1, 2, 3 })
    {
        FlutterGain g;
        g.setSeed (seed);
        g.prepare (rate);
        std::vector<float> gain;
        // The loop runs 2 * rate + 1 samples, so the 2.0-second profile point at index 88200
        // exists.
        for (int i = 0; i <= 2 * rate; ++i)
        {
            float x = 1.0f;
            g.process (x);
            gain.push_back (x);
        }
        for (const auto& p : profile)
        {
            const double db = toDb (gain[(size_t) (p.seconds * rate)]);
            EXPECT_GE (db, p.lowDb) << "seed " << seed << " at " << p.seconds << " s";
            EXPECT_LE (db, p.highDb) << "seed " << seed << " at " << p.seconds << " s";
        }
    }
}

TEST (WowUnit, FullDepthDelayFollowsTheParabolicWave)
{
    // Between the delay's rising and falling passes through the middle of its range the phase runs
    // from 0 to 1 (then on from -1 to 0): there l = 2p(1 - |p|) + 0.5 gives 7/8, 1 and 7/8 of the
    // line at the quarter points (1/8, 0, 1/8 on the way back). A sine would give 0.854, a
    // triangle 0.75.
    ScopedFlushDenormals ftz;
    constexpr int rate = 44100;
    auto u = makeRunningWow (rate, 1.0f);
    const auto delay = measureWowDelay (u, 2 * 158760);
    // At 44100 Hz longest is 2132 and middle is 1066.
    const double longest = u.getLength() - 1, middle = longest / 2.0;

    std::vector<double> crossings; // fractional sample positions, alternately rising and falling
    bool firstRises = false;
    for (size_t i = 3000; i < delay.size(); ++i)
    {
        const bool up = delay[i - 1] < middle && delay[i] >= middle;
        const bool down = delay[i - 1] >= middle && delay[i] < middle;
        if (! up && ! down)
            continue;
        if (crossings.empty())
            firstRises = up;
        // The crossing is placed by linear interpolation between the two samples: delays of 1065.5
        // and 1066.5 put it half a sample after i - 1.
        crossings.push_back ((double) (i - 1) + (middle - delay[i - 1]) / (delay[i] - delay[i - 1]));
    }
    ASSERT_GE (crossings.size(), 3u);

    for (size_t c = 0; c + 1 < crossings.size(); ++c)
    {
        // Crossings alternate between rising and falling, so the parity of c, matched against the
        // first crossing's direction, tells which half this span is.
        const bool rising = (c % 2 == 0) == firstRises;
        const double start = crossings[c], span = crossings[c + 1] - start;
        for (const double quarter : { 0.25, 0.5, 0.75 })
        {
            const double p = rising ? quarter : -1.0 + quarter;
            // Rising at 0.25: p = 0.25 gives 2 * 0.25 * 0.75 + 0.5 = 0.875, or 1865.5 samples.
            // Falling at 0.25: p = -0.75 gives 0.125, or 266.5 samples. The tolerance is 0.004 *
            // 2132, about 8.5 samples.
            const double expected = (2.0 * p * (1.0 - std::abs (p)) + 0.5) * longest;
            const auto at = (size_t) std::lround (start + quarter * span);
            EXPECT_NEAR (delay[at], expected, 0.004 * longest)
                << (rising ? "upper" : "lower") << " half, " << quarter << " of the way";
        }
    }
}
