// Coefficients worked out with the close stand-ins (the default) against the maths library's own,
// over grids of every filter type, boost and cut: within one float step everywhere, and nearly
// always the very same float.
#include "engine/BiquadFilter.h"
#include "engine/CompressorUnit.h"
#include "engine/EffectEngine.h"
#include "engine/OnePoleFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
    constexpr double oneFloatStep = 1.0 / 8388608.0; // 2^-23, relative
    constexpr double maxShareDiffering = 0.001;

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
            const double err = std::abs ((double) fast - exact) / std::abs ((double) exact);
            worst = std::max (worst, err);
            return err <= oneFloatStep;
        }
    };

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
    for (int type = BiquadFilter::lowPass; type <= BiquadFilter::highShelf; ++type)
        for (float q : { 0.5f, 0.7071f, 2.0f, 5.0f })
            for (float f : logGrid (1e-5, 0.49, 60))
                for (float gainDb : { -40.0f, -24.0f, -12.0f, -5.0f, -0.3f, 0.0f, 0.3f, 5.0f, 12.0f, 24.0f, 40.0f })
                {
                    BiquadFilter fast (type, f, q, gainDb), exact (type, f, q, gainDb);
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
    std::printf ("  %ld of %ld coefficients differ, worst by %.3g relative\n", t.differing, t.compared, t.worst);
}

TEST (CoefficientMaths, RampingFiltersMatchTheLibraryOnesAndPeersLendTheSameTerms)
{
    // A tilt-like pair of shelves and a vinyl-like pair of peaks, each second filter stepped with
    // the first as its peer, in both maths: every sample's coefficients within one float step of
    // the exact ones, and bit for bit what the same filter gives stepped on its own.
    struct Case { int first, second; float fromHz, toHz, fromDb, toDb; bool mirroredGain; };
    const Case cases[] = {
        { BiquadFilter::lowShelf, BiquadFilter::highShelf, 100.0f, 10000.0f, -12.0f, 12.0f, true },
        { BiquadFilter::lowShelf, BiquadFilter::highShelf, 4000.0f, 300.0f, 3.0f, -9.0f, true },
        { BiquadFilter::peak, BiquadFilter::peak, 500.0f, 22.0f, 0.0f, 5.0f, false },
    };
    constexpr double rate = 48000.0;
    constexpr int samples = 441;

    for (const Case& c : cases)
    {
        std::vector<BiquadFilter> runs;
        for (bool exact : { false, true })
        {
            const float secondSign = c.mirroredGain ? -1.0f : 1.0f;
            BiquadFilter a (c.first, (float) (c.fromHz / rate), 0.7071f, c.fromDb);
            BiquadFilter b (c.second, (float) (c.fromHz / rate), 0.7071f, secondSign * c.fromDb);
            a.setExactMaths (exact);
            b.setExactMaths (exact);
            a.frequencyRamp.setTarget ((float) (c.toHz / rate));
            b.frequencyRamp.setTarget ((float) (c.toHz / rate));
            a.gainRamp.setTarget (c.toDb);
            b.gainRamp.setTarget (secondSign * c.toDb);
            runs.push_back (a);
            runs.push_back (b);
        }

        BiquadFilter& fastA = runs[0]; BiquadFilter& fastB = runs[1];
        BiquadFilter& exactA = runs[2]; BiquadFilter& exactB = runs[3];
        BiquadFilter loneFastB = fastB, loneExactB = exactB;

        Tally t;
        for (int i = 0; i < samples; ++i)
        {
            fastA.step();
            fastB.step (&fastA, &fastA);
            exactA.step();
            exactB.step (&exactA, &exactA);
            loneFastB.step();
            loneExactB.step();

            float fa[5], fb[5], ea[5], eb[5], lf[5], le[5];
            fastA.saveCoefficients (fa); fastB.saveCoefficients (fb);
            exactA.saveCoefficients (ea); exactB.saveCoefficients (eb);
            loneFastB.saveCoefficients (lf); loneExactB.saveCoefficients (le);
            for (int k = 0; k < 5; ++k)
            {
                ASSERT_TRUE (t.add (fa[k], ea[k]) && t.add (fb[k], eb[k])) << "sample " << i << ", coefficient " << k;
                ASSERT_EQ (fb[k], lf[k]) << "fast, sample " << i << ", coefficient " << k;
                ASSERT_EQ (eb[k], le[k]) << "exact, sample " << i << ", coefficient " << k;
            }
        }
        EXPECT_FALSE (fastB.isRamping());
        EXPECT_LE ((double) t.differing / (double) t.compared, maxShareDiffering);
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
        ASSERT_EQ (fast.processKeeping (in.data(), out.data(), 441, polesFast.data()), 441);
        ASSERT_EQ (exact.processKeeping (in.data(), out.data(), 441, polesExact.data()), 441);
        for (int i = 0; i < 441; ++i)
            ASSERT_TRUE (t.add (polesFast[(size_t) i], polesExact[(size_t) i])) << "cutoff " << target << ", sample " << i;
        EXPECT_EQ (fast.b, 1.0f - fast.c);
    }

    for (double rate : { 8000.0, 44100.0, 48000.0, 384000.0 })
        for (float ms : logGrid (0.01, 100.0, 50))
            ASSERT_TRUE (t.add (CompressorUnit::coefficient (ms, rate, false), CompressorUnit::coefficient (ms, rate, true)))
                << ms << " ms at " << rate << " Hz";
    EXPECT_EQ (CompressorUnit::coefficient (0.0, 48000.0, false), 0.0f);

    EXPECT_LE ((double) t.differing / (double) t.compared, maxShareDiffering);
}

TEST (CoefficientMaths, TheEngineSetsEveryUnitsFiltersToItsMaths)
{
    for (auto maths : { EffectEngine::Maths::fast, EffectEngine::Maths::exact })
    {
        EffectEngine e (48000, 64, 2, maths);
        const bool exact = maths == EffectEngine::Maths::exact;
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
