// Coefficients worked out with the close stand-ins (the default) against the maths library's own,
// over grids of every filter type, boost and cut: within one float step everywhere, and nearly
// always the very same float.
#include "engine/BiquadFilter.h"
#include "engine/CompressorUnit.h"
#include "engine/EffectEngine.h"
#include "engine/OnePoleFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
    // Between floats in neighbouring powers of two the relative spacing is 2^-24 to 2^-23, so this
    // bound is at least one float step for any normal value.
    constexpr double oneFloatStep = 1.0 / 8388608.0; // 2^-23, relative
    // At most 0.1 % of compared values may differ at all, even when every difference is within a
    // step.
    constexpr double maxShareDiffering = 0.001;

    // Counts comparisons and mismatches and keeps the worst relative error over all mismatches.
    struct Tally
    {
        long compared = 0, differing = 0;
        double worst = 0.0;

        /** False when fast strays more than one float step from exact. */
        bool add (float fast, float exact)
        {
            ++compared;
            if (fast == exact)
                return true;
            ++differing;
            // Measured relative to the exact value. If exact is zero and fast is not, err is
            // infinite and the check fails.
            const double err = std::abs ((double) fast - exact) / std::abs ((double) exact);
            worst = std::max (worst, err);
            return err <= oneFloatStep;
        }
    };

    // Returns points values spaced geometrically from lo to hi inclusive, each a constant ratio
    // above the last. For example, 1e-5 to 0.49 over 60 points uses a ratio of 49000^(1/59). It
    // needs at least two points.
    std::vector<float> logGrid (double lo, double hi, int points)
    {
        std::vector<float> g;
        for (int i = 0; i < points; ++i)
            g.push_back ((float) (lo * std::pow (hi / lo, i / (points - 1.0))));
        return g;
    }
}

TEST (CoefficientMaths, BiquadCoefficientsMatchTheLibraryOnesForEveryTypeBoostAndCut)
{
    Tally t;
    // Every type index from lowPass to highShelf, with frequencies from 1e-5 to 0.49 cycles per
    // sample and gains on both sides of and at 0 dB.
    for (int type = BiquadFilter::lowPass; type <= BiquadFilter::highShelf; ++type)
        for (float q : { 0.5f, 0.7071f, 2.0f, 5.0f })
            for (float f : logGrid (1e-5, 0.49, 60))
                for (float gainDb : { -40.0f, -24.0f, -12.0f, -5.0f, -0.3f, 0.0f, 0.3f, 5.0f, 12.0f, 24.0f, 40.0f })
                {
                    BiquadFilter fast (type, f, q, gainDb), exact (type, f, q, gainDb);
                    // The two filters differ only in this switch, so any difference in their
                    // coefficients comes from the maths used.
                    exact.setExactMaths (true);

                    float cf[BiquadFilter::numCoefficients], ce[BiquadFilter::numCoefficients];
                    fast.saveCoefficients (cf);
                    exact.saveCoefficients (ce);
                    for (int k = 0; k < BiquadFilter::numCoefficients; ++k)
                        ASSERT_TRUE (t.add (cf[k], ce[k])) << "type " << type << ", q " << q << ", f " << f
                                                            << ", " << gainDb << " dB, coefficient " << k
                                                            << ": " << cf[k] << " against " << ce[k];
                }

    EXPECT_LE ((double) t.differing / (double) t.compared, maxShareDiffering);
    // Reports how rare and how large the differences were, even when the test passes.
    std::printf ("  %ld of %ld coefficients differ, worst by %.3g relative\n", t.differing, t.compared, t.worst);
}

TEST (CoefficientMaths, RampingFiltersMatchTheLibraryOnesStepByStepAndAhead)
{
    // Two filters ramping together, the second lent the first's terms where they match, as the
    // tilt's shelves and the record age's peaks are: stepped one sample at a time with the exact
    // and the fast maths, and worked out ahead in stretches. Every sample's fast coefficients,
    // either way, within one float step of the exact ones, and bit for bit those the same filter
    // gives with no peer; both ways end where the ramps end.
    struct Case { int first, second; float fromHz, toHz, fromDb, toDb; float secondGainSign, secondHzScale; bool secondMoves; };
    // secondGainSign -1 mirrors the gain onto the second shelf, secondHzScale 3 puts the second
    // peak at three times the first one's frequency, and secondMoves false leaves the high-pass at
    // its starting values.
    const Case cases[] = {
        { BiquadFilter::lowShelf, BiquadFilter::highShelf, 100.0f, 10000.0f, -12.0f, 12.0f, -1.0f, 1.0f, true },
        { BiquadFilter::lowShelf, BiquadFilter::highShelf, 4000.0f, 300.0f, 3.0f, -9.0f, -1.0f, 1.0f, true }, // through 0 dB
        { BiquadFilter::peak, BiquadFilter::peak, 500.0f, 22.0f, -2.0f, 5.0f, 1.0f, 3.0f, true }, // frequencies apart
        { BiquadFilter::bandPass, BiquadFilter::notch, 30.0f, 23000.0f, 0.0f, 0.0f, 1.0f, 1.0f, true },
        { BiquadFilter::lowPass, BiquadFilter::highPass, 20000.0f, 5000.0f, 0.0f, 0.0f, 1.0f, 1.0f, false },
    };
    constexpr double rate = 48000.0;
    constexpr int samples = 441; // several stretches, the last of odd length
    constexpr int n = BiquadFilter::numCoefficients;

    for (const Case& c : cases)
    {
        // Builds a filter at the case's starting frequency and gain with Q 0.7071. When moves is
        // set, both ramps head for the end values, so each run repeats the same motion.
        auto make = [&] (int type, float sign, float hzScale, bool moves, bool exact)
        {
            BiquadFilter f (type, (float) (hzScale * c.fromHz / rate), 0.7071f, sign * c.fromDb);
            f.setExactMaths (exact);
            if (moves)
            {
                f.frequencyRamp.setTarget ((float) (hzScale * c.toHz / rate));
                f.gainRamp.setTarget (sign * c.toDb);
            }
            return f;
        };

        // [way][filter]: exact stepped, fast stepped, fast ahead, fast ahead with no peer.
        std::vector<std::vector<BiquadFilter>> runs;
        for (bool exact : { true, false, false, false })
            runs.push_back ({ make (c.first, 1.0f, 1.0f, true, exact), make (c.second, c.secondGainSign, c.secondHzScale, c.secondMoves, exact) });

        // Per way, samples are laid out one after another: the first filter's n coefficients, then
        // the second's, giving a stride of 2n per sample.
        std::vector<std::vector<float>> coefficients (runs.size(), std::vector<float> (2 * n * samples));
        for (size_t w = 0; w < 2; ++w)
            for (int i = 0; i < samples; ++i)
            {
                runs[w][0].step();
                // The first filter must step before the second in each sample, because the second
                // is passed the first as its peer for both arguments.
                runs[w][1].step (&runs[w][0], &runs[w][0]);
                runs[w][0].saveCoefficients (&coefficients[w][(size_t) (2 * n * i)]);
                runs[w][1].saveCoefficients (&coefficients[w][(size_t) (2 * n * i + n)]);
            }
        // Ways 2 and 3 work in stretches of at most maxAhead samples, calling rampAhead,
        // termsAhead and coefficientsAhead in that order for both filters. Way 2 lends the first
        // filter's terms to the second, and way 3 lends none.
        for (size_t w = 2; w < 4; ++w)
            for (int start = 0; start < samples; start += BiquadFilter::maxAhead)
            {
                const int len = std::min (BiquadFilter::maxAhead, samples - start);
                BiquadFilter::Ahead a, b;
                runs[w][0].rampAhead (a, len);
                runs[w][1].rampAhead (b, len);
                runs[w][0].termsAhead (a, nullptr, nullptr);
                runs[w][1].termsAhead (b, w == 2 ? &a : nullptr, w == 2 ? &a : nullptr);
                // Writes len coefficient sets at a stride of 2n, interleaved with the second
                // filter's sets.
                runs[w][0].coefficientsAhead (a, &coefficients[w][(size_t) (2 * n * start)], 2 * n, len);
                runs[w][1].coefficientsAhead (b, &coefficients[w][(size_t) (2 * n * start + n)], 2 * n, len);
            }

        Tally t;
        for (size_t k = 0; k < coefficients[0].size(); ++k)
        {
            // Stepped fast maths (way 1) and ahead fast maths (way 2) must each stay within a
            // float step of the exact stepped run.
            for (size_t w = 1; w < 3; ++w)
                ASSERT_TRUE (t.add (coefficients[w][k], coefficients[0][k]))
                    << "case " << (&c - cases) << ", way " << w << ", sample " << k / (2 * n) << ", coefficient " << k % (2 * n)
                    << ": " << coefficients[w][k] << " against " << coefficients[0][k];
            // Borrowing a peer's terms must not change a single bit compared with the same filter
            // computed alone.
            ASSERT_EQ (coefficients[2][k], coefficients[3][k]) << "sample " << k / (2 * n) << ", coefficient " << k % (2 * n);
        }
        EXPECT_LE ((double) t.differing / (double) t.compared, maxShareDiffering);

        // After 441 samples every ramp must be finished, with the frequency and gain equal to the
        // exact run's final values.
        for (size_t w = 1; w < 4; ++w)
            for (size_t f = 0; f < 2; ++f)
            {
                EXPECT_FALSE (runs[w][f].isRamping());
                EXPECT_EQ (runs[w][f].frequency, runs[0][f].frequency);
                EXPECT_EQ (runs[w][f].gainDb, runs[0][f].gainDb);
            }
    }
}

TEST (CoefficientMaths, OnePolePolesAndCompressorAttackMatchTheLibraryOnes)
{
    Tally t;
    for (float target : logGrid (1e-5, 0.5, 40))
    {
        OnePoleFilter fast, exact;
        exact.setExactMaths (true);
        std::vector<float> in (441, 0.5f), out (441), polesFast (441), polesExact (441);
        for (OnePoleFilter* f : { &fast, &exact })
            f->cutoffRamp.setTarget (target);
        // Each run must process all 441 samples and record the pole used at each one, so the fast
        // and exact poles can be compared sample by sample.
        ASSERT_EQ (fast.processKeeping (in.data(), out.data(), 441, polesFast.data()), 441);
        ASSERT_EQ (exact.processKeeping (in.data(), out.data(), 441, polesExact.data()), 441);
        for (int i = 0; i < 441; ++i)
            ASSERT_TRUE (t.add (polesFast[(size_t) i], polesExact[(size_t) i])) << "cutoff " << target << ", sample " << i;
        // b is kept as exactly 1 - c for the fast maths as well.
        EXPECT_EQ (fast.b, 1.0f - fast.c);
    }

    // The attack coefficient with exact maths off and on, over 8 kHz to 384 kHz and 0.01 to 100
    // ms.
    for (double rate : { 8000.0, 44100.0, 48000.0, 384000.0 })
        for (float ms : logGrid (0.01, 100.0, 50))
            ASSERT_TRUE (t.add (CompressorUnit::coefficient (ms, rate, false), CompressorUnit::coefficient (ms, rate, true)))
                << ms << " ms at " << rate << " Hz";
    // An attack time of 0 ms must give a coefficient of exactly zero.
    EXPECT_EQ (CompressorUnit::coefficient (0.0, 48000.0, false), 0.0f);

    EXPECT_LE ((double) t.differing / (double) t.compared, maxShareDiffering);
}

TEST (CoefficientMaths, TheEngineSetsEveryUnitsFiltersToItsMaths)
{
    for (auto maths : { EffectEngine::Maths::fast, EffectEngine::Maths::exact })
    {
        EffectEngine e (48000, 64, 2, maths);
        const bool exact = maths == EffectEngine::Maths::exact;
        // Each Maths choice must reach both channels' tilt shelves, vinyl age filters, sampler
        // pre- and post-filters and reverb colour filter.
        for (const TiltEqUnit* u : { &e.tiltL, &e.tiltR })
        {
            EXPECT_EQ (u->getLowShelf().usesExactMaths(), exact);
            EXPECT_EQ (u->getHighShelf().usesExactMaths(), exact);
        }
        for (const VinylUnit* u : { &e.vinylL, &e.vinylR })
            for (const BiquadFilter* f : { &u->getAgeLowPass(), &u->getAgeHighPass(), &u->getAgePeakLow(), &u->getAgePeakHigh() })
                EXPECT_EQ (f->usesExactMaths(), exact);
        for (const SamplerUnit* u : { &e.samplerL, &e.samplerR })
        {
            EXPECT_EQ (u->getPreFilter().usesExactMaths(), exact);
            EXPECT_EQ (u->getPostFilter().usesExactMaths(), exact);
        }
        for (const ReverbUnit* u : { &e.reverbL, &e.reverbR })
            EXPECT_EQ (u->getColorFilter().usesExactMaths(), exact);
    }
}
