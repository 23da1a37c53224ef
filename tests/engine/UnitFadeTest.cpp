/*
 * Checks that the compressor, distortion and reverb units each fade out over exactly floor(0.15 ×
 * rate) samples after being switched off, and then pass their input bit for bit. Each unit is
 * first driven hard with 0.2 s of noise in 64-sample blocks. It is then fed one sample at a time
 * while the samples are counted until isOff reports true.
 */
#include "DspTestHelpers.h"

#include "engine/CompressorUnit.h"
#include "engine/DistortionUnit.h"
#include "engine/ReverbUnit.h"
#include "engine/UniformRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

// Each unit's off switch fades over exactly floor(0.15 x rate) samples; then the unit passes its
// input bit for bit.
TEST (UnitFade, OffFadeLastsExactlyFloorOfFifteenHundredthsOfTheRate)
{
    ScopedFlushDenormals ftz;

    struct RateCase { int rate, fade; };
    // For example, 0.15 × 44100 = 6615 exactly and 0.15 × 8000 = 1200.
    const RateCase rates[] = { { 8000, 1200 }, { 44100, 6615 }, { 48000, 7200 }, { 96000, 14400 }, { 384000, 57600 } };

    for (const auto& rc : rates)
    {
        CompressorUnit compressor (rc.rate, 64);
        DistortionUnit distortion (rc.rate, 64);
        ReverbUnit reverb (rc.rate, 64);
        compressor.setAmount (1.0f);
        distortion.setDrive (1.0f);
        reverb.setAmount (1.7f);
        reverb.setSize (1.0f);

        // UnitFrame gives the shared setEnabled and isOff, and the std::function covers the
        // compressor's processMono beside the others' process.
        struct Unit { const char* name; UnitFrame* frame; std::function<void (float*, int)> process; };
        const Unit units[] = {
            { "compressor", &compressor, [&] (float* x, int n) { compressor.processMono (x, x, n); } },
            { "distortion", &distortion, [&] (float* x, int n) { distortion.process (x, x, n); } },
            { "reverb",     &reverb,     [&] (float* x, int n) { reverb.process (x, x, n); } },
        };

        UniformRandom rng (6);
        for (const auto& u : units)
        {
            u.frame->setEnabled (true);
            std::vector<float> x (64);
            for (int done = 0; done < rc.rate / 5; done += 64)
            {
                rng.fill (x.data(), 64);
                u.process (x.data(), 64);
            }

            u.frame->setEnabled (false);
            int faded = 0;
            // The count stops at one second of samples, so a unit that never reports off fails the
            // check instead of looping forever.
            while (! u.frame->isOff() && faded < rc.rate)
            {
                float s = rng.nextFloat();
                u.process (&s, 1);
                ++faded;
            }
            EXPECT_EQ (faded, rc.fade) << u.name << " at " << rc.rate;

            rng.fill (x.data(), 64);
            auto y = x;
            u.process (y.data(), 64);
            // Compared with exact equality: once off, not even rounding may change the input.
            EXPECT_EQ (y, x) << u.name << " at " << rc.rate << " passes its input once off";
        }
    }
}
