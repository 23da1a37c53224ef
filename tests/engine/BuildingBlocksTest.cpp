/*
 * Checks the engine's small building blocks against known numbers: the biquad's magnitude at
 * chosen frequencies, its bit transparency at 0 dB, its gain ramp and its stability past Nyquist,
 * the delay line's comb and allpass responses, both one-pole filters, the 15-bit random source and
 * its seeding, and the interpolation helpers. Each filter is driven either by a unit impulse or by
 * seeded noise from the two local helpers, so runs repeat exactly. Frequency responses are read
 * from the impulse response through the shared helper responseDb, at a frequency given as a
 * fraction of the sample rate.
 */
#include "DspTestHelpers.h"

#include "engine/BiquadFilter.h"
#include "engine/DelayBuffer.h"
#include "engine/Interpolation.h"
#include "engine/OnePoleFilter.h"
#include "engine/OnePoleHighPass.h"
#include "engine/UniformRandom.h"
#include "engine/WhiteNoiseSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Feeds a unit impulse through f and returns the first n outputs. The filter is left n samples
    // on, so each measurement needs a fresh filter.
    std::vector<float> impulseResponse (BiquadFilter& f, int n)
    {
        std::vector<float> x ((size_t) n, 0.0f);
        x[0] = 1.0f;
        // Runs in place, with the same buffer as input and output.
        f.process (x.data(), x.data(), n);
        return x;
    }

    // The same seed always gives the same block, so failures reproduce and in-place and
    // out-of-place runs can be fed identical input.
    std::vector<float> noise (int n, std::uint64_t seed)
    {
        UniformRandom r (seed);
        std::vector<float> x ((size_t) n);
        r.fill (x.data(), n);
        return x;
    }
}

TEST (BiquadFilter, ResponsesAtChosenFrequencies)
{
    ScopedFlushDenormals ftz;

    // Frequencies are in Hz and are divided by rate before use. atHz is where the response is
    // read, expectDb is the magnitude expected there, and tolerance is in dB.
    struct Case { const char* name; int type; double rate, hz, q, gainDb, atHz, expectDb, tolerance; };
    const Case cases[] = {
        { "low shelf at DC",        BiquadFilter::lowShelf,  44100, 50,    0.7071, -12, 0,     -12.00, 0.02 },
        { "low shelf at corner",    BiquadFilter::lowShelf,  44100, 50,    0.7071, -12, 50,    -9.26,  0.02 },
        { "low shelf at 5 kHz",     BiquadFilter::lowShelf,  44100, 50,    0.7071, -12, 5000,  0.00,   0.02 },
        { "high shelf at Nyquist",  BiquadFilter::highShelf, 44100, 10000, 0.7071, 8,   22050, 8.00,   0.02 },
        { "high shelf at corner",   BiquadFilter::highShelf, 44100, 10000, 0.7071, 8,   10000, 5.63,   0.02 },
        { "high shelf at DC",       BiquadFilter::highShelf, 44100, 10000, 0.7071, 8,   0,     0.00,   0.02 },
        { "low-pass at corner",     BiquadFilter::lowPass,   44100, 1000,  0.7071, 0,   1000,  -3.01,  0.02 },
        { "low-pass at DC",         BiquadFilter::lowPass,   44100, 1000,  0.7071, 0,   0,     0.00,   0.01 },
        { "high-pass at corner",    BiquadFilter::highPass,  44100, 1000,  0.7071, 0,   1000,  -3.01,  0.02 },
        { "high-pass at Nyquist",   BiquadFilter::highPass,  44100, 1000,  0.7071, 0,   22050, 0.00,   0.01 },
        { "band-pass at centre",    BiquadFilter::bandPass,  44100, 800,   2,      0,   800,   0.00,   0.02 },
        { "band-pass an octave up", BiquadFilter::bandPass,  44100, 800,   2,      0,   1600,  -10.04, 0.02 },
        { "peak boost at centre",   BiquadFilter::peak,      48000, 2000,  0.7071, 6,   2000,  6.00,   0.02 },
        { "peak cut at centre",     BiquadFilter::peak,      48000, 2000,  0.7071, -6,  2000,  -6.00,  0.02 },
        // At f/fs ~ 1e-4 the float coefficients give -12.04 dB and the float state adds ~0.1 dB.
        { "low shelf at 384 kHz",   BiquadFilter::lowShelf,  384000, 50,   0.7071, -12, 0,     -12.00, 0.2 },
    };

    for (const auto& c : cases)
    {
        // The constructor takes frequency in cycles per sample: for example, 1000 / 44100 ≈
        // 0.02268.
        BiquadFilter f (c.type, (float) (c.hz / c.rate), (float) c.q, (float) c.gainDb);
        // At 384 kHz the 50 Hz shelf is so low that its impulse response decays over many more
        // samples. 2^19 samples instead of 2^16 keep the cut-off tail from skewing the level read
        // at DC.
        const auto ir = impulseResponse (f, c.rate > 100000 ? 1 << 19 : 1 << 16);
        EXPECT_NEAR (responseDb (ir, c.atHz / c.rate), c.expectDb, c.tolerance) << c.name;
    }

    // A notch's depth at its centre has no finite target, so it is checked only against an upper
    // bound.
    BiquadFilter notchFilter (BiquadFilter::notch, 1000.0f / 44100.0f, 0.7071f, 0.0f);
    const auto ir = impulseResponse (notchFilter, 1 << 16);
    EXPECT_LT (responseDb (ir, 1000.0 / 44100.0), -60.0) << "notch depth";
}

TEST (BiquadFilter, PeakAndShelvesAtZeroDbAreBitTransparent)
{
    // Each of these types takes a gain. At 0 dB the output must equal the input bit for bit, not
    // merely within rounding.
    for (int type : { (int) BiquadFilter::peak, (int) BiquadFilter::lowShelf, (int) BiquadFilter::highShelf })
    {
        BiquadFilter f (type, 1000.0f / 44100.0f, 0.7071f, 0.0f);
        const auto x = noise (4096, 7);
        std::vector<float> y (x.size());
        f.process (x.data(), y.data(), (int) x.size());
        EXPECT_EQ (x, y) << "type " << type;
    }
}

TEST (BiquadFilter, GainRampsFromItsConstructedStateOver441SamplesAtEveryRate)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        BiquadFilter f (BiquadFilter::peak, (float) (1000.0 / rate), 0.7071f, 0.0f);
        f.gainRamp.setTarget (6.0f);

        // The ramp is expected to start from 0.01 dB rather than the constructed 0 dB and to cover
        // the distance in 441 equal steps at both rates: (6 - 0.01) / 441 ≈ 0.013583 dB per
        // sample.
        const float step = (6.0f - 0.01f) / 441.0f;
        float x = 0.0f;
        f.process (&x, &x, 1);
        EXPECT_FLOAT_EQ (f.gainDb, 0.01f + step) << rate;

        // The same target again leaves the running ramp alone.
        f.gainRamp.setTarget (6.0f);
        // 439 more samples bring the total to 440, one short of the ramp's end, so the gain must
        // still be just below 6 dB.
        std::vector<float> block (439, 0.0f);
        f.process (block.data(), block.data(), 439);
        EXPECT_LT (f.gainDb, 6.0f) << rate;
        EXPECT_NEAR (f.gainDb, 0.01f + 440 * step, 1e-4) << rate;

        // The 441st sample must land exactly on the target, with no overshoot or rounding residue.
        f.process (&x, &x, 1);
        EXPECT_EQ (f.gainDb, 6.0f) << rate;

        // A finished ramp must leave the same coefficients as a filter built directly at 6 dB.
        BiquadFilter fresh (BiquadFilter::peak, (float) (1000.0 / rate), 0.7071f, 6.0f);
        EXPECT_EQ (f.b0, fresh.b0);
        EXPECT_EQ (f.a2, fresh.a2);
    }
}

TEST (BiquadFilter, FrequencyAboveTheClampStaysStable)
{
    // A 10 kHz shelf at low rates, and frequencies ramped past Nyquist, for every type.
    for (int type = 0; type <= 6; ++type)
        for (double f : { 10000.0 / 11025.0, 10000.0 / 16000.0, 0.5, 0.75, 0.999, 2.0 })
        {
            // Type indices 4 to 6 are given 8 dB and the rest 0 dB. The frequencies 10000/11025 ≈
            // 0.907, 0.625, 0.75, 0.999 and 2.0 all lie at or above Nyquist.
            BiquadFilter filter (type, (float) f, 0.7071f, type >= 4 ? 8.0f : 0.0f);
            // Targets the same out-of-range frequency through the ramp, so the ramped coefficient
            // path is exercised as well as the constructor.
            filter.frequencyRamp.setTarget ((float) f);
            auto x = noise (44100, 3);
            filter.process (x.data(), x.data(), (int) x.size());

            float peak = 0.0f;
            for (float v : x)
                peak = std::isfinite (v) ? std::max (peak, std::abs (v)) : INFINITY;
            // The input noise stays within ±1, so the bound of 100 only catches a filter that has
            // blown up.
            EXPECT_LT (peak, 100.0f) << "type " << type << " f " << f;
        }
}

TEST (DelayBuffer, CombAndAllpassImpulseResponses)
{
    constexpr int length = 5;
    std::vector<float> x (4 * length + 1, 0.0f), y (x.size());
    x[0] = 1.0f;

    DelayBuffer comb (length);
    comb.gainRamp.setImmediate (0.5f);
    comb.processComb (x.data(), y.data(), (int) x.size());
    for (int k = 0; k < (int) y.size(); ++k)
    {
        // Expected comb output: 1, 0.5, 0.25 and 0.125 at k = 5, 10, 15 and 20, and zero
        // elsewhere, including k = 0, so the comb has no direct path.
        const float expect = (k % length == 0 && k > 0) ? std::pow (0.5f, (float) (k / length - 1)) : 0.0f;
        EXPECT_EQ (y[(size_t) k], expect) << "comb sample " << k;
    }

    // An allpass with gain g answers an impulse with -g at once and 1 - g² one length later:
    // -0.01, then 0.9999.
    DelayBuffer allpass (length); // gain stays at its constructed 0.01
    allpass.processAllpass (x.data(), y.data(), (int) x.size());
    EXPECT_FLOAT_EQ (y[0], -0.01f);
    for (int k = 1; k < length; ++k)
        EXPECT_EQ (y[(size_t) k], 0.0f) << k;
    EXPECT_FLOAT_EQ (y[length], 0.9999f);
}

TEST (DelayBuffer, NeverShorterThanOneSample)
{
    // Lengths 0 and -3 both clamp to one sample. With gain 0.5 the comb then turns 1, 0, 0 into 0,
    // 1, 0.5.
    for (int length : { 0, -3 })
    {
        DelayBuffer d (length);
        EXPECT_EQ (d.getLength(), 1);
        d.gainRamp.setImmediate (0.5f);
        std::vector<float> x { 1, 0, 0 }, y (3);
        d.processComb (x.data(), y.data(), 3);
        EXPECT_EQ (y, (std::vector<float> { 0.0f, 1.0f, 0.5f }));
    }
}

TEST (OnePoleFilter, TransparentUntilItsCutoffFirstMovesThenRampsOver441Samples)
{
    OnePoleFilter f;
    const auto x = noise (1000, 11);
    std::vector<float> y (x.size());
    // A fresh filter whose cutoff has never been set passes input through unchanged.
    f.process (x.data(), y.data(), (int) x.size());
    EXPECT_EQ (x, y);

    f.cutoffRamp.setTarget (0.1f);
    f.process (x.data(), y.data(), 440);
    EXPECT_TRUE (f.cutoffRamp.isRamping());
    f.process (x.data(), y.data(), 1);
    EXPECT_FALSE (f.cutoffRamp.isRamping());
    // For a cutoff of 0.1 the pole is c = exp(-2π·0.1) ≈ 0.5335. With b = 1 - c the DC gain is
    // exactly one.
    EXPECT_FLOAT_EQ (f.c, (float) std::exp (-2.0 * testPi * 0.1));
    EXPECT_FLOAT_EQ (f.b, 1.0f - f.c);
}

TEST (OnePoleHighPass, RemovesDcAndMatchesInPlaceAndOversizeBlocks)
{
    // A 300 Hz high-pass at 44.1 kHz with a scratch of 64 samples, so a 4410-sample block has to
    // be processed in slices.
    OnePoleHighPass hp (300.0 / 44100.0, 64);
    std::vector<float> dc (4410, 0.75f), y (dc.size());
    hp.process (dc.data(), y.data(), (int) dc.size()); // blocks longer than the scratch run in slices
    EXPECT_LT (std::abs (y.back()), 1e-5f);

    // Two identical fresh filters, one run out of place and one in place, must give the same bits.
    OnePoleHighPass a (300.0 / 44100.0, 64), b (300.0 / 44100.0, 64);
    auto x = noise (64, 5);
    std::vector<float> outA (64);
    a.process (x.data(), outA.data(), 64);
    b.process (x.data(), x.data(), 64);
    EXPECT_EQ (outA, x);
}

TEST (WhiteNoise, FifteenBitGridFixedSeedsAndIndependentInstances)
{
    // A million draws of nextInt must reach exactly 0 and 32767, the bounds of a 15-bit range.
    UniformRandom r (42);
    int lowest = 1 << 20, highest = -1;
    for (int k = 0; k < 1'000'000; ++k)
    {
        const int v = r.nextInt();
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }
    EXPECT_EQ (lowest, 0);
    EXPECT_EQ (highest, 32767);

    UniformRandom g (9);
    for (int k = 0; k < 10000; ++k)
    {
        const float v = g.nextFloat();
        const double steps = ((double) v + 1.0) / 6.103702e-5;
        ASSERT_NEAR (steps, std::round (steps), 1e-2) << "off the 2/32767 grid: " << v;
        ASSERT_GE (v, -1.0f);
        ASSERT_LE (v, 1.0f);
    }

    // The same seed must give the same noise, and a neighbouring seed must give different noise.
    WhiteNoiseSource a (0.1, 1234), b (0.1, 1234), c (0.1, 1235);
    std::vector<float> ya (512), yb (512), yc (512);
    a.process (ya.data(), 512);
    b.process (yb.data(), 512);
    c.process (yc.data(), 512);
    EXPECT_EQ (ya, yb);
    EXPECT_NE (ya, yc);

    // Clock-seeded instances differ from each other; a seed base makes them reproducible.
    UniformRandom u1, u2;
    // Joining two 15-bit draws gives a 30-bit value, so a chance match is about one in 2^30.
    EXPECT_NE (u1.nextInt() * 32768 + u1.nextInt(), u2.nextInt() * 32768 + u2.nextInt());

    // The base applies at construction: f1 and f3 are each the first instance built after the base
    // is set, so they match, while f2, built second, differs. The base is reset to 0 before any
    // draws.
    UniformRandom::setSeedBase (77);
    UniformRandom f1, f2;
    UniformRandom::setSeedBase (77);
    UniformRandom f3;
    UniformRandom::setSeedBase (0);
    const int first = f1.nextInt();
    EXPECT_EQ (first, f3.nextInt());
    EXPECT_NE (first * 32768 + f1.nextInt(), f2.nextInt() * 32768 + f2.nextInt());
}

TEST (Interpolation, LerpTakesTheFractionFirst)
{
    // lerp(0.25, 2, 6) = 2 + 0.25 · (6 - 2) = 3. mapRange maps 2.5 on 0..10 to 125 on 100..200.
    EXPECT_FLOAT_EQ (lerp (0.25f, 2.0f, 6.0f), 3.0f);
    EXPECT_FLOAT_EQ (mapRange (0.0f, 10.0f, 100.0f, 200.0f, 2.5f), 125.0f);
}
