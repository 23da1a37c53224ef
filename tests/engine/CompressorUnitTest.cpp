#include "DspTestHelpers.h"

#include "engine/CompressorUnit.h"
#include "engine/UniformRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr int rate = 48000;
    constexpr int block = 512;

    // Enabled, parameters set, then 0.2 s of silence: the fade and both ramps are over.
    struct SettledCompressor : SettledUnit<CompressorUnit>
    {
        SettledCompressor (float amount, float envelope, int sampleRate = rate)
            : SettledUnit (sampleRate, block, [=] (CompressorUnit& u) { u.setAmount (amount); u.setEnvelope (envelope); }) {}
    };

    /** Gain the compressor applies to a steady 1 kHz sine, measured over its last 0.25 s. */
    double steadyGain (float amount, float envelope, double levelDb)
    {
        SettledCompressor c (amount, envelope);
        const int n = rate * 3 / 2, tail = rate / 4;
        const double f = 1000.0 / rate;
        const auto in = sine (n, f, std::pow (10.0, levelDb / 20.0));
        const auto out = c.render (in);
        return amplitudeAt (out.data() + n - tail, tail, f) / amplitudeAt (in.data() + n - tail, tail, f);
    }
}

TEST (CompressorUnit, GainOnSteadySines)
{
    ScopedFlushDenormals ftz;

    struct Case { float amount, envelope; double levelDb, expectGain; };
    const Case cases[] = {
        { 1.0f,               0.0f, -80.0, 6.593 }, // below threshold: +17 dB offset, 92 % mixed in
        { 1.0f,               0.0f, -20.0, 1.918 },
        { 1.0f,               0.0f, 0.0,   0.264 },
        { std::sqrt (0.5f),   0.5f, -80.0, 2.741 }, // the defaults
        { std::sqrt (0.5f),   0.5f, 0.0,   0.482 },
    };

    for (const auto& c : cases)
    {
        const double gain = steadyGain (c.amount, c.envelope, c.levelDb);
        EXPECT_NEAR (toDb (gain), toDb (c.expectGain), 0.2)
            << "amount " << c.amount << " envelope " << c.envelope << " at " << c.levelDb << " dBFS: gain " << gain;
    }
}

TEST (CompressorUnit, AmountZeroIsBitTransparentForAnyEnvelope)
{
    ScopedFlushDenormals ftz;

    for (float envelope : { 0.0f, 0.5f, 1.0f })
    {
        SettledCompressor c (0.0f, envelope);
        std::vector<float> in (rate / 2);
        UniformRandom r (1);
        r.fill (in.data(), (int) in.size());
        EXPECT_EQ (c.render (in), in) << "envelope " << envelope;
    }
}

TEST (CompressorUnit, StereoLinkAppliesOneGainToBothChannels)
{
    ScopedFlushDenormals ftz;

    const int n = rate / 2;
    std::vector<float> left (n), half (n);
    UniformRandom r (3);
    r.fill (left.data(), n);
    for (int i = 0; i < n; ++i)
        half[(size_t) i] = left[(size_t) i] * 0.5f;

    // Right = left / 2 exactly: with one shared gain every step scales by exactly a half.
    CompressorUnit stereo (rate, block);
    stereo.setEnabled (true);
    stereo.setAmount (1.0f);
    stereo.setEnvelope (0.3f);
    auto outL = left, outR = half;
    for (int start = 0; start < n; start += block)
        stereo.processStereo (outL.data() + start, outR.data() + start, outL.data() + start, outR.data() + start,
                              std::min (block, n - start));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (outR[(size_t) i], outL[(size_t) i] * 0.5f) << "sample " << i;

    // The same signal on both channels is detected exactly as that signal in mono.
    CompressorUnit linked (rate, block), mono (rate, block);
    for (auto* u : { &linked, &mono })
    {
        u->setEnabled (true);
        u->setAmount (1.0f);
        u->setEnvelope (0.3f);
    }
    auto l = left, rr = left, m = left;
    for (int start = 0; start < n; start += block)
    {
        const int len = std::min (block, n - start);
        linked.processStereo (l.data() + start, rr.data() + start, l.data() + start, rr.data() + start, len);
        mono.processMono (m.data() + start, m.data() + start, len);
    }
    EXPECT_EQ (l, m);
    EXPECT_EQ (rr, m);
}

TEST (CompressorUnit, AttackFollowsTheEnvelopeAndReleaseReturnsToNoReduction)
{
    ScopedFlushDenormals ftz;

    // Time for the reduction to reach 63 % of its final value after a -60 -> 0 dBFS step.
    auto attackMs = [] (float envelope, double& releasedDb)
    {
        SettledCompressor c (1.0f, envelope);
        const int n = rate; // 0.5 s at -60 dB, 0.5 s at 0 dB
        auto x = sine (n, 1000.0 / rate, 1.0);
        for (int i = 0; i < n / 2; ++i)
            x[(size_t) i] *= 0.001f;

        std::vector<float> reduction ((size_t) n);
        for (int start = 0; start < n; start += block)
            c.unit.detect (x.data() + start, reduction.data() + start, std::min (block, n - start));

        const float final = reduction.back();
        int k = n / 2;
        while (k < n && reduction[(size_t) k] < 0.632f * final)
            ++k;

        // One second of silence after the burst.
        std::vector<float> silence (block, 0.0f), red (block);
        for (int done = 0; done < rate; done += block)
            c.unit.detect (silence.data(), red.data(), block);
        releasedDb = red.back();

        return (k - n / 2) * 1000.0 / rate;
    };

    double released0 = 0, released1 = 0;
    const double fast = attackMs (0.0f, released0);
    const double slow = attackMs (1.0f, released1);

    EXPECT_LT (fast, 5.0) << "envelope 0 attack, ms";
    EXPECT_GT (slow, 90.0) << "envelope 1 attack, ms";
    EXPECT_LT (slow, 110.0) << "envelope 1 attack, ms";
    EXPECT_LT (released0, 0.3) << "reduction (dB) one second after the burst";
    EXPECT_LT (released1, 0.3) << "reduction (dB) one second after the burst";
}

TEST (CompressorUnit, LowSampleRatesKeepTheSideChainSane)
{
    ScopedFlushDenormals ftz;

    // The 10 kHz side-chain shelf sits at or above Nyquist here. A side chain that blew up would
    // read as silence: loud noise would get the quiet gain (x2.7) instead of being pulled down.
    for (int sr : { 8000, 11025, 12000, 16000 })
    {
        SettledCompressor c (std::sqrt (0.5f), 0.5f, sr);
        std::vector<float> x ((size_t) sr);
        UniformRandom r (5);
        r.fill (x.data(), sr);
        const auto y = c.render (x);
        double in = 0, out = 0;
        for (size_t i = y.size() / 2; i < y.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (y[i])) << sr << " Hz sample " << i;
            in += (double) x[i] * x[i];
            out += (double) y[i] * y[i];
        }
        EXPECT_LT (std::sqrt (out / in), 1.0) << sr << " Hz: gain on full-scale noise";
    }
}

TEST (CompressorUnit, GivesTheSameBitsHoweverTheBlockIsCut)
{
    // The close log may run on two samples at a time and the gain on four; one sample per call
    // does neither. The signal passes through silence (no level), tiny levels (denormal powers,
    // left unflushed), a quiet and a loud tone; the reduction and the output must match.
    const int n = rate / 2;
    auto x = sine (n, 1000.0 / rate, 1.0);
    for (int i = 0; i < n; ++i)
    {
        const int part = i * 4 / n;
        x[(size_t) i] *= part == 0 ? 0.0f : part == 1 ? 1e-20f : part == 2 ? 0.001f : 1.0f;
    }

    auto same = [] (const std::vector<float>& a, const std::vector<float>& b, const char* what)
    {
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ (std::memcmp (&a[i], &b[i], sizeof (float)), 0)
                << what << ", sample " << i << ": " << a[i] << " in a block, " << b[i] << " one by one";
    };

    SettledCompressor whole (1.0f, 0.3f), single (1.0f, 0.3f);
    std::vector<float> a ((size_t) n), b ((size_t) n);
    for (int start = 0; start < n; start += block)
        whole.unit.detect (x.data() + start, a.data() + start, std::min (block, n - start));
    for (int i = 0; i < n; ++i)
        single.unit.detect (x.data() + i, b.data() + i, 1);
    same (a, b, "reduction (dB)");

    SettledCompressor wholeStereo (0.8f, 0.3f), singleStereo (0.8f, 0.3f);
    std::vector<float> l1 (x), r1 ((size_t) n), l2 (x), r2 ((size_t) n);
    for (int i = 0; i < n; ++i)
        r1[(size_t) i] = r2[(size_t) i] = 0.5f * x[(size_t) (n - 1 - i)];
    for (int start = 0; start < n; start += block)
    {
        const int len = std::min (block, n - start);
        wholeStereo.unit.processStereo (l1.data() + start, r1.data() + start, l1.data() + start, r1.data() + start, len);
    }
    for (int i = 0; i < n; ++i)
        singleStereo.unit.processStereo (l2.data() + i, r2.data() + i, l2.data() + i, r2.data() + i, 1);
    same (l1, l2, "left output");
    same (r1, r2, "right output");
}

// A finite sample far louder than any real signal (its square overflows a float) is a loud
// transient like any other: the detector ducks the gain below that of a twin that never got it,
// then lets go, rather than going dead or starting over with no reduction at all.
TEST (CompressorUnit, AnAbsurdlyLoudSampleDucksTheGainAndIsThenLetGo)
{
    ScopedFlushDenormals ftz;

    SettledCompressor hit (1.0f, 0.5f), twin (1.0f, 0.5f);
    UniformRandom noise (3);
    std::vector<float> in ((size_t) block);
    double hitLevel = 0.0, twinLevel = 0.0;
    for (int k = 0; k < 400; ++k)
    {
        noise.fill (in.data(), block);
        for (float& x : in)
            x *= 0.3f;
        auto a = in, b = in;
        if (k == 100)
            a[0] = 3.0e19f;
        a = hit.render (a);
        b = twin.render (b);
        if (k == 101)
            for (int i = 0; i < block; ++i)
            {
                hitLevel += (double) a[(size_t) i] * a[(size_t) i];
                twinLevel += (double) b[(size_t) i] * b[(size_t) i];
            }
        if (k == 399)
        {
            EXPECT_EQ (a, b) << "let go";
        }
    }
    EXPECT_LT (toDb (std::sqrt (hitLevel / twinLevel)), -6.0) << "the block after the loud sample";
}
