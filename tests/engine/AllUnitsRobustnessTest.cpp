// All six modules together: random module orders, random automation on every block (now and then
// a value outside the parameter range, or NaN, as a damaged preset could hold), random block
// sizes. The output must stay finite and bounded. Under the sanitizers each rate runs a minute.
#include "AutomatedRender.h"
#include "DspTestHelpers.h"

#include "engine/EffectEngine.h"
#include "engine/LcgRandom.h"
#include "engine/UniformRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace
{
   #if GRAINFOLD_SANITIZED
    // With sweepSeconds the loop runs sampleRate * sweepSeconds samples per rate, so a sanitized
    // 96000 Hz pass processes 5,760,000 samples.
    constexpr int sweepSeconds = 60;
   #else
    constexpr int sweepSeconds = 10;
   #endif

    // The parameter layer's mappings, shared with the automated renders.
    constexpr auto apply = &AutomatedRender::apply;
    // These are AutomatedRender::Parameter indices; width, mix and gain go to the engine's own
    // setters, so the sweep keeps them within 0..1.
    constexpr int numParameters = AutomatedRender::numParameters;
    constexpr int width = AutomatedRender::width, mix = AutomatedRender::mix, gain = AutomatedRender::gain;

    void switchAllOn (EffectEngine& e)
    {
        for (int id = 0; id < EffectEngine::numModules; ++id)
            e.setModuleEnabled (id, true);
    }

    // One OutputCheck spans every block of a rate. finite drops to false at the first non-finite
    // sample and stays false. peak only takes finite samples, so a NaN cannot hide behind
    // std::max.
    struct OutputCheck { float peak = 0.0f; bool finite = true; };

    void check (OutputCheck& run, const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            if (! std::isfinite (x[i]))
                run.finite = false;
            else
                run.peak = std::max (run.peak, std::abs (x[i]));
        }
    }
}

TEST (AllUnits, RandomOrdersAndAutomationEveryBlockStayFiniteAndBounded)
{
    ScopedFlushDenormals ftz;
    // Both seed bases are fixed before the engine is built and set back to 0 at the end, so the
    // random units start the same on every run.
    UniformRandom::setSeedBase (1001);
    LcgRandom::setSeedBase (1001);

    for (int sampleRate : { 22050, 44100, 96000 })
    {
        constexpr int capacity = 1024;
        EffectEngine engine (sampleRate, capacity, 2);
        // Seeding with the rate gives each rate its own repeatable sequence of block sizes, orders
        // and values.
        std::mt19937 rng ((unsigned) sampleRate);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (int p = 0; p < numParameters; ++p)
            apply (engine, p, unit (rng));
        switchAllOn (engine);

        std::vector<float> left (capacity), right (capacity);
        UniformRandom input (7);
        OutputCheck run;
        int orders = 0;

        // n is never clipped to what remains, so the last block can run past the target; done is a
        // long.
        for (long done = 0; done < (long) sampleRate * sweepSeconds;)
        {
            // The engine's capacity is 1024, so a block drawn from 1..capacity never exceeds what
            // it was built for.
            const int n = std::uniform_int_distribution<int> (1, capacity) (rng);

            // About one block in twenty shuffles moduleOrder in place, so the modules run in a new
            // order from this block on.
            if (unit (rng) < 0.05f)
            {
                std::shuffle (engine.moduleOrder.begin(), engine.moduleOrder.end(), rng);
                ++orders;
            }
            if (unit (rng) < 0.02f)
                engine.setModuleEnabled (std::uniform_int_distribution<int> (0, 5) (rng), unit (rng) < 0.7f);
            if (unit (rng) < 0.02f)
            {
                const bool follow = unit (rng) < 0.5f;
                engine.vinylL.setEnvelopeFollow (follow);
                engine.vinylR.setEnvelopeFollow (follow);
            }

            for (int p = 0; p < numParameters; ++p)
            {
                // The engine's own setters (width, mix, gain) get values in range: the parameter
                // layer clamps them. The unit setters must cope with anything.
                const bool unitSetter = p != width && p != mix && p != gain;
                const float r = unit (rng);
                // The thresholds add up. For a unit setter, r < 0.01 sends NaN (1%) and 0.01..0.03
                // sends a value in -2..3 (2%); otherwise r < 0.6 sends a normal value, and the
                // remaining 40% leave the parameter unchanged.
                if (r < 0.01f && unitSetter)
                    apply (engine, p, NAN);
                else if (r < 0.03f && unitSetter)
                    apply (engine, p, -2.0f + 5.0f * unit (rng)); // outside 0..1
                else if (r < 0.6f)
                    apply (engine, p, unit (rng));
            }

            // Noise at half scale with full-scale bursts now and then.
            const float level = unit (rng) < 0.1f ? 2.0f : 1.0f;
            input.fill (left.data(), n);
            input.fill (right.data(), n);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] *= 0.5f * level;
                right[(size_t) i] *= 0.5f * level;
            }

            engine.processStereo (left.data(), right.data(), left.data(), right.data(), n);
            check (run, left.data(), n);
            check (run, right.data(), n);
            // The assert stops at the first non-finite block; done still holds the samples
            // processed before that block.
            ASSERT_TRUE (run.finite) << sampleRate << " Hz, after " << done << " samples";
            done += n;
        }

        EXPECT_LT (run.peak, 64.0f) << sampleRate << " Hz";
        // Mean n is about 512, so 44100 Hz for 10 s gives about 860 blocks, and at 5% that is
        // about 43 shuffles; more than 10 shows the shuffling took place.
        EXPECT_GT (orders, 10);
        std::printf ("  %d Hz: %d s, %d orders, peak %.2f\n", sampleRate, sweepSeconds, orders, run.peak);
    }

    UniformRandom::setSeedBase (0);
    LcgRandom::setSeedBase (0);
}

TEST (AllUnits, EachModuleAloneAtDefaultsAcrossRatesAndMixZeroGivesTheInput)
{
    ScopedFlushDenormals ftz;

    // The parameter defaults, normalised.
    const float defaults[numParameters] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                            0.25f, 0.25f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    // Seven rates, six modules and two mix values make 84 separate engines, each run for half a
    // second.
    for (int sampleRate : { 8000, 22050, 44100, 48000, 96000, 192000, 384000 })
        for (int module = 0; module < EffectEngine::numModules; ++module)
            for (float mixValue : { 1.0f, 0.0f })
            {
                EffectEngine engine (sampleRate, 512, 2);
                for (int p = 0; p < numParameters; ++p)
                    apply (engine, p, p == mix ? mixValue : defaults[p]);
                engine.setModuleEnabled (module, true);

                UniformRandom input (3);
                std::vector<float> left (512), right (512), inL (512), inR (512);
                OutputCheck run;
                // exact stays true only if every block that starts after sampleRate / 50 (0.02 s,
                // twice the mix ramp) returns the input bit for bit. At 44100 Hz that is every
                // block from the one at 1024.
                bool exact = true;
                // Blocks are whole 512-sample steps, e.g. at 8000 Hz done runs 0, 512, ... 3584,
                // which is 8 blocks.
                for (int done = 0; done < sampleRate / 2; done += 512)
                {
                    input.fill (inL.data(), 512);
                    input.fill (inR.data(), 512);
                    // The engine works in place, so inL and inR keep the input for the exact
                    // comparison.
                    left = inL;
                    right = inR;
                    engine.processStereo (left.data(), right.data(), left.data(), right.data(), 512);
                    check (run, left.data(), 512);
                    check (run, right.data(), 512);
                    // The mix ramps from its built 0.01 over 0.01 s before it stands at 0.
                    if (mixValue == 0.0f && done > sampleRate / 50)
                        exact = exact && left == inL && right == inR;
                }

                const auto where = ::testing::Message() << "module " << module << " at " << sampleRate << " Hz, mix " << mixValue;
                EXPECT_TRUE (run.finite) << where;
                // One module at defaults must stay below 16, tighter than the 64 allowed for the
                // randomised sweep.
                EXPECT_LT (run.peak, 16.0f) << where;
                if (mixValue == 0.0f)
                    EXPECT_TRUE (exact) << where;
            }
}
