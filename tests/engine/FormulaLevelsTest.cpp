// Levels, corners and times measured on the units and compared with figures worked out from the
// units' own formulas (filter coefficients, gains, follower times) in double precision.
#include "DspTestHelpers.h"
#include "FixedSeeds.h"

#include "engine/CompressorUnit.h"
#include "engine/ReverbUnit.h"
#include "engine/VinylUnit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Complex = std::complex<double>;

/** Second-order filter coefficients by the formulas of the engine's biquad (low-pass, high-pass,
    band-pass, low-shelf cut, high-shelf boost), denominator 1 + a1 z^-1 + a2 z^-2. */
struct Biquad
{
    enum Type { lowPass, highPass, bandPass, lowShelfCut, highShelfBoost };
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    Biquad (Type type, double frequency, double q, double gainDb = 0.0)
    {
        const double k = std::tan (testPi * frequency), v = std::pow (10.0, std::abs (gainDb) / 20.0);
        const double n = 1.0 / (1.0 + k / q + k * k);
        const double s = std::sqrt (2.0) * k, t = std::sqrt (2.0 * v) * k;
        switch (type)
        {
            case lowPass:  b0 = k * k * n; b1 = 2 * b0; b2 = b0; break;
            case highPass: b0 = n; b1 = -2 * n; b2 = n; break;
            case bandPass: b0 = k / q * n; b1 = 0; b2 = -b0; break;
            case lowShelfCut:
            {
                const double d = 1 + t + v * k * k;
                b0 = (1 + s + k * k) / d; b1 = 2 * (k * k - 1) / d; b2 = (1 - s + k * k) / d;
                a1 = 2 * (v * k * k - 1) / d; a2 = (1 - t + v * k * k) / d;
                return;
            }
            case highShelfBoost:
            {
                const double d = 1 + s + k * k;
                b0 = (v + t + k * k) / d; b1 = 2 * (k * k - v) / d; b2 = (v - t + k * k) / d;
                a1 = 2 * (k * k - 1) / d; a2 = (1 - s + k * k) / d;
                return;
            }
        }
        a1 = 2 * (k * k - 1) * n;
        a2 = (1 - k / q + k * k) * n;
    }

    std::vector<double> filter (std::vector<double> x) const
    {
        double z1 = 0, z2 = 0;
        for (auto& v : x)
        {
            const double y = b0 * v + z1;
            z1 = b1 * v + z2 - a1 * y;
            z2 = b2 * v - a2 * y;
            v = y;
        }
        return x;
    }
};

/** The engine's fixed one-pole low-pass: c = exp(-2 pi fc), b = 1 - c. */
std::vector<double> onePole (std::vector<double> x, double frequency)
{
    const double c = std::exp (-2.0 * testPi * frequency), b = 1.0 - c;
    double z = 0;
    for (auto& v : x)
        v = z = b * v + c * z;
    return x;
}

double energy (const std::vector<double>& h)
{
    double sum = 0;
    for (double v : h)
        sum += v * v;
    return sum;
}

std::vector<double> unitImpulse (int n)
{
    std::vector<double> x ((size_t) n, 0.0);
    x[0] = 1.0;
    return x;
}
} // namespace

TEST (VinylHiss, LevelFollowsTheNoiseFormula)
{
    // Hiss = 0.6 x (0.95 band-passed + 0.05 raw uniform noise) x the rate's gain, through the
    // record-age band (22 Hz to 20 kHz at age 0) and the amplitude flutter, whose gain averages
    // 1 - 0.0498 - 0.0048 (its slow dip plus its small random part).
    ScopedFlushDenormals ftz;
    constexpr double uniformVariance = 1.0 / 3.0, flutterGainRms = 0.9456;

    struct Case { int rate; double rateGain; };
    for (const auto c : { Case { 44100, 1.0 }, Case { 48000, 1.06 }, Case { 96000, 1.21 } })
    {
        const double sr = c.rate;
        const int irLength = c.rate;
        auto age = [&] (std::vector<double> x)
        {
            x = Biquad (Biquad::lowPass, 20000.0 / sr, 0.7071).filter (x);
            return Biquad (Biquad::highPass, 22.0 / sr, 0.7071).filter (x);
        };
        const auto shaped = age (Biquad (Biquad::bandPass, 800.0 / sr, 2.0).filter (onePole (unitImpulse (irLength), 2000.0 / sr)));
        const auto raw = age (unitImpulse (irLength));
        const double expectedRms = 0.6 * c.rateGain * flutterGainRms
                                   * std::sqrt (uniformVariance * (0.95 * 0.95 * energy (shaped) + 0.05 * 0.05 * energy (raw)));

        FixedSeeds seeds (5);
        SettledUnit<VinylUnit> vinyl (c.rate, 1024, [] (VinylUnit& u)
        {
            u.setRecordAge (0.0f);
            u.setNoise (1.0f);
            u.setDust (0.0f);
        });
        vinyl.render (std::vector<float> ((size_t) c.rate * 4, 0.0f)); // the flutter's fade-in (~0.7 s constant) ends
        const auto hiss = vinyl.render (std::vector<float> ((size_t) c.rate * 8, 0.0f));

        double sum = 0;
        for (float v : hiss)
            sum += (double) v * v;
        const double measuredRms = std::sqrt (sum / (double) hiss.size());
        // Measured over eight seeds: 0.1 dB below the figure on average (the flutter delay's
        // interpolation softens the raw noise's top octave), never more than 0.17 dB away.
        EXPECT_NEAR (toDb (measuredRms), toDb (expectedRms), 0.3) << c.rate << " Hz";
    }
}

TEST (VinylUnit, PathHoldsTheFlutterDelay)
{
    // The flutter delay holds the signal back by 3 to 3 + 0.05 x 2 ms worth of samples; the
    // record-age filters alone would delay it by well under a sample.
    ScopedFlushDenormals ftz;
    constexpr int rate = 44100;
    FixedSeeds seeds (9);
    SettledUnit<VinylUnit> vinyl (rate, 1024, [] (VinylUnit& u)
    {
        u.setRecordAge (0.0f);
        u.setNoise (0.0f);
        u.setDust (0.0f);
    });

    std::vector<float> x ((size_t) rate);
    UniformRandom source (3);
    double lowPassed = 0;
    for (auto& v : x)
        v = (float) (lowPassed = 0.7 * lowPassed + 0.3 * source.nextFloat()); // below the 20 kHz corner
    const auto y = vinyl.render (x);

    int bestLag = -1;
    double best = -1.0;
    for (int lag = 0; lag < 20; ++lag)
    {
        double sum = 0;
        for (size_t k = 1000; k < x.size(); ++k)
            sum += (double) y[k] * x[k - (size_t) lag];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_GE (bestLag, 3);
    EXPECT_LE (bestLag, 8);
}

TEST (ReverbUnit, WetResponseMatchesCombsAllpassesColourAndTheThreeHundredHertzHighPass)
{
    // The steady wet gain of a sine, out - in, against the transfer function of the eight combs
    // (gain 0.64 at size 0), the four allpasses (gain 0.01), the colour low-pass (10 kHz at
    // colour 1) and the one-pole high-pass at 300 Hz.
    ScopedFlushDenormals ftz;
    constexpr int rate = 48000;
    const double combSeconds[] = { 0.02531, 0.02694, 0.02896, 0.03075, 0.03224, 0.03381, 0.03531, 0.03667 };
    const double allpassSeconds[] = { 0.01261, 0.01, 0.00773, 0.0051 };

    auto wetGain = [&] (double hz)
    {
        const Complex z1 = std::polar (1.0, -2.0 * testPi * hz / rate); // z^-1
        Complex combs = 0.0;
        for (double t : combSeconds)
        {
            const Complex zl = std::pow (z1, (int) (rate * t));
            combs += zl / (1.0 - 0.64 * zl);
        }
        Complex h = 0.125 * combs;
        for (double t : allpassSeconds)
        {
            const Complex zl = std::pow (z1, (int) (rate * t));
            h *= (zl - 0.01) / (1.0 - 0.01 * zl);
        }
        const double cColour = std::exp (-2.0 * testPi * 10000.0 / rate);
        const double cHigh = std::exp (-2.0 * testPi * 300.0 / rate);
        h *= (1.0 - cColour) / (1.0 - cColour * z1);
        h *= 1.0 - (1.0 - cHigh) / (1.0 - cHigh * z1);
        return std::abs (h);
    };

    for (const double hz : { 60.0, 150.0, 300.0, 600.0, 1000.0 })
    {
        SettledUnit<ReverbUnit> reverb (rate, 480, [] (ReverbUnit& u)
        {
            u.setAmount (1.0f);
            u.setSize (0.0f);
            u.setColor (1.0f);
        });
        const auto x = sine (rate * 2, hz / rate, 0.1);
        const auto y = reverb.render (x);

        // The last 0.5 s: a whole number of cycles of every frequency here.
        std::vector<float> wet (y.end() - rate / 2, y.end());
        for (size_t k = 0; k < wet.size(); ++k)
            wet[k] -= x[x.size() - wet.size() + k];
        const double measured = amplitudeAt (wet.data(), (int) wet.size(), hz / rate) / 0.1;
        EXPECT_NEAR (toDb (measured), toDb (wetGain (hz)), 0.05) << hz << " Hz";
    }
}

TEST (CompressorUnit, ReductionFollowsTheFourFollowersAndTheEnvelopeFollower)
{
    // A reference detector in double precision from the unit's formulas: shelved side chain, 5 ms
    // power, soft knee at amount 1 (threshold -34 dB, knee 0.5 dB), followers of (0, 20), (20, 50),
    // (50, 100) and (100, 200) ms, the loudest taken, then a rise of 99 e^2 + 1 ms. Bursts of
    // several lengths bring each follower to the top at some point of their release.
    ScopedFlushDenormals ftz;
    constexpr int rate = 48000, block = 480;
    constexpr float envelope = 0.5f;

    CompressorUnit unit (rate, block);
    unit.setEnabled (true);
    unit.setAmount (1.0f);
    unit.setEnvelope (envelope);
    std::vector<float> scratch (block, 0.0f);
    for (int done = 0; done < rate / 5; done += block)
        unit.processMono (scratch.data(), scratch.data(), block); // the ramps settle; silence leaves no state

    std::vector<float> side;
    for (const int burstMs : { 5, 30, 120, 600 })
    {
        const auto burst = sine (rate * burstMs / 1000, 1000.0 / rate, 1.0);
        side.insert (side.end(), burst.begin(), burst.end());
        side.insert (side.end(), (size_t) rate / 2, 0.0f);
    }
    side.resize ((side.size() / block) * block);

    std::vector<float> reduction (side.size());
    for (size_t start = 0; start < side.size(); start += block)
        unit.detect (side.data() + start, reduction.data() + start, block);

    // The reference.
    auto coefficient = [] (double ms) { const double n = ms * 0.001 * rate; return n > 0 ? std::exp (-1.0 / n) : 0.0; };
    std::vector<double> filtered (side.begin(), side.end());
    filtered = Biquad (Biquad::lowShelfCut, 50.0 / rate, 0.7071, -12.0).filter (filtered);
    filtered = Biquad (Biquad::highShelfBoost, 10000.0 / rate, 0.7071, 8.0).filter (filtered);

    const double threshold = -34.0, knee = 0.5;
    const double followerTimes[4][2] = { { 0, 20 }, { 20, 50 }, { 50, 100 }, { 100, 200 } };
    const double powerCoefficient = std::exp (-1.0 / (0.005 * rate));
    const double rise = coefficient (99.0 * envelope * envelope + 1.0);
    double power = 0, followers[4] = {}, final = 0, worst = 0;
    size_t worstAt = 0;
    for (size_t k = 0; k < filtered.size(); ++k)
    {
        const double x = filtered[k];
        power = (power - x * x) * powerCoefficient + x * x;
        const double level = power > 0 ? 10.0 * std::log10 (power) : CompressorUnit::silenceDb;
        const double o = level - threshold;
        const double reduced = o >= knee ? o : (o > -knee ? (o + knee) * (o + knee) / (4 * knee) : 0.0);

        double loudest = 0;
        for (int f = 0; f < 4; ++f)
        {
            auto& s = followers[f];
            s = (s - reduced) * coefficient (reduced > s ? followerTimes[f][0] : followerTimes[f][1]) + reduced;
            loudest = std::max (loudest, s);
        }
        final = (final - loudest) * (loudest > final ? rise : 0.0) + loudest;

        if (std::abs (final - reduction[k]) > worst)
        {
            worst = std::abs (final - reduction[k]);
            worstAt = k;
        }
    }
    EXPECT_LT (worst, 0.05) << "dB, at " << (double) worstAt * 1000.0 / rate << " ms";
}
