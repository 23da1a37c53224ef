/*
 * Tests the vinyl unit and its sources: exact silence with the envelope follower, the dust sum and
 * its limit, how record age sets the band filters and their bumps, muting until the record age is
 * first set, how the crackle rate trades burst count for burst size, the figures that depend on
 * the sample rate, and stability and low corners at rates up to 768 kHz. Rumble is also checked
 * for DC. makeRunningVinyl returns an enabled, settled unit at record age 0 with the given dust,
 * noise and follow setting.
 */
#include "DspTestHelpers.h"
#include "FixedSeeds.h"
#include "NoiseRun.h"

#include "engine/CrackleGenerator.h"
#include "engine/LcgRandom.h"
#include "engine/NoiseSource.h"
#include "engine/RumbleSource.h"
#include "engine/UniformRandom.h"
#include "engine/VinylUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    VinylUnit makeRunningVinyl (int rate, float dust, float noise, bool follow)
    {
        VinylUnit u (rate, 1024);
        u.setEnabled (true);
        u.settleEnableRamp();
        // Set explicitly, because the unit outputs nothing until a record age has been set (see
        // NothingPassesUntilTheRecordAgeIsFirstSet).
        u.setRecordAge (0.0f);
        u.setDust (dust);
        u.setNoise (noise);
        u.setDustRate (0.5f);
        u.setEnvelopeFollow (follow);
        return u;
    }

    // count is the number of runs of non-zero samples; meanSize is the mean absolute value of the
    // non-zero samples.
    struct Bursts { int count = 0; double meanSize = 0.0; };

    Bursts countBursts (float rate)
    {
        FixedSeeds seeds (11);
        CrackleGenerator g (1.5 / 44.1, 44100, 4096);
        g.setRate (rate);
        Bursts b;
        bool inBurst = false;
        double sum = 0.0;
        int nonZero = 0;
        std::vector<float> out (4096);
        // 441000 is 10 s at 44.1 kHz; whole 4096 blocks make the run 108 blocks, 442368 samples.
        for (int done = 0; done < 441000; done += 4096)
        {
            g.process (out.data(), 4096);
            for (float v : out)
            {
                if (v != 0.0f && ! inBurst)
                    ++b.count;
                // inBurst carries across block boundaries, so a burst split between two blocks is
                // counted once.
                inBurst = v != 0.0f;
                sum += std::abs (v);
                nonZero += v != 0.0f ? 1 : 0;
            }
        }
        // With no non-zero samples the mean is 0, not a division by zero.
        b.meanSize = nonZero > 0 ? sum / nonZero : 0.0;
        return b;
    }
}

TEST (VinylUnit, SilenceWithTheEnvelopeFollowerGivesExactSilence)
{
    ScopedFlushDenormals ftz;
    FixedSeeds seeds (21);

    for (bool follow : { true, false })
    {
        auto u = makeRunningVinyl (44100, 1.0f, 1.0f, follow);
        float peak = 0.0f;
        std::vector<float> x (1024);
        for (int block = 0; block < 100; ++block)
        {
            std::fill (x.begin(), x.end(), 0.0f);
            u.process (x.data(), x.data(), 1024);
            for (float v : x)
                peak = std::max (peak, std::abs (v));
        }
        // With the follower on, dust and hiss at full level must still give exactly zero for
        // silent input; without it they must sound.
        if (follow)
            EXPECT_EQ (peak, 0.0f) << "dust and hiss follow a silent input";
        else
            EXPECT_GT (peak, 0.01f) << "dust and hiss sound on their own";
    }
}

TEST (VinylUnit, SummedDustIsLimitedBeforeItsLevel)
{
    // The expected values match 17 × (0.2a + b + 0.02c + 0.03d), held to ±0.82: 0.021 × 17 =
    // 0.357, and 0.049 × 17 = 0.833 is cut to 0.82.
    EXPECT_FLOAT_EQ (VinylUnit::dustSample (0.01f, 0.02f, 0.1f, -0.1f), (0.002f + 0.02f + 0.002f - 0.003f) * 17.0f);
    EXPECT_EQ (VinylUnit::dustSample (50.0f, 50.0f, 50.0f, 50.0f), 0.82f);
    EXPECT_EQ (VinylUnit::dustSample (-50.0f, -50.0f, -50.0f, -50.0f), -0.82f);
    EXPECT_EQ (VinylUnit::dustSample (0.0f, 0.049f, 0.0f, 0.0f), 0.82f) << "0.049 * 17 = 0.833";
}

TEST (VinylUnit, RecordAgeSetsBandAndBumps)
{
    ScopedFlushDenormals ftz;
    constexpr int rate = 44100;

    struct Case { float age; double lowHz, highHz, peakDb; };
    // Ages outside 0 ... 1 behave as the nearest end; 0.5 gives 191 Hz, 14696.7 Hz and 1.768 dB,
    // not the linear midpoints of the ends.
    const Case cases[] = { { 0.0f, 22.0, 20000.0, 0.0 }, { 0.5f, 191.0, 14696.7, 1.768 }, { 1.0f, 500.0, 5000.0, 5.0 },
                           { 3.0f, 500.0, 5000.0, 5.0 }, { -1.0f, 22.0, 20000.0, 0.0 } };

    for (const auto& c : cases)
    {
        auto u = makeRunningVinyl (rate, 0.0f, 0.0f, false);
        u.setRecordAge (c.age);
        std::vector<float> x (441, 0.0f);
        // 441 samples let the age ramps reach their targets before the filters are read.
        u.process (x.data(), x.data(), 441);

        EXPECT_NEAR (u.getAgeHighPass().frequency * rate, c.lowHz, 0.05) << "age " << c.age;
        EXPECT_NEAR (u.getAgePeakLow().frequency * rate, c.lowHz, 0.05) << "age " << c.age;
        EXPECT_NEAR (u.getAgeLowPass().frequency * rate, c.highHz, 0.2) << "age " << c.age;
        EXPECT_NEAR (u.getAgePeakHigh().frequency * rate, c.highHz, 0.2) << "age " << c.age;
        EXPECT_NEAR (u.getAgePeakLow().gainDb, c.peakDb, 0.001) << "age " << c.age;
        EXPECT_NEAR (u.getAgePeakHigh().gainDb, c.peakDb, 0.001) << "age " << c.age;
    }
}

TEST (VinylUnit, NothingPassesUntilTheRecordAgeIsFirstSet)
{
    ScopedFlushDenormals ftz;
    VinylUnit u (44100, 256);
    u.setEnabled (true);
    u.settleEnableRamp();
    auto x = sine (256, 0.01, 0.5);
    u.process (x.data(), x.data(), 256);
    // A sine of amplitude 0.5 must come out all zero, which shows there is no dry path either.
    EXPECT_EQ (*std::max_element (x.begin(), x.end()), 0.0f);
}

TEST (CrackleGenerator, RateTradesCountForSize)
{
    CrackleGenerator g (1.0 / 44.1, 44100, 16);
    g.setRate (0.0f);
    // At rate 1 both gains are exactly 1; rate 0 gives a larger level and a smaller rate gain.
    EXPECT_NEAR (g.getLevelGain(), 1.585f, 0.001f);
    EXPECT_NEAR (g.getRateGain(), 0.794f, 0.001f);
    g.setRate (1.0f);
    EXPECT_FLOAT_EQ (g.getLevelGain(), 1.0f);
    EXPECT_FLOAT_EQ (g.getRateGain(), 1.0f);

    // The same seeds for both runs; the sparse setting must still produce bursts, but fewer and
    // larger ones.
    const auto sparse = countBursts (0.0f), dense = countBursts (1.0f);
    EXPECT_GT (sparse.count, 0);
    EXPECT_LT (sparse.count, dense.count) << "bursts in 10 s";
    EXPECT_GT (sparse.meanSize, dense.meanSize) << "mean size of a crackle sample";
}

TEST (VinylUnit, FiguresThatDependOnTheSampleRate)
{
    struct Case { int rate; float gain; };
    // The gain steps up just above 44100, 48000 and 88200 Hz, and each threshold rate still takes
    // the lower gain.
    const Case gains[] = { { 44100, 1.0f }, { 44101, 1.06f }, { 48000, 1.06f }, { 48001, 1.11f },
                           { 88200, 1.11f }, { 88201, 1.21f }, { 96000, 1.21f } };
    for (const auto& c : gains)
        EXPECT_EQ (NoiseSource::sampleRateGainFor (c.rate), c.gain) << c.rate << " Hz";

    VinylUnit at44 (44100, 16), at96 (96000, 16);
    // 0.99306 equals pow(0.01, 1/(0.015 × 44100)) to five places, the same form the 96 kHz attack
    // is checked against.
    EXPECT_NEAR (at44.getEnvelopeAttack(), 0.99306f, 1e-5f);
    EXPECT_NEAR (at44.getEnvelopeRelease(), std::pow (0.01, 1.0 / (0.75 * 44100)), 1e-7);
    EXPECT_NEAR (at96.getEnvelopeAttack(), std::pow (0.01, 1.0 / (0.015 * 96000)), 1e-7);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (at44.getCrackle (i).getThresholdFilter().c, at96.getCrackle (i).getThresholdFilter().c)
            << "crackle " << i + 1 << " keeps its normalised threshold cutoff";
}

TEST (VinylUnit, StaysFiniteAtUnsupportedLowRatesWithADefaultRecordAge)
{
    ScopedFlushDenormals ftz;
    FixedSeeds seeds (31);

    // 20 kHz is above Nyquist here; the filters hold their corner below it instead of blowing up.
    for (int rate : { 16000, 22050, 32000 })
    {
        auto u = makeRunningVinyl (rate, 1.0f, 1.0f, false);
        // At these rates the 20 kHz top corner lies above Nyquist (8, 11.025 and 16 kHz), yet two
        // seconds of noise must peak below 8.
        const float peak = noiseRunPeak ([&u] (float* x, int n) { u.process (x, x, n); }, rate * 2, 4);
        EXPECT_LT (peak, 8.0f) << rate << " Hz";
    }
}

// A new record's band starts at 22 Hz at every rate a host may run: at 768 kHz that is a
// normalised 2.9e-5, where a float high-pass keeps neither its corner nor its stability. A 22 Hz
// and a 1 kHz tone together, so the amplitude flutter scales both alike: the low one comes out
// 3 dB under the other, and the 1 kHz one as at 44.1 kHz.
TEST (VinylUnit, ANewRecordsBandKeepsItsLowCornerAtEveryRate)
{
    ScopedFlushDenormals ftz;
    double highAt44k = 0.0;

    for (int rate : { 44100, 48000, 96000, 192000, 384000, 576000, 672000, 705600, 768000 })
    {
        FixedSeeds seeds (5);
        auto u = makeRunningVinyl (rate, 0.0f, 0.0f, false);
        const int n = rate * 2;
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.25f * (float) (std::sin (2.0 * testPi * 22.0 * i / rate) + std::sin (2.0 * testPi * 1000.0 * i / rate));
        for (int i = 0; i < n; i += 1024)
            u.process (x.data() + i, x.data() + i, std::min (1024, n - i));

        // The last second: a whole number of periods of both tones.
        const float* last = x.data() + n - rate;
        const double low = amplitudeAt (last, rate, 22.0 / rate), high = amplitudeAt (last, rate, 1000.0 / rate);
        // At age 0 the band's low corner is 22 Hz, so the 22 Hz tone sits at that corner, 3 dB
        // under the 1 kHz tone.
        EXPECT_NEAR (toDb (low / high), -3.0, 0.3) << rate << " Hz: 22 Hz at " << low << ", 1 kHz at " << high;
        // 44100 is the first rate in the list, so the reference is set before any other rate
        // compares against it.
        if (rate == 44100)
            highAt44k = high;
        EXPECT_NEAR (toDb (high / highAt44k), 0.0, 0.2) << rate << " Hz: 1 kHz at " << high << ", at 44.1 kHz " << highAt44k;
    }
}

// The rumble is a 30 Hz band: no DC at any rate a host may run. In float its band-pass drifts off
// the unit circle at 768 kHz, and the rumble then sticks at its limit.
TEST (RumbleSource, CarriesNoDcAtEveryRate)
{
    ScopedFlushDenormals ftz;

    for (int rate : { 44100, 48000, 96000, 192000, 384000, 576000, 672000, 705600, 768000 })
    {
        FixedSeeds seeds (3);
        RumbleSource rumble (rate, 4096);
        std::vector<float> x (4096);
        double sum = 0.0, squares = 0.0;
        long n = 0;
        for (int done = 0; done < 2 * rate; done += 4096)
        {
            rumble.process (x.data(), 4096);
            // Only blocks starting at one second or later are counted, so the band-pass has
            // settled; n counts exactly the samples summed.
            if (done >= rate) // the last second
                for (float v : x)
                {
                    sum += v;
                    squares += (double) v * v;
                    ++n;
                }
        }
        const double mean = sum / (double) n, rms = std::sqrt (squares / (double) n);
        // The mean must stay under a tenth of the RMS, so a stuck or drifting output fails.
        EXPECT_LT (std::abs (mean), 0.1 * rms) << rate << " Hz: mean " << mean << ", RMS " << rms;
    }
}
