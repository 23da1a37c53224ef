#include "engine/EffectEngine.h"

#include <gtest/gtest.h>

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
    for (int k = 0; k < 4; ++k)
        e.processStereo (l.data(), r.data(), l.data(), r.data(), 512);
    return e;
}
} // namespace

TEST (LinearSmoother, StepsAcrossRates)
{
    struct Case { double rate; double seconds; int steps; };
    for (const auto c : { Case { 44100, 0.01, 441 }, Case { 96000, 0.01, 960 }, Case { 96000, 0.15, 14400 },
                          Case { 44100, 0.15, 6615 }, Case { 48000, 0.15, 7200 }, Case { 8000, 0.15, 1200 } })
    {
        LinearSmoother<float> s;
        s.reset (c.rate, c.seconds);
        EXPECT_EQ (s.getSteps(), c.steps) << c.rate << " Hz, " << c.seconds << " s";

        s.setTarget (1.0f);
        int n = 0;
        while (s.isRamping())
        {
            s.next();
            ++n;
        }
        EXPECT_EQ (n, c.steps);
        EXPECT_EQ (s.getCurrent(), 1.0f) << "the last step lands on the target";
    }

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
    for (int i = 0; i < 3000; ++i)
        ramp.next();
    ramp.setEnabled (false);
    int n = 0;
    while (! ramp.isOff())
    {
        ramp.next();
        ++n;
    }
    EXPECT_EQ (n, 6615);
}

TEST (EngineFrame, MixAndGain)
{
    struct Case { float mix, gain, expected; };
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
        EXPECT_EQ (e.reverbL.getEnableRamp().getRamp().getSteps(), (int) std::floor (rate * 0.15)) << rate;
    }
}

TEST (EngineFrame, SeparateOutputIsFilled)
{
    auto e = quietEngine (44100, 1024, 1);
    std::vector<float> in (64, 0.5f), out (64, 9.0f);
    e.processMono (in.data(), out.data(), 64);
    EXPECT_FLOAT_EQ (out[0], 0.5f);
    EXPECT_FLOAT_EQ (out[63], 0.5f);
}
