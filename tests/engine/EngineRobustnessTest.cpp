/*
 * Stresses the whole engine through the parameter layer's mappings from normalised values. One
 * test pushes random settings before every block of random length and input, now and then shuffles
 * the module order, and requires every sample to be finite and below 100 in magnitude at ten
 * rates. Another settles a fixed setting on silence and checks that blocks of 1, 17 and 256
 * samples give the same output as blocks of 1024. The last sends an impulse into the left reverb
 * and requires the right channel to stay exactly silent.
 */
#include "DspTestHelpers.h"

#include "engine/EffectEngine.h"
#include "engine/UniformRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
    // The array index is the parameter's slot; applyParameters and keepSwitchesMostlyOn rely on
    // this order.
    constexpr int numParameters = 25; // every parameter that reaches the engine

    // The parameter layer's mappings from normalised values onto the engine (the parameter
    // class itself lives above the engine, so the tests repeat its table here).
    void applyParameters (EffectEngine& e, const std::array<float, numParameters>& v)
    {
        const bool stereo = e.isStereo();
        // both applies a setter to the left unit and, only on a stereo engine, to the right one.
        auto both = [&] (auto&& call) { call (true); if (stereo) call (false); };

        // Square root: a normalised 0.25 gives an amount of 0.5.
        e.compressor.setAmount ((float) std::sqrt ((double) v[0]));
        e.compressor.setEnvelope (v[1]);
        e.setModuleEnabled (EffectEngine::compressorId, v[2] > 0.5f);
        both ([&] (bool l) { (l ? e.distortionL : e.distortionR).setDrive (v[3]); });
        both ([&] (bool l) { (l ? e.distortionL : e.distortionR).setColor ((float) std::pow ((double) v[4], 1.2)); });
        e.setModuleEnabled (EffectEngine::distortionId, v[5] > 0.5f);
        // The reverb amount spans 0 to 1.7.
        both ([&] (bool l) { (l ? e.reverbL : e.reverbR).setAmount ((float) (1.7 * v[6])); });
        both ([&] (bool l) { (l ? e.reverbL : e.reverbR).setSize (v[7]); });
        both ([&] (bool l) { (l ? e.reverbL : e.reverbR).setColor (v[8]); });
        e.setModuleEnabled (EffectEngine::reverbId, v[9] > 0.5f);
        // Tilt maps 0..1 onto -12..+12, so 0.5 gives 0.
        both ([&] (bool l) { (l ? e.tiltL : e.tiltR).setTilt (24.0f * v[10] - 12.0f); });
        // The cutoff runs exponentially from 100 Hz to 10 kHz, so 0.5 gives the geometric mean,
        // 1000 Hz.
        both ([&] (bool l) { (l ? e.tiltL : e.tiltR).setCutoff (std::exp (std::log (100.0f) + v[11] * (std::log (10000.0f) - std::log (100.0f)))); });
        e.setModuleEnabled (EffectEngine::tiltId, v[12] > 0.5f);
        both ([&] (bool l) { (l ? e.vinylL : e.vinylR).setDust ((float) std::pow ((double) v[13], 1.5)); });
        both ([&] (bool l) { (l ? e.vinylL : e.vinylR).setDustRate (v[14]); });
        both ([&] (bool l) { (l ? e.vinylL : e.vinylR).setNoise (v[15] * v[15] * v[15]); });
        both ([&] (bool l) { (l ? e.wowL : e.wowR).setDepth (v[16] * v[16]); });
        both ([&] (bool l) { (l ? e.vinylL : e.vinylR).setRecordAge (v[17]); });
        e.setStereoWidth ((float) (0.5 * v[18]));
        e.setVinylEnabled (v[19] > 0.5f);
        // Levels are 2^(20v + 3): 0 gives 8 and 1 gives 2^23 = 8388608.
        both ([&] (bool l) { (l ? e.samplerL : e.samplerR).setLevels (std::pow (2.0, (v[20] * 20.0f + 4.0f) - 1.0)); });
        // The rate is floored at 0.05, so a parameter of 0 never reaches the sampler as 0.
        both ([&] (bool l) { (l ? e.samplerL : e.samplerR).setRate (std::max ((double) v[21], 0.05)); });
        e.setModuleEnabled (EffectEngine::samplerId, v[22] > 0.5f);
        e.setMix (v[23]);
        e.setGain (v[24]);
    }

    std::array<float, numParameters> randomParameters (UniformRandom& r)
    {
        std::array<float, numParameters> v {};
        for (auto& x : v)
            x = (float) r.nextInt() / 32767.0f;
        return v;
    }

    // Switches flip rarely, so the units run most of the time rather than fading.
    void keepSwitchesMostlyOn (std::array<float, numParameters>& v, UniformRandom& r)
    {
        for (int k : { 2, 5, 9, 12, 19, 22 })
            v[(size_t) k] = r.nextInt() < 32000 ? 1.0f : 0.0f;
    }

    // Ten seconds per rate: 80000 samples at 8 kHz, 3840000 at 384 kHz.
    constexpr double sweepSeconds = 10.0;
}

TEST (EngineRobustness, RandomParametersEveryBlockKeepTheOutputFiniteAndBounded)
{
    ScopedFlushDenormals ftz;

    const int rates[] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000, 192000, 384000 };
    constexpr int capacity = 1024;

    for (int rate : rates)
    {
        // Seeding with the rate makes each rate's sweep different but repeatable.
        UniformRandom r ((std::uint64_t) rate);
        auto engine = std::make_unique<EffectEngine> (rate, capacity, 2);
        std::vector<float> left (capacity), right (capacity);

        const long total = (long) (rate * sweepSeconds);
        float peak = 0.0f;
        // badAt stays -1 until a sample fails; the loop stops there, so it holds the first failing
        // index.
        long badAt = -1;

        for (long done = 0; done < total && badAt < 0;)
        {
            auto v = randomParameters (r);
            keepSwitchesMostlyOn (v, r);
            applyParameters (*engine, v);

            if (r.nextInt() < 200) // now and then a new module order
            {
                std::array<int, 6> order { 0, 1, 2, 3, 4, 5 };
                // A Fisher–Yates shuffle of the six module positions: each k swaps with a position
                // in [0, k].
                for (int k = 5; k > 0; --k)
                    std::swap (order[(size_t) k], order[(size_t) (r.nextInt() % (k + 1))]);
                engine->moduleOrder = order;
            }

            // Blocks run from 1 to capacity samples, and the last one is cut so the total is
            // exactly ten seconds.
            const int n = (int) std::min<long> (1 + r.nextInt() % capacity, total - done);
            r.fill (left.data(), n);
            r.fill (right.data(), n);
            engine->processStereo (left.data(), right.data(), left.data(), right.data(), n);

            for (int i = 0; i < n; ++i)
            {
                const float m = std::max (std::abs (left[(size_t) i]), std::abs (right[(size_t) i]));
                // !isfinite catches NaN and infinity; 100 is the bound past which the output
                // counts as runaway.
                if (! std::isfinite (m) || m >= 100.0f)
                {
                    badAt = done + i;
                    break;
                }
                peak = std::max (peak, m);
            }
            done += n;
        }

        EXPECT_EQ (badAt, -1) << rate << " Hz: first non-finite or out-of-bounds sample";
        EXPECT_LT (peak, 100.0f) << rate << " Hz";
    }
}

TEST (EngineRobustness, SettledUnitsGiveTheSameOutputForEveryBlockSize)
{
    ScopedFlushDenormals ftz;

    constexpr int capacity = 1024;

    for (int rate : { 11025, 44100 })
    {
        // Compressor, distortion, reverb and tilt on; vinyl and sampler off.
        std::array<float, numParameters> v { 0.8f, 0.3f, 1, 0.6f, 0.7f, 1, 0.5f, 0.9f, 0.4f, 1, 0.8f, 0.3f, 1,
                                             0.25f, 0.25f, 0.25f, 0, 0, 1, 0, 1, 1, 0, 1, 0.5f };

        // A quarter second of silence, then one second of noise; at 11025 Hz that is 2756 and
        // 11025 samples.
        const int settle = rate / 4, length = rate;
        std::vector<float> inL ((size_t) length), inR ((size_t) length);
        UniformRandom r (8);
        r.fill (inL.data(), length);
        r.fill (inR.data(), length);

        auto render = [&] (int blockSize)
        {
            // A fresh engine for each block size, so no state carries over between renders.
            EffectEngine engine (rate, capacity, 2);
            applyParameters (engine, v);

            std::vector<float> silence ((size_t) capacity, 0.0f), silenceR ((size_t) capacity, 0.0f);
            // Settling is cut into the same block size, so the renders differ only in where their
            // blocks begin and end.
            for (int done = 0; done < settle; done += blockSize)
            {
                const int n = std::min (blockSize, settle - done);
                engine.processStereo (silence.data(), silenceR.data(), silence.data(), silenceR.data(), n);
            }

            std::vector<float> l = inL, rr = inR;
            for (int done = 0; done < length; done += blockSize)
            {
                const int n = std::min (blockSize, length - done);
                engine.processStereo (l.data() + done, rr.data() + done, l.data() + done, rr.data() + done, n);
            }
            l.insert (l.end(), rr.begin(), rr.end());
            return l;
        };

        // The reference uses full 1024-sample blocks.
        const auto reference = render (capacity);
        for (int blockSize : { 1, 17, 256 })
        {
            const auto out = render (blockSize);
            // std::mismatch uses float ==, so -0.0 and 0.0 count as equal and any NaN as
            // different.
            const auto firstDiff = std::mismatch (out.begin(), out.end(), reference.begin()).first - out.begin();
            EXPECT_EQ (firstDiff, (long) out.size()) << rate << " Hz, blocks of " << blockSize << ": first difference";
        }
    }
}

TEST (EngineRobustness, ReverbKeepsTheChannelsApart)
{
    ScopedFlushDenormals ftz;

    EffectEngine engine (44100, 512, 2);
    engine.setMix (1.0f);
    engine.setGain (1.0f);
    engine.setModuleEnabled (EffectEngine::reverbId, true);
    // Amount 1.7 is the top of the mapped range, and size 1.0 the largest size.
    engine.reverbL.setAmount (1.7f);
    engine.reverbR.setAmount (1.7f);
    engine.reverbL.setSize (1.0f);
    engine.reverbR.setSize (1.0f);

    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    // 40 silent blocks (20480 samples, about 0.46 s) let the enable fade and ramps settle before
    // the impulse.
    for (int k = 0; k < 40; ++k)
        engine.processStereo (l.data(), r.data(), l.data(), r.data(), 512);

    float rightPeak = 0.0f, leftPeak = 0.0f;
    for (int k = 0; k < 40; ++k)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        // Only the first sample of the first block is 1, on the left; the following 39 blocks
        // carry the tail.
        if (k == 0)
            l[0] = 1.0f;
        engine.processStereo (l.data(), r.data(), l.data(), r.data(), 512);
        for (int i = 0; i < 512; ++i)
        {
            rightPeak = std::max (rightPeak, std::abs (r[(size_t) i]));
            leftPeak = std::max (leftPeak, std::abs (l[(size_t) i]));
        }
    }
    EXPECT_GT (leftPeak, 0.05f);
    // Exactly zero: no trace of the left impulse may reach the right output.
    EXPECT_EQ (rightPeak, 0.0f);
}
