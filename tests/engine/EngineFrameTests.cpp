/*
 * Tests the engine's frame: the step counts of LinearSmoother and EnableRamp, the mix and gain
 * stage, the width stage under the vinyl switch, and that the output buffer is filled. It also
 * checks that cutting the same audio into different block sizes changes no sample. quietEngine
 * builds an engine with every unit left off and runs four blocks of silence so mix and gain finish
 * ramping before a test feeds signal. The block-cutting test switches every module on, holds
 * FixedSeeds (5) during each render, and compares both channels bit for bit.
 */
#include "FixedSeeds.h"
#include "engine/EffectEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
/** An engine with every unit switched off and mix and gain at rest. */
EffectEngine quietEngine (int rate = 44100, int capacity = 1024, int channels = 2, float mix = 1.0f, float gain = 1.0f)
{
    EffectEngine e (rate, capacity, channels);
    e.setMix (mix);
    e.setGain (gain);
    std::vector<float> l (512), r (512);
    // Four 512-sample blocks are 2048 samples, about 46 ms at 44.1 kHz, well past the 441-step mix
    // and gain ramps at that rate.
    for (int k = 0; k < 4; ++k)
        e.processStereo (l.data(), r.data(), l.data(), r.data(), 512);
    return e;
}
} // namespace

TEST (LinearSmoother, StepsAcrossRates)
{
    struct Case { double rate; double seconds; int steps; };
    // Steps are rate × seconds, e.g. 44100 × 0.15 = 6615 and 8000 × 0.15 = 1200.
    for (const auto c : { Case { 44100, 0.01, 441 }, Case { 96000, 0.01, 960 }, Case { 96000, 0.15, 14400 },
                          Case { 44100, 0.15, 6615 }, Case { 48000, 0.15, 7200 }, Case { 8000, 0.15, 1200 } })
    {
        LinearSmoother<float> s;
        s.reset (c.rate, c.seconds);
        EXPECT_EQ (s.getSteps(), c.steps) << c.rate << " Hz, " << c.seconds << " s";

        s.setTarget (1.0f);
        int n = 0;
        // Counts next() calls until isRamping turns false; the count must equal getSteps, and the
        // final value must be exactly 1.0, not a sum of increments falling short of it.
        while (s.isRamping())
        {
            s.next();
            ++n;
        }
        EXPECT_EQ (n, c.steps);
        EXPECT_EQ (s.getCurrent(), 1.0f) << "the last step lands on the target";
    }

    // Without reset the smoother must still work: it has 441 steps and its first next() returns
    // 0.01f.
    LinearSmoother<float> neverReset;
    EXPECT_EQ (neverReset.getSteps(), 441);
    EXPECT_EQ (neverReset.next(), 0.01f);
}

TEST (LinearSmoother, SameTargetKeepsTheRampGoing)
{
    LinearSmoother<double> s;
    s.setTarget (1.0);
    for (int i = 0; i < 100; ++i)
        s.next();
    // Setting the same target again must not restart the countdown; otherwise repeated pushes of
    // an unchanged value would stretch the ramp.
    const int left = s.getCountdown();
    s.setTarget (1.0);
    EXPECT_EQ (s.getCountdown(), left);
}

TEST (EnableRamp, ReversalMidFadeTakesTheFullLength)
{
    EnableRamp ramp;
    ramp.reset (44100.0);
    EXPECT_TRUE (ramp.isOff());
    ramp.setEnabled (true);
    // 3000 steps is partway into the 6615-step fade (0.15 s at 44.1 kHz).
    for (int i = 0; i < 3000; ++i)
        ramp.next();
    ramp.setEnabled (false);
    int n = 0;
    while (! ramp.isOff())
    {
        ramp.next();
        ++n;
    }
    // Turning off mid-fade takes the full 6615 steps, not only the 3000 already faded.
    EXPECT_EQ (n, 6615);
}

TEST (EngineFrame, MixAndGain)
{
    struct Case { float mix, gain, expected; };
    // The expected values fit (1 − mix) × 0.5 + mix × gain × 0.5: mix 0 gives 0.5 whatever the
    // gain, and both mix 1 with gain 0.5 and mix 0.5 with gain 0 give 0.25.
    for (const auto c : { Case { 0.0f, 0.0f, 0.5f }, Case { 0.0f, 3.0f, 0.5f }, Case { 1.0f, 1.0f, 0.5f },
                          Case { 0.5f, 0.0f, 0.25f }, Case { 1.0f, 0.5f, 0.25f } })
    {
        auto e = quietEngine (44100, 1024, 2, c.mix, c.gain);
        std::vector<float> l (64, 0.5f), r (64, 0.5f);
        e.processStereo (l.data(), r.data(), l.data(), r.data(), 64);
        EXPECT_FLOAT_EQ (l[63], c.expected) << "mix " << c.mix << " gain " << c.gain;
        EXPECT_FLOAT_EQ (r[63], c.expected);
    }
}

TEST (EngineFrame, MixAndGainStartAtOneHundredthAndRampOverTenMilliseconds)
{
    EffectEngine e (96000, 2048, 1);
    EXPECT_EQ (e.getMix().getCurrent(), 0.01f);
    // 960 steps is 96000 × 0.01 s.
    EXPECT_EQ (e.getMix().getSteps(), 960);
    EXPECT_EQ (e.getGain().getSteps(), 960);
}

TEST (EngineFrame, WidthStageFollowsTheVinylSwitch)
{
    for (bool vinylOn : { true, false })
    {
        auto e = quietEngine();
        e.setStereoWidth (0.0f);
        e.setVinylEnabled (vinylOn);
        // The channels start at 0.2 and 0.6, so width 0 must merge them; with vinyl on the merged
        // value must stay within 0.01 of their mean, 0.4.
        std::vector<float> l (64, 0.2f), r (64, 0.6f);
        e.processStereo (l.data(), r.data(), l.data(), r.data(), 64);
        // With vinyl on, its units colour the signal, but width 0 still leaves both channels
        // equal: the wow units after the width stage carry no randomness.
        EXPECT_FLOAT_EQ (l[10], vinylOn ? r[10] : 0.2f);
        EXPECT_FLOAT_EQ (r[10], vinylOn ? l[10] : 0.6f);
        if (vinylOn)
            EXPECT_NEAR (l[10], 0.4f, 0.01f);
    }
}

TEST (EngineFrame, EveryUnitStartsOffAndFadesForFifteenHundredthsOfASecond)
{
    for (int rate : { 8000, 44100, 48000, 96000, 384000 })
    {
        EffectEngine e (rate, 256, 2);
        EXPECT_TRUE (e.compressor.isOff());
        EXPECT_TRUE (e.reverbR.isOff());
        e.setModuleEnabled (EffectEngine::reverbId, true);
        // The expected count is floor(rate × 0.15), e.g. 1200 at 8 kHz and 57600 at 384 kHz.
        EXPECT_EQ (e.reverbL.getEnableRamp().getRamp().getSteps(), (int) std::floor (rate * 0.15)) << rate;
    }
}

TEST (EngineFrame, SeparateOutputIsFilled)
{
    auto e = quietEngine (44100, 1024, 1);
    // The output buffer is separate from the input and starts at 9.0, so processMono must write
    // every output sample.
    std::vector<float> in (64, 0.5f), out (64, 9.0f);
    e.processMono (in.data(), out.data(), 64);
    EXPECT_FLOAT_EQ (out[0], 0.5f);
    EXPECT_FLOAT_EQ (out[63], 0.5f);
}

TEST (EngineFrame, HowTheBlocksAreCutChangesNothing)
{
    // Every module on, the settings moving from the first sample: one block, then the same audio
    // in blocks of 1, 7, 64 and 441 samples (a ramp ending at a block's edge or inside one). Any
    // extra or missing ramp step at a block's edge shows as a different sample. The compressor's
    // settings stay put: its detector takes them as they stand at the start of each block.
    auto render = [] (int block)
    {
        // Each render holds the same seed for its whole lifetime.
        FixedSeeds seeds (5);
        EffectEngine e (48000, 2048, 2);
        for (int id = 0; id < EffectEngine::numModules; ++id)
            e.setModuleEnabled (id, true);
        e.setMix (0.7f);
        e.setGain (1.3f);
        e.setStereoWidth (0.2f);
        for (auto* u : { &e.distortionL, &e.distortionR }) { u->setDrive (0.4f); u->setColor (0.6f); }
        for (auto* u : { &e.reverbL, &e.reverbR }) { u->setAmount (0.5f); u->setSize (0.3f); u->setColor (0.8f); }
        for (auto* u : { &e.tiltL, &e.tiltR }) { u->setTilt (4.0f); u->setCutoff (900.0f); }
        for (auto* u : { &e.vinylL, &e.vinylR }) u->setRecordAge (0.5f);
        for (auto* u : { &e.samplerL, &e.samplerR }) u->setRate (0.5);

        constexpr int total = 2048;
        std::vector<float> l (total), r (total);
        for (int i = 0; i < total; ++i)
        {
            l[i] = 0.3f * std::sin (0.01f * (float) i);
            r[i] = 0.2f * std::cos (0.013f * (float) i);
        }
        // 2048 is no multiple of 7 or 441, so those runs end on a short block.
        for (int done = 0; done < total; done += block)
        {
            const int n = std::min (block, total - done);
            e.processStereo (l.data() + done, r.data() + done, l.data() + done, r.data() + done, n);
        }
        // Right follows left in one vector; index modulo 2048 gives the sample within its channel.
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };

    const auto whole = render (2048);
    for (int block : { 1, 7, 64, 441 })
    {
        const auto cut = render (block);
        size_t first = 0;
        // memcmp compares bits, so it also catches differences that float == hides, such as -0.0
        // against 0.0.
        while (first < whole.size() && std::memcmp (&whole[first], &cut[first], sizeof (float)) == 0)
            ++first;
        EXPECT_EQ (first, whole.size()) << "blocks of " << block << ": first difference at sample " << first % 2048;
    }
}
