/*
 * Tests the tilt EQ's magnitude response, the linear 441-sample sweep that moves both shelves'
 * normalised frequency together, its setter clamps, boundedness under noise from 8 kHz to 384 kHz,
 * and its DC gain at the lowest corner up to 768 kHz. makeRunningTilt returns an enabled unit with
 * tilt and cutoff applied, after 441 samples of silence so the smoothers have reached their
 * targets. impulseResponse measures the settled unit by passing an impulse through it.
 */
#include "DspTestHelpers.h"
#include "NoiseRun.h"

#include "engine/TiltEqUnit.h"
#include "engine/UniformRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Number of samples a smoother ramp takes to reach its target; the sweep test checks this
    // exact count.
    constexpr int smootherSteps = 441;

    TiltEqUnit makeRunningTilt (int rate, float tiltDb, float cutoffHz)
    {
        TiltEqUnit u (rate, 4096);
        u.setEnabled (true);
        u.settleEnableRamp();
        u.setTilt (tiltDb);
        u.setCutoff (cutoffHz);
        std::vector<float> silence (smootherSteps, 0.0f);
        u.process (silence.data(), silence.data(), smootherSteps);
        return u;
    }

    std::vector<float> impulseResponse (TiltEqUnit& u, int n)
    {
        std::vector<float> x ((size_t) n, 0.0f);
        x[0] = 1.0f;
        // Chunks of at most 4096, the block capacity the unit is built with.
        for (int i = 0; i < n; i += 4096)
            u.process (x.data() + i, x.data() + i, std::min (4096, n - i));
        return x;
    }
}

TEST (TiltEqUnit, MagnitudeAtLowCornerAndHighFrequencies)
{
    ScopedFlushDenormals ftz;
    constexpr int rate = 44100;

    struct Case { float tiltDb, cutoffHz; double at30, atCutoff, at18k, tolerance; };
    // A positive tilt cuts the low end and lifts the high end by the tilt, and both cross 0 dB at
    // the cutoff; with tilt 0 the response is flat to 0.01 dB. 18 kHz gets 0.2 dB more slack.
    const Case cases[] = {
        { 0.0f,   100.0f,   0.0,   0.0,   0.0,  0.01 },
        { 0.0f,   1000.0f,  0.0,   0.0,   0.0,  0.01 },
        { 0.0f,   10000.0f, 0.0,   0.0,   0.0,  0.01 },
        { 12.0f,  1000.0f,  -12.0, 0.0,   12.0, 0.3 },
        { -12.0f, 1000.0f,  12.0,  0.0,  -12.0, 0.3 },
    };

    for (const auto& c : cases)
    {
        auto u = makeRunningTilt (rate, c.tiltDb, c.cutoffHz);
        const auto ir = impulseResponse (u, 1 << 17);
        const auto where = ::testing::Message() << "tilt " << c.tiltDb << " dB, cutoff " << c.cutoffHz << " Hz";
        EXPECT_NEAR (responseDb (ir, 30.0 / rate), c.at30, c.tolerance) << where << " at 30 Hz";
        EXPECT_NEAR (responseDb (ir, c.cutoffHz / rate), c.atCutoff, c.tolerance) << where << " at the cutoff";
        EXPECT_NEAR (responseDb (ir, 18000.0 / rate), c.at18k, c.tolerance + 0.2) << where << " at 18 kHz";
    }
}

TEST (TiltEqUnit, ShelvesSweepTogetherLinearlyOver441Samples)
{
    ScopedFlushDenormals ftz;
    constexpr int rate = 96000;
    TiltEqUnit u (rate, 512);
    u.setEnabled (true);
    u.settleEnableRamp();

    // The first change starts from the smoothers' constructed 0.01, not from the built 1 kHz.
    u.setCutoff (10000.0f);
    float x = 0.0f;
    u.process (&x, &x, 1);
    const float target = 10000.0f / rate;
    // After one sample the frequency is one 1/441 step of the way from 0.01 to the target.
    EXPECT_FLOAT_EQ (u.getLowShelf().frequency, 0.01f + (target - 0.01f) / smootherSteps);

    // 1 + 439 = 440 samples, one short of the ramp's end.
    std::vector<float> block (smootherSteps - 2, 0.0f);
    u.process (block.data(), block.data(), (int) block.size());
    EXPECT_NE (u.getLowShelf().frequency, target) << "one step before the end";
    u.setCutoff (10000.0f); // the same target again leaves the running ramp alone
    u.process (&x, &x, 1);
    // The repeated target did not restart the ramp, so the 441st sample lands exactly on it.
    EXPECT_EQ (u.getLowShelf().frequency, target);
    EXPECT_EQ (u.getHighShelf().frequency, target);

    // 10 kHz down to 100 Hz: linear in normalised frequency, both shelves in step.
    u.setCutoff (100.0f);
    std::vector<float> trace;
    for (int i = 0; i < smootherSteps; ++i)
    {
        u.process (&x, &x, 1);
        trace.push_back (u.getLowShelf().frequency);
        ASSERT_EQ (u.getLowShelf().frequency, u.getHighShelf().frequency);
    }
    // trace[220] is the value after 221 steps, so the expected point is 221/441 of the way, linear
    // in normalised frequency.
    EXPECT_NEAR (trace[220], target + (100.0f / rate - target) * 221.0f / smootherSteps, 1e-6);
    EXPECT_EQ (trace.back(), 100.0f / rate);
}

TEST (TiltEqUnit, SettersClampOutOfRangeValuesAndIgnoreNaN)
{
    TiltEqUnit u (44100, 64);
    // Tilt is held to ±12 dB, the high shelf taking +tilt and the low shelf -tilt; NaN leaves the
    // previous target in place. Cutoff is held to 100 Hz ... 10 kHz and stored normalised by the
    // rate.
    u.setTilt (770.0f);
    EXPECT_EQ (u.getHighShelf().gainRamp.getTarget(), 12.0f);
    EXPECT_EQ (u.getLowShelf().gainRamp.getTarget(), -12.0f);
    u.setTilt (NAN);
    EXPECT_EQ (u.getHighShelf().gainRamp.getTarget(), 12.0f);
    u.setCutoff (25000.0f);
    EXPECT_EQ (u.getLowShelf().frequencyRamp.getTarget(), 10000.0f / 44100.0f);
    u.setCutoff (-5.0f);
    EXPECT_EQ (u.getLowShelf().frequencyRamp.getTarget(), 100.0f / 44100.0f);
}

TEST (TiltEqUnit, StaysFiniteAndBoundedFromLowToHighSampleRates)
{
    ScopedFlushDenormals ftz;

    for (int rate : { 8000, 16000, 22050, 32000, 44100, 96000, 384000 })
        for (float cutoff : { 100.0f, 10000.0f })
            for (float tilt : { -12.0f, 12.0f })
            {
                auto u = makeRunningTilt (rate, tilt, cutoff);
                // Two seconds of noise per combination; the peak must stay below 8, even where 10
                // kHz lies near or above Nyquist.
                const float peak = noiseRunPeak ([&u] (float* x, int n) { u.process (x, x, n); }, rate * 2, 99, 4096);
                EXPECT_LT (peak, 8.0f) << rate << " Hz, cutoff " << cutoff << " Hz, tilt " << tilt << " dB";
            }
}

// At the lowest corner the shelves' low gain holds at every rate a host may run: at 768 kHz 100 Hz
// is a normalised 1.3e-4, where float coefficients put the low shelf's gain far off.
TEST (TiltEqUnit, LowGainAtTheLowestCornerHoldsAtEveryRate)
{
    ScopedFlushDenormals ftz;

    for (int rate : { 44100, 48000, 96000, 192000, 384000, 576000, 672000, 705600, 768000 })
        for (float tilt : { -12.0f, 12.0f })
        {
            auto u = makeRunningTilt (rate, tilt, TiltEqUnit::minCutoffHz);
            // DC until both shelves have settled (their slowest pole is near 100 Hz), then read.
            std::vector<float> x (4096, 0.25f);
            // About 0.1 s of constant 0.25, refilled before each block because processing
            // overwrites the buffer.
            for (int done = 0; done < rate / 10; done += 4096)
            {
                std::fill (x.begin(), x.end(), 0.25f);
                u.process (x.data(), x.data(), 4096);
            }
            const double gainDb = toDb (x.back() / 0.25);
            // At DC only the low shelf acts, so the gain should be -tilt dB within 0.05 dB.
            EXPECT_NEAR (gainDb, -tilt, 0.05) << rate << " Hz, tilt " << tilt << " dB: DC gain " << x.back() / 0.25;
        }
}
