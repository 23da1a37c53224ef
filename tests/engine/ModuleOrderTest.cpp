// The engine runs its modules in the stored order, and each module's off switch fades it out over
// floor(0.15 x rate) samples. Engines built under the same seeds run the same random sequences, so
// one engine's units, run by hand, stand for what another engine should have done.
#include "DspTestHelpers.h"
#include "FixedSeeds.h"

#include "engine/EffectEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr std::uint64_t engineSeed = 41;
using Order = std::array<int, 6>;

/** A mono engine with every module set to be clearly audible, mix and gain settled at 1, and the
    modules in `on` switched on (they then fade in). */
std::unique_ptr<EffectEngine> audibleEngine (int rate, std::array<bool, 6> on)
{
    FixedSeeds seeds (engineSeed);
    auto e = std::make_unique<EffectEngine> (rate, blockSize, 1);
    e->compressor.setAmount (1.0f);
    e->compressor.setEnvelope (0.3f);
    e->distortionL.setDrive (0.7f);
    e->distortionL.setColor (0.4f);
    e->reverbL.setAmount (1.2f);
    e->reverbL.setSize (0.6f);
    e->tiltL.setTilt (9.0f);
    e->tiltL.setCutoff (800.0f);
    e->vinylL.setRecordAge (0.4f);
    e->vinylL.setNoise (0.02f);
    e->vinylL.setDust (0.2f);
    e->vinylL.setDustRate (0.6f);
    e->wowL.setDepth (0.3f);
    e->samplerL.setLevels (32.0);
    e->samplerL.setRate (0.3);
    e->setMix (1.0f);
    e->setGain (1.0f);

    // Every unit is still off: this only lets mix and gain reach 1.
    std::vector<float> silence (blockSize, 0.0f);
    for (int done = 0; done < rate / 20; done += blockSize)
        e->processMono (silence.data(), silence.data(), blockSize);

    for (int id = 0; id < 6; ++id)
        if (id == EffectEngine::vinylId)
            e->setVinylEnabled (on[(size_t) id]);
        else
            e->setModuleEnabled (id, on[(size_t) id]);
    return e;
}

/** What one slot holding `id` does to a mono block, by the engine's own units. */
void runUnitsByHand (EffectEngine& e, int id, float* x, int n)
{
    switch (id)
    {
        case EffectEngine::compressorId: e.compressor.processMono (x, x, n); break;
        case EffectEngine::distortionId: e.distortionL.process (x, x, n); break;
        case EffectEngine::reverbId:     e.reverbL.process (x, x, n); break;
        case EffectEngine::tiltId:       e.tiltL.process (x, x, n); break;
        case EffectEngine::vinylId:      e.vinylL.process (x, x, n); e.wowL.process (x, x, n); break;
        case EffectEngine::samplerId:    e.samplerL.process (x, x, n); break;
        default: break; // an id outside 0..5 passes the block on
    }
}

std::vector<float> testSignal (int n)
{
    std::vector<float> x ((size_t) n);
    for (int k = 0; k < n; ++k)
        x[(size_t) k] = (float) (0.4 * std::sin (2.0 * testPi * 0.011 * k) + 0.2 * std::sin (2.0 * testPi * 0.0013 * k));
    return x;
}

std::vector<float> renderEngine (EffectEngine& e, std::vector<float> x)
{
    for (size_t start = 0; start < x.size(); start += blockSize)
        e.processMono (x.data() + start, x.data() + start, blockSize);
    return x;
}

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return std::sqrt (sum / (double) x.size());
}

constexpr std::array<bool, 6> allOn { true, true, true, true, true, true };
} // namespace

TEST (ModuleOrder, AnOrderSoundsLikeItsUnitsRunByHandInThatOrder)
{
    ScopedFlushDenormals ftz;
    constexpr int rate = 44100;
    const auto input = testSignal (blockSize * 400); // ~2.3 s: fade-in, then steady running

    struct Case { const char* name; Order order; };
    const Case cases[] = {
        { "reversed", { 5, 4, 3, 2, 1, 0 } },
        { "shuffled", { 2, 5, 0, 3, 1, 4 } },
        { "ids outside 0..5 pass", { 7, -1, 2, 3, 4, 5 } },
        { "a repeated id runs twice, a missing one never", { 4, 4, 0, 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        auto engine = audibleEngine (rate, allOn);
        auto byHand = audibleEngine (rate, allOn);
        engine->moduleOrder = c.order;

        const auto out = renderEngine (*engine, input);
        auto expected = input;
        for (size_t start = 0; start < expected.size(); start += blockSize)
            for (int id : c.order)
                runUnitsByHand (*byHand, id, expected.data() + start, blockSize);

        double worst = 0.0;
        for (size_t k = 0; k < out.size(); ++k)
            worst = std::max (worst, (double) std::abs (out[k] - expected[k]));
        EXPECT_LT (worst, 1.0e-5) << c.name;
        EXPECT_GT (rms (out) , 0.05) << c.name << ": the chain must carry the signal";
    }
}

TEST (ModuleOrder, TwoOrdersSoundDifferent)
{
    ScopedFlushDenormals ftz;
    const auto input = testSignal (blockSize * 200);

    auto first = audibleEngine (44100, allOn);
    auto second = audibleEngine (44100, allOn);
    second->moduleOrder = { 5, 4, 3, 2, 1, 0 };

    const auto a = renderEngine (*first, input);
    const auto b = renderEngine (*second, input);
    std::vector<float> difference (a.size());
    for (size_t k = 0; k < a.size(); ++k)
        difference[k] = a[k] - b[k];
    EXPECT_GT (rms (difference), 0.1 * rms (a)) << "difference " << toDb (rms (difference) / rms (a)) << " dB";
}

TEST (ModuleOrder, SwitchingAModuleOffFadesItLinearlyOverFifteenHundredthsOfASecond)
{
    // Beside an engine that keeps the unit on, the faded output lies a share r of the way from the
    // input to the unit's output, r falling by 1/N per sample; from sample N - 1 on it is the
    // input itself. The vinyl module's two units fade in series, so their shares are taken one
    // unit at a time, and the module as a whole must fall silent when both fades end.
    ScopedFlushDenormals ftz;

    using Run = void (*) (EffectEngine&, float*, int);
    using Switch = void (*) (EffectEngine&);
    struct Case { const char* name; int module; Run run; Switch off; bool linear; };
    const Run wholeEngine = [] (EffectEngine& e, float* x, int n) { e.processMono (x, x, n); };
    const Case cases[] = {
        { "compressor", 0, wholeEngine, [] (EffectEngine& e) { e.setModuleEnabled (0, false); }, true },
        { "distortion", 1, wholeEngine, [] (EffectEngine& e) { e.setModuleEnabled (1, false); }, true },
        { "reverb", 2, wholeEngine, [] (EffectEngine& e) { e.setModuleEnabled (2, false); }, true },
        { "tilt", 3, wholeEngine, [] (EffectEngine& e) { e.setModuleEnabled (3, false); }, true },
        { "sampler", 5, wholeEngine, [] (EffectEngine& e) { e.setModuleEnabled (5, false); }, true },
        { "vinyl module", 4, wholeEngine, [] (EffectEngine& e) { e.setVinylEnabled (false); }, false },
        { "vinyl unit", 4, [] (EffectEngine& e, float* x, int n) { e.vinylL.process (x, x, n); },
          [] (EffectEngine& e) { e.vinylL.setEnabled (false); }, true },
        { "wow unit", 4, [] (EffectEngine& e, float* x, int n) { e.wowL.process (x, x, n); },
          [] (EffectEngine& e) { e.wowL.setEnabled (false); }, true },
    };

    auto render = [] (EffectEngine& e, Run run, std::vector<float> x)
    {
        for (size_t start = 0; start < x.size(); start += blockSize)
            run (e, x.data() + start, blockSize);
        return x;
    };

    for (const int rate : { 44100, 48000 })
    {
        const int fade = (int) std::floor (0.15 * rate);
        for (const auto& c : cases)
        {
            std::array<bool, 6> on {};
            on[(size_t) c.module] = true;
            auto fading = audibleEngine (rate, on);
            auto staying = audibleEngine (rate, on);

            const auto warmUp = testSignal (blockSize * (rate / 5 / blockSize));
            render (*fading, c.run, warmUp);
            render (*staying, c.run, warmUp);
            c.off (*fading);

            auto input = testSignal (fade + 4 * blockSize);
            input.resize ((input.size() / blockSize) * blockSize);
            const auto faded = render (*fading, c.run, input);
            const auto full = render (*staying, c.run, input);

            const auto context = std::string (c.name) + " at " + std::to_string (rate);
            int shareErrors = 0;
            for (int k = 0; c.linear && k < fade - 1; ++k)
            {
                const double wet = (double) full[(size_t) k] - input[(size_t) k];
                if (std::abs (wet) < 1.0e-3)
                    continue;
                const double share = ((double) faded[(size_t) k] - input[(size_t) k]) / wet;
                const double expected = 1.0 - (double) (k + 1) / fade;
                if (std::abs (share - expected) > 2.0e-3 && shareErrors++ < 3)
                    ADD_FAILURE() << context << ": sample " << k << " is " << share << " of the way, not " << expected;
            }

            int firstPlain = (int) faded.size();
            while (firstPlain > 0 && faded[(size_t) firstPlain - 1] == input[(size_t) firstPlain - 1])
                --firstPlain;
            EXPECT_LE (firstPlain, fade - 1) << context << ": still heard after its fade";
            EXPECT_GE (firstPlain, fade - 3) << context << ": quiet before its fade ended";
        }
    }
}
