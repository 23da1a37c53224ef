// The engine with the fast maths against the same engine with the library's maths, under the
// same automation, seeds and input: the difference must stay below -120 dB, or, where the float
// arithmetic alone strays further (a one-step nudge of every input sample already moves the
// exact engine's output more), within a few dB of that floor.
#include "AutomatedRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
    /** Energy of the difference relative to the energy of the exact output, in dB; NaN or
        infinite when either output is not finite, so that no bound holds. */
    double nullDb (const std::vector<float>& fast, const std::vector<float>& exact)
    {
        double signal = 0.0, residual = 0.0;
        for (size_t i = 0; i < exact.size(); ++i)
        {
            const double d = (double) fast[i] - (double) exact[i];
            signal += (double) exact[i] * exact[i];
            residual += d * d;
        }
        return residual == 0.0 ? -400.0 : 10.0 * std::log10 (residual / signal);
    }

    constexpr double maxNullDb = -120.0;
    constexpr double floorMarginDb = 10.0;
}

TEST (FastMathNull, TheFastEngineNullsAgainstTheExactOneAtEveryRate)
{
    // Every module together (shuffled, switched), then each alone, where its own floor is lower.
    // Together, the sampler keeps its finest grid: on a coarse one any difference upstream, even
    // one float step, now and then lands a sample on the next step, a jump no floor predicts.
    struct Case { int onlyModule; int channels; double seconds; };
    std::vector<Case> cases { { -1, 2, 1.0 }, { -1, 1, 1.0 } };
    for (int id = 0; id < EffectEngine::numModules; ++id)
        cases.push_back ({ id, 2, 0.5 });

    for (const Case& c : cases)
        for (int rate : { 8000, 22050, 44100, 48000, 96000, 192000, 384000 })
        {
            AutomatedRender run;
            run.sampleRate = rate;
            run.numChannels = c.channels;
            run.onlyModule = c.onlyModule;
            run.fineQuantiser = c.onlyModule < 0;
            run.seconds = c.seconds;
            run.seed = (std::uint32_t) (3 * rate + c.channels + 7 * c.onlyModule);
            const auto exact = run.render();
            run.maths = EffectEngine::Maths::fast;
            const double db = nullDb (run.render(), exact);

            double floorDb = -400.0;
            if (db >= maxNullDb)
            {
                run.maths = EffectEngine::Maths::exact;
                run.nudgeInput = true;
                floorDb = nullDb (run.render(), exact);
            }

            EXPECT_LT (db, std::max (maxNullDb, floorDb + floorMarginDb))
                << "module " << c.onlyModule << ", " << rate << " Hz, " << c.channels << " channels; floor " << floorDb << " dB";
            std::printf ("  module %2d, %6d Hz, %d ch: %6.1f dB (floor %.1f dB)\n", c.onlyModule, rate, c.channels, db, floorDb);
        }
}
