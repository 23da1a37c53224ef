// A bad sample from outside (NaN, an infinity, an absurd finite level) must not break any unit for
// good. Each unit (its left and right instances, as the engine runs them; one tilt unit also on
// its own), and the whole engine in stereo and in mono, runs beside a twin built with the same
// seeds and settings and fed the same audio, except that where the first gets the bad samples the
// twin gets silence. From the block after the bad one the output must be finite, and once the bad
// input's tail has died away it must match the twin's (the compressor's gain reduction included).
#include "AutomatedRender.h"
#include "DspTestHelpers.h"
#include "FixedSeeds.h"

#include "engine/EffectEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using Maths = EffectEngine::Maths;
    using Runner = std::function<void (float*, float*, int)>;

    constexpr int blockSize = 256;

    // Under the sanitizers, which check the memory the recovery touches, one rate is enough.
   #if defined(__has_feature)
    #if __has_feature(address_sanitizer)
     #define GRAINFOLD_BAD_INPUT_ONE_RATE 1
    #endif
   #endif
   #if defined(__SANITIZE_ADDRESS__) || GRAINFOLD_SANITIZED
    #define GRAINFOLD_BAD_INPUT_ONE_RATE 1
   #endif
   #ifdef GRAINFOLD_BAD_INPUT_ONE_RATE
    const std::vector<int> rates { 44100 };
   #else
    const std::vector<int> rates { 44100, 96000 };
   #endif

    /** A left and a right unit, switched on and configured, run as the engine runs them. */
    template <typename Unit, typename Build, typename Configure>
    Runner unitPair (Build build, Configure configure)
    {
        std::shared_ptr<Unit> l (build()), r (build());
        for (Unit* u : { l.get(), r.get() })
        {
            u->setEnabled (true);
            configure (*u);
        }
        return [l, r] (float* a, float* b, int n) { Unit::processPair (*l, *r, a, b, n); };
    }

    struct Subject
    {
        std::string name;
        /** How long the tail of a block of 1e30 takes to fall below float rounding. */
        double tailSeconds;
        std::function<Runner (int rate, Maths maths)> make;
    };

    Runner engineRunner (int rate, Maths maths, int channels)
    {
        std::shared_ptr<EffectEngine> e = std::make_shared<EffectEngine> (rate, blockSize, channels, maths);
        // Every module on, at settings where each does something; the reverb at its shortest tail.
        const float values[AutomatedRender::numParameters] = { 0.8f, 0.3f, 0.6f, 0.5f, 0.5f, 0.0f, 0.5f, 0.7f, 0.3f,
                                                               0.3f, 0.5f, 0.2f, 0.6f, 0.4f, 0.7f, 0.7f, 0.6f, 0.8f, 0.9f };
        for (int p = 0; p < AutomatedRender::numParameters; ++p)
            AutomatedRender::apply (*e, p, values[p]);
        for (int id = 0; id < EffectEngine::numModules; ++id)
            e->setModuleEnabled (id, true);

        if (channels == 2)
            return [e] (float* l, float* r, int n) { e->processStereo (l, r, l, r, n); };
        return [e] (float* l, float*, int n) { e->processMono (l, l, n); };
    }

    std::vector<Subject> subjects()
    {
        const auto exact = [] (Maths m) { return m == Maths::exact; };
        return {
            { "compressor", 4.0, [=] (int rate, Maths m) -> Runner {
                  auto c = std::make_shared<CompressorUnit> (rate, blockSize);
                  c->setExactMaths (exact (m));
                  c->setEnabled (true);
                  c->setAmount (1.0f);
                  c->setEnvelope (0.5f);
                  return [c] (float* l, float* r, int n) { c->processStereo (l, r, l, r, n); };
              } },
            { "distortion", 0.5, [=] (int rate, Maths m) {
                  return unitPair<DistortionUnit> ([rate] { return new DistortionUnit (rate, blockSize); },
                                                   [&] (DistortionUnit& u) { u.setExactMaths (exact (m)); u.setDrive (0.7f); u.setColor (0.5f); });
              } },
            { "reverb", 7.0, [=] (int rate, Maths m) {
                  return unitPair<ReverbUnit> ([rate] { return new ReverbUnit (rate, blockSize); },
                                               [&] (ReverbUnit& u) { u.setExactMaths (exact (m)); u.setAmount (0.85f); u.setSize (0.0f); u.setColor (0.5f); });
              } },
            { "tilt", 0.5, [=] (int rate, Maths m) {
                  return unitPair<TiltEqUnit> ([rate] { return new TiltEqUnit (rate, blockSize); },
                                               [&] (TiltEqUnit& u) { u.setExactMaths (exact (m)); u.setTilt (9.0f); u.setCutoff (300.0f); });
              } },
            { "tilt, one channel", 0.5, [=] (int rate, Maths m) -> Runner {
                  auto u = std::make_shared<TiltEqUnit> (rate, blockSize);
                  u->setExactMaths (exact (m));
                  u->setEnabled (true);
                  u->setTilt (-9.0f);
                  u->setCutoff (3000.0f);
                  return [u] (float* l, float* r, int n) { u->process (l, l, n); std::fill (r, r + n, 0.0f); };
              } },
            { "vinyl", 1.0, [=] (int rate, Maths m) {
                  return unitPair<VinylUnit> ([rate] { return new VinylUnit (rate, blockSize); },
                                              [&] (VinylUnit& u) { u.setExactMaths (exact (m)); u.setRecordAge (0.6f); u.setDust (0.5f);
                                                                   u.setDustRate (0.7f); u.setNoise (0.3f); });
              } },
            { "wow", 0.5, [=] (int rate, Maths) {
                  return unitPair<WowUnit> ([rate] { return new WowUnit (rate, blockSize, EffectEngine::wowLfoRateHz, EffectEngine::wowDepthSemitones); },
                                            [] (WowUnit& u) { u.setDepth (0.5f); });
              } },
            { "sampler", 0.5, [=] (int rate, Maths m) {
                  return unitPair<SamplerUnit> ([rate] { return new SamplerUnit (rate, blockSize); },
                                                [&] (SamplerUnit& u) { u.setExactMaths (exact (m)); u.setLevels (1 << 20); u.setRate (0.3); });
              } },
            { "engine, stereo", 4.0, [] (int rate, Maths m) { return engineRunner (rate, m, 2); } },
            { "engine, mono", 4.0, [] (int rate, Maths m) { return engineRunner (rate, m, 1); } },
        };
    }

    struct Stimulus
    {
        const char* name;
        float value;
        bool wholeBlock;
    };

    const Stimulus stimuli[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), false },
        { "+inf", std::numeric_limits<float>::infinity(), false },
        { "-inf", -std::numeric_limits<float>::infinity(), false },
        { "one sample of 3e19", 3.0e19f, false },
        { "a block of 1e30", 1.0e30f, true },
    };
}

TEST (BadInputRecovery, EveryUnitAndTheEngineRecoverAndThenMatchACleanTwin)
{
    ScopedFlushDenormals ftz;

    for (const Subject& subject : subjects())
        for (const Stimulus& bad : stimuli)
            for (int rate : rates)
                for (Maths maths : { Maths::fast, Maths::exact })
                {
                    const std::string where = subject.name + ", " + bad.name + ", " + std::to_string (rate) + " Hz, "
                                            + (maths == Maths::fast ? "fast" : "exact") + " maths";
                    Runner broken, twin;
                    {
                        FixedSeeds seeds (77);
                        broken = subject.make (rate, maths);
                    }
                    {
                        FixedSeeds seeds (77);
                        twin = subject.make (rate, maths);
                    }

                    // Noise and a tone, loud enough for the compressor to work on.
                    UniformRandom noise (5);
                    const int badBlock = (int) (0.3 * rate) / blockSize;
                    const int compareFrom = badBlock + 1 + (int) (subject.tailSeconds * rate) / blockSize;
                    const int blocks = compareFrom + (int) (0.2 * rate) / blockSize;
                    const bool engine = subject.name.rfind ("engine", 0) == 0;
                    const bool nonFinite = ! std::isfinite (bad.value);

                    std::vector<float> l (blockSize), r (blockSize), tl (blockSize), tr (blockSize);
                    bool finiteAfter = true, sameThroughout = true;
                    double peak = 0.0, worst = 0.0;
                    long phase = 0;

                    for (int b = 0; b < blocks; ++b)
                    {
                        for (int i = 0; i < blockSize; ++i, ++phase)
                        {
                            const float tone = (float) (0.3 * std::sin (2.0 * testPi * 220.0 * (double) phase / rate));
                            l[(size_t) i] = tone + 0.2f * noise.nextFloat();
                            r[(size_t) i] = tone + 0.2f * noise.nextFloat();
                        }
                        tl = l;
                        tr = r;
                        if (b == badBlock)
                            for (int i = bad.wholeBlock ? 0 : 37; i < (bad.wholeBlock ? blockSize : 38); ++i)
                            {
                                l[(size_t) i] = bad.value;
                                tl[(size_t) i] = 0.0f;
                            }

                        broken (l.data(), r.data(), blockSize);
                        twin (tl.data(), tr.data(), blockSize);

                        for (int i = 0; i < blockSize; ++i)
                        {
                            if (b > badBlock && ! (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])))
                                finiteAfter = false;
                            if (l[(size_t) i] != tl[(size_t) i] || r[(size_t) i] != tr[(size_t) i])
                                sameThroughout = false;
                            if (b >= compareFrom)
                            {
                                peak = std::max ({ peak, (double) std::abs (tl[(size_t) i]), (double) std::abs (tr[(size_t) i]) });
                                worst = std::max ({ worst, std::abs ((double) l[(size_t) i] - tl[(size_t) i]),
                                                    std::abs ((double) r[(size_t) i] - tr[(size_t) i]) });
                            }
                        }
                    }

                    EXPECT_TRUE (finiteAfter) << where;
                    EXPECT_GT (peak, 0.05) << where;
                    // Float rounding leaves a filter whose pole lies close to 1 (the distortion's DC
                    // blocker) holding a difference of up to ulp / (1 - pole) a while longer.
                    EXPECT_LE (worst, 3.0e-4 * peak) << where << ": worst difference " << worst << " against a peak of " << peak;
                    // Before any unit, the engine takes a NaN or an infinity as the silence the twin got.
                    if (engine && nonFinite)
                    {
                        EXPECT_TRUE (sameThroughout) << where;
                    }
                }
}
