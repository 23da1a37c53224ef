/*
 * Tests the sampler unit's quantiser, level clamping and hold period, the cutoff ramps of its two
 * filters, and that its chain gives exactly what its parts give in turn: low-pass, hold and
 * quantise, smoother, low-pass. makeRunningSampler returns an enabled unit whose enable ramp is
 * already settled, so outputs are not scaled by a crossfade. holdIndices drives the unit one
 * sample at a time with a ramp that keeps rising, so each new held value shows up as a change in
 * getHeldValue.
 */
#include "DspTestHelpers.h"

#include "engine/FixedOnePole.h"
#include "engine/OnePoleFilter.h"
#include "engine/SamplerUnit.h"
#include "engine/UniformRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    SamplerUnit makeRunningSampler (int rate = 44100)
    {
        SamplerUnit u (rate, 1024);
        u.setEnabled (true);
        u.settleEnableRamp();
        return u;
    }

    /** Feeds a rising ramp one sample at a time and returns the indices at which a new value is held. */
    std::vector<int> holdIndices (SamplerUnit& u, int n)
    {
        std::vector<int> changes;
        float last = u.getHeldValue();
        for (int i = 0; i < n; ++i)
        {
            // The input rises 0.001 per sample, so with fine levels each new hold differs from the
            // last; with coarse levels, neighbouring holds could round to one value and be missed.
            float x = 0.001f * (float) (i + 1);
            u.process (&x, &x, 1);
            if (u.getHeldValue() != last)
                changes.push_back (i);
            last = u.getHeldValue();
        }
        return changes;
    }
}

TEST (SamplerUnit, QuantiserRoundsHalfUpAndTowardZeroBelowTheGrid)
{
    struct Case { float steps, expect; };
    // In steps of 1/8, all expected values match truncating steps + 0.5: 2.5 + 0.5 = 3 stays 3,
    // while -1.3 + 0.5 = -0.8 truncates to 0 and -1.7 + 0.5 = -1.2 to -1.
    const Case cases[] = { { 1.7f, 2 }, { 2.5f, 3 }, { 0.49f, 0 }, { -0.49f, 0 }, { -1.3f, 0 }, { -1.7f, -1 }, { -2.5f, -2 } };

    for (const auto& c : cases)
        EXPECT_EQ (SamplerUnit::quantise (c.steps / 8.0f, 8.0f, 1.0f / 8.0f), c.expect / 8.0f) << c.steps << " steps";
}

TEST (SamplerUnit, LevelsCoverEightToTwoToTheTwentyThirdAndClampBeyond)
{
    SamplerUnit u (44100, 64);
    struct Case { double in, levels; };
    // Levels are held to 8 ... 2^23: zero, negatives and NaN give 8, while huge and infinite
    // values give 2^23. With these powers of two, levels times step comes out as exactly 1.
    const Case cases[] = { { std::pow (2.0, 3.0), 8 }, { std::pow (2.0, 23.0), 8388608 }, { 1e30, 8388608 },
                           { INFINITY, 8388608 }, { 0.0, 8 }, { -4.0, 8 } };
    for (const auto& c : cases)
    {
        u.setLevels (c.in);
        EXPECT_EQ (u.getLevels(), (float) c.levels) << c.in;
        EXPECT_EQ (u.getLevels() * u.getLevelStep(), 1.0f) << "level and step belong together";
    }
    u.setLevels (NAN);
    EXPECT_EQ (u.getLevels(), 8.0f);
}

TEST (SamplerUnit, HoldPeriodFollowsTheRateAndRestartsOnEverySet)
{
    ScopedFlushDenormals ftz;

    auto slow = makeRunningSampler();
    slow.setLevels (8388608.0);
    // The hold phase gains 0.05 per sample and wraps at 1, so the first new value comes at index
    // 19 (the 20th sample) and every later one 20 samples on.
    slow.setRate (0.0); // the lowest rate, 0.05: one new value every 20 samples
    EXPECT_EQ (slow.getHoldRate(), 0.05f);
    const auto changes = holdIndices (slow, 100);
    ASSERT_GE (changes.size(), 4u);
    EXPECT_EQ (changes[0], 19);
    for (size_t k = 1; k < changes.size(); ++k)
        EXPECT_EQ (changes[k] - changes[k - 1], 20) << "hold " << k;

    // A set in the middle of a hold starts the count again.
    holdIndices (slow, 7);
    // Seven samples into a hold, a set restarts the count: the next change comes 19 samples later
    // instead of 12.
    slow.setRate (0.05);
    EXPECT_EQ (holdIndices (slow, 20), std::vector<int> { 19 });

    auto full = makeRunningSampler();
    full.setLevels (8388608.0);
    full.setRate (1.0);
    // At rate 1 the phase reaches 1 on every sample, so all 50 samples take a new value.
    EXPECT_EQ (holdIndices (full, 50).size(), 50u) << "rate 1 holds every sample";
}

TEST (SamplerUnit, FiltersPassUntilTheFirstRateThenRampOver441Samples)
{
    ScopedFlushDenormals ftz;

    // Before any rate is set the unit is the quantiser and the smoother only (to the rounding
    // of the enable crossfade).
    auto u = makeRunningSampler();
    u.setLevels (64.0);
    // The reference smoother must have the coefficient exp(-π) before it is used as the model.
    FixedOnePole smoother (0.5);
    EXPECT_NEAR (smoother.c, std::exp (-testPi), 1e-7);
    UniformRandom random (3);
    std::vector<float> x (1000);
    random.fill (x.data(), 1000);
    std::vector<float> y (x.size());
    u.process (x.data(), y.data(), 1000);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], smoother.processSample (SamplerUnit::quantise (x[i], 64.0f, 1.0f / 64.0f)), 2.5e-7) << "sample " << i;

    for (int rate : { 44100, 96000 })
    {
        auto v = makeRunningSampler (rate);
        // For rate 0.3 both filters ramp their cutoff from 0.01 to 0.15 over 441 samples at both
        // sample rates. After 440 samples it sits at 0.01 + 0.14 · 440/441 ≈ 0.1497, and one more
        // sample lands exactly on 0.15.
        v.setRate (0.3);
        std::vector<float> block (440, 0.0f);
        v.process (block.data(), block.data(), 440);
        EXPECT_TRUE (v.getPreFilter().cutoffRamp.isRamping()) << rate;
        EXPECT_NEAR (v.getPreFilter().cutoffRamp.getCurrent(), 0.01f + (0.15f - 0.01f) * 440.0f / 441.0f, 1e-6) << rate;
        v.process (block.data(), block.data(), 1);
        EXPECT_EQ (v.getPreFilter().cutoffRamp.getCurrent(), 0.15f) << rate;
        EXPECT_EQ (v.getPostFilter().cutoffRamp.getCurrent(), 0.15f) << rate;
    }
}

TEST (SamplerUnit, WhileTheRateMovesTheChainIsItsPartsInTurn)
{
    ScopedFlushDenormals ftz;

    // The unit runs its chain sample by sample while the filters' cutoff moves; it must give what
    // its parts give one after the other: low-pass, hold and quantise, smoother, low-pass.
    for (int block : { 512, 37 })
    {
        auto u = makeRunningSampler (48000);
        u.setLevels (256.0);
        u.setRate (0.3);

        OnePoleFilter pre, post;
        pre.cutoffRamp.setTarget (0.15f);
        post.cutoffRamp.setTarget (0.15f);
        FixedOnePole smoother (0.5);
        float phase = 0.0f, held = 0.0f;

        UniformRandom random (9);
        std::vector<float> x (1024);
        random.fill (x.data(), (int) x.size());

        std::vector<float> want (x);
        // Each stage of the model runs over the whole buffer before the next one. Since each stage
        // depends only on its own past, this equals the unit's sample-by-sample chain.
        pre.process (want.data(), want.data(), (int) want.size());
        for (float& v : want)
        {
            // Same phase rule as the unit: a new value is held only on the sample where phase plus
            // rate reaches 1, and the wrapped remainder is kept.
            const float p = u.getHoldRate() + phase;
            phase = p >= 1.0f ? p - 1.0f : p;
            if (p >= 1.0f)
                held = SamplerUnit::quantise (v, 256.0f, 1.0f / 256.0f);
            v = smoother.processSample (held);
        }
        post.process (want.data(), want.data(), (int) want.size());
        // Written in the same form as the unit's wet/dry frame with gain 1, so the rounding
        // matches and the exact comparison below can hold.
        for (size_t i = 0; i < x.size(); ++i) // the unit's frame, fully on
            want[i] = (want[i] - x[i]) * 1.0f + x[i];

        std::vector<float> got (x);
        // Blocks of 512 and 37 split the input differently; ASSERT_EQ demands bit-identical
        // results, so no state may depend on where a block ends.
        for (int done = 0; done < (int) got.size(); done += block)
            u.process (got.data() + done, got.data() + done, std::min (block, (int) got.size() - done));

        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (got[i], want[i]) << "block " << block << ", sample " << i;
    }
}
