/*
 * Tests the distortion unit through SettledDistortion, which switches a unit on, sets drive and
 * colour, and runs 0.2 s of silence before render feeds a signal through it in 480-sample blocks.
 * Single-bin DFTs over the last tenth of a second measure its small-signal gain and its
 * second-harmonic level. Further tests check that DC decays and silence stays exactly zero at
 * three rates, and that the shaper's gains are finite before any ramp has moved. The last test
 * checks that the fast gain maths matches the exact maths, and that the block-wise gain update
 * matches the single-step one.
 */
#include "DspTestHelpers.h"

#include "engine/DistortionUnit.h"
#include "engine/UniformRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr int rate = 48000;
    // 480 samples is 10 ms at 48 kHz; every SettledDistortion renders in blocks of this length.
    constexpr int block = 480;

    struct SettledDistortion : SettledUnit<DistortionUnit>
    {
        // The lambda captures drive and colour by value because SettledUnit calls it inside its
        // own constructor, right after setEnabled (true).
        SettledDistortion (float drive, float color, int sampleRate = rate)
            : SettledUnit (sampleRate, block, [=] (DistortionUnit& u) { u.setDrive (drive); u.setColor (color); }) {}
    };
}

TEST (DistortionUnit, SmallSignalGainOverDriveAndColour)
{
    ScopedFlushDenormals ftz;

    // expectGain is the output-to-input amplitude ratio at 1 kHz; the check allows 0.2 % of it,
    // e.g. ±0.0106 around 5.3088.
    struct Case { float drive, color; double expectGain; };
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0 },  { 0.05f, 0.0f, 1.0142 }, { 0.2f, 0.0f, 1.2833 },
        { 0.5f, 0.5f, 1.9823 }, { 1.0f, 0.0f, 5.3088 }, { 1.0f, 1.0f, 2.4864 },
    };

    const double f = 1000.0 / rate; // 48 samples per cycle: the analysis window holds whole cycles
    for (const auto& c : cases)
    {
        SettledDistortion d (c.drive, c.color);
        // n is half a second (24000 samples) and tail its last 4800, which hold exactly 100 cycles
        // of f, so the single-bin DFT sees no partial cycle.
        const int n = rate / 2, tail = rate / 10;
        // A 1e-4 amplitude keeps the test to small signals.
        const auto in = sine (n, f, 1e-4);
        const auto out = d.render (in);
        // Dividing by the input's amplitude over the same span gives the ratio directly.
        const double gain = amplitudeAt (out.data() + n - tail, tail, f) / amplitudeAt (in.data() + n - tail, tail, f);
        EXPECT_NEAR (gain, c.expectGain, 0.002 * c.expectGain) << "drive " << c.drive << " colour " << c.color;
    }
}

TEST (DistortionUnit, ColourAddsEvenHarmonics)
{
    ScopedFlushDenormals ftz;

    // Returns the level at 2f relative to f in dB, for drive 0.5 and a 0.5-amplitude sine, over
    // the same last 4800 samples.
    auto secondHarmonicDbc = [] (float color)
    {
        SettledDistortion d (0.5f, color);
        const int n = rate / 2, tail = rate / 10;
        const double f = 1000.0 / rate;
        const auto out = d.render (sine (n, f, 0.5));
        return toDb (amplitudeAt (out.data() + n - tail, tail, 2 * f) / amplitudeAt (out.data() + n - tail, tail, f));
    };

    const double symmetric = secondHarmonicDbc (0.0f);
    const double halfColour = secondHarmonicDbc (0.5f);
    const double fullColour = secondHarmonicDbc (1.0f);
    // Colour 0 must leave the second harmonic below -100 dB, and it must rise with colour, above
    // -40 dB at full colour.
    EXPECT_LT (symmetric, -100.0);
    EXPECT_GT (fullColour, -40.0);
    EXPECT_GT (fullColour, halfColour);
    EXPECT_GT (halfColour, symmetric);
}

TEST (DistortionUnit, BlocksDcAndKeepsSilenceSilent)
{
    ScopedFlushDenormals ftz;

    // 0.1 s of input is sr / 10 samples, e.g. 800 at 8 kHz and 19200 at 192 kHz.
    for (int sr : { 8000, 44100, 192000 })
    {
        SettledDistortion d (1.0f, 1.0f, sr);
        const auto out = d.render (std::vector<float> ((size_t) sr / 10, 0.5f));
        // After 0.1 s of a constant 0.5, the last output sample must be below 1e-3 at each rate.
        EXPECT_LT (std::abs (out.back()), 1e-3f) << sr << " Hz, DC left after 0.1 s";

        // A fresh unit, so the DC run above leaves no state behind for the silence check.
        SettledDistortion quiet (1.0f, 1.0f, sr);
        const std::vector<float> zeros ((size_t) sr / 10, 0.0f);
        // Exact equality: zero in must give bit-for-bit zero out, with no tiny residue.
        EXPECT_EQ (quiet.render (zeros), zeros) << sr << " Hz";
    }
}

TEST (DistortionUnit, ShaperIsReadyBeforeAnyRampMoves)
{
    ScopedFlushDenormals ftz;

    // A first push equal to the ramps' constructed targets starts no ramp and derives nothing.
    DistortionUnit d (rate, block);
    d.setDrive (0.01f);
    d.setColor (0.01f);
    d.setEnabled (true);
    // The scales are read before any process call, so they must already be finite.
    EXPECT_TRUE (std::isfinite (d.getPositiveScale()) && std::isfinite (d.getNegativeScale()));

    std::vector<float> x (block);
    // Seed 2 makes the random block repeatable.
    UniformRandom r (2);
    r.fill (x.data(), block);
    d.process (x.data(), x.data(), block);
    for (float v : x)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (DistortionUnit, FastShaperGainsMatchTheExactOnesOverDriveAndColour)
{
    ScopedFlushDenormals ftz;

    // One float step: the fast gains are worked out to near double precision, so rounded to
    // float they differ from the exact ones by one step at most, and almost never.
    constexpr double oneStep = 1.2e-7;
    const float drives[] = { 0.0f, 0.05f, 0.2f, 0.5f, 0.8f, 1.0f };
    // 2/7 lies between the other grid points; together the 36 drive and colour pairs cover both
    // ends of each range.
    const float colours[] = { 0.0f, 0.1f, 2.0f / 7.0f, 0.5f, 0.9f, 1.0f };

    for (float drive : drives)
        for (float color : colours)
        {
            // Two units per pair: one keeps the fast maths, the other is switched to exact maths
            // before any setting is pushed.
            DistortionUnit fast (rate, block), exact (rate, block);
            exact.setExactMaths (true);
            for (DistortionUnit* d : { &fast, &exact })
            {
                d->setEnabled (true);
                d->setDrive (drive);
                d->setColor (color);
                std::vector<float> zeros (block, 0.0f); // as long as the ramps: they end on its last sample
                d->process (zeros.data(), zeros.data(), block);
            }

            // Pointers to member getters let one loop compare all four gains by name.
            struct Gain { const char* name; float (DistortionUnit::*get)() const noexcept; };
            const Gain gains[] = { { "positive drive", &DistortionUnit::getPositiveDrive },
                                   { "negative drive", &DistortionUnit::getNegativeDrive },
                                   { "positive scale", &DistortionUnit::getPositiveScale },
                                   { "negative scale", &DistortionUnit::getNegativeScale } };
            for (const Gain& g : gains)
            {
                const double want = (exact.*g.get)(), got = (fast.*g.get)();
                // The tolerance is relative: a wanted gain of 2.0 allows a difference of 2.4e-7.
                EXPECT_NEAR (got, want, oneStep * want) << g.name << ", drive " << drive << " colour " << color;
            }
            // The wet level must match exactly, not just within a step.
            EXPECT_EQ (fast.getWet(), exact.getWet());

            // The moving shaper works its gains out for many steps at once; one by one they
            // come out the same.
            const float blockGains[] = { fast.getPositiveDrive(), fast.getNegativeDrive(),
                                         fast.getPositiveScale(), fast.getNegativeScale() };
            // Called once the ramps have ended; EXPECT_EQ then demands bit equality with the gains
            // the block left behind.
            fast.updateShaper();
            const float singleGains[] = { fast.getPositiveDrive(), fast.getNegativeDrive(),
                                          fast.getPositiveScale(), fast.getNegativeScale() };
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ (blockGains[i], singleGains[i]) << gains[i].name << ", drive " << drive << " colour " << color;
        }
}
