// Cost of the tilt, vinyl, wow and sampler units, and of the whole engine with all six modules on:
// one second of 48 kHz stereo in blocks of 512 per iteration, so the time of one iteration divided
// by 10 ms is the share of one core in percent.
// "moving" sets every parameter to a new random value before every block.
#include "engine/EffectEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace
{
constexpr int rate = 48000, block = 512, blocksPerSecond = rate / block;

struct FlushDenormals
{
    FlushDenormals()  { saved = _mm_getcsr(); _mm_setcsr (saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr (saved); }
    unsigned int saved;
};

/** A second of noise made once, so the generator's cost stays out of the figures. */
struct Signal
{
    Signal()
    {
        std::mt19937 rng { 1 };
        std::uniform_real_distribution<float> dist { -0.25f, 0.25f };
        for (auto* v : { &sourceL, &sourceR })
            for (auto& x : *v)
                x = dist (rng);
    }

    void fill()
    {
        std::copy (sourceL.begin() + offset, sourceL.begin() + offset + block, left.begin());
        std::copy (sourceR.begin() + offset, sourceR.begin() + offset + block, right.begin());
        offset = (offset + block) % (rate - block);
    }

    std::vector<float> sourceL = std::vector<float> (rate), sourceR = std::vector<float> (rate);
    std::vector<float> left = std::vector<float> (block), right = std::vector<float> (block);
    int offset = 0;
};

// The right unit of a pair follows the left one where it can, as in the engine.
template <typename Unit>
auto processRight (Unit& r, float* x, int n, const Unit& l, int) -> decltype (r.process (x, x, n, &l), void())
{
    r.process (x, x, n, &l);
}

template <typename Unit>
void processRight (Unit& r, float* x, int n, const Unit&, long)
{
    r.process (x, x, n);
}

/** Runs a pair of units (left, right) the way the engine runs them. */
template <typename Unit, typename Automate>
void runPair (benchmark::State& state, Unit& l, Unit& r, bool moving, Automate&& automate)
{
    FlushDenormals ftz;
    l.setEnabled (true);
    r.setEnabled (true);
    l.settleEnableRamp();
    r.settleEnableRamp();
    Signal s;
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (auto _ : state)
        for (int k = 0; k < blocksPerSecond; ++k)
        {
            if (moving)
            {
                // Both channels get the same values, as the parameters give them in the engine.
                auto same = rng;
                automate (l, unit, rng);
                automate (r, unit, same);
            }
            s.fill();
            l.process (s.left.data(), s.left.data(), block);
            processRight (r, s.right.data(), block, l, 0);
            benchmark::DoNotOptimize (s.left.data());
            benchmark::DoNotOptimize (s.right.data());
        }
}

void BM_Tilt (benchmark::State& state)
{
    TiltEqUnit l (rate, block), r (rate, block);
    for (auto* u : { &l, &r }) { u->setTilt (6.0f); u->setCutoff (1000.0f); }
    runPair (state, l, r, state.range (0) != 0, [] (TiltEqUnit& u, auto& unit, auto& rng)
    {
        u.setTilt (24.0f * unit (rng) - 12.0f);
        u.setCutoff (100.0f * std::pow (100.0f, unit (rng)));
    });
}

void BM_Vinyl (benchmark::State& state)
{
    VinylUnit l (rate, block), r (rate, block);
    for (auto* u : { &l, &r }) { u->setDust (0.125f); u->setDustRate (0.25f); u->setNoise (0.0156f); u->setRecordAge (0.0f); }
    runPair (state, l, r, state.range (0) != 0, [] (VinylUnit& u, auto& unit, auto& rng)
    {
        u.setDust (unit (rng));
        u.setDustRate (unit (rng));
        u.setNoise (unit (rng));
        u.setRecordAge (unit (rng));
    });
}

void BM_Wow (benchmark::State& state)
{
    WowUnit l (rate, block, EffectEngine::wowLfoRateHz, EffectEngine::wowDepthSemitones),
            r (rate, block, EffectEngine::wowLfoRateHz, EffectEngine::wowDepthSemitones);
    for (auto* u : { &l, &r }) u->setDepth (0.25f);
    runPair (state, l, r, state.range (0) != 0, [] (WowUnit& u, auto& unit, auto& rng) { u.setDepth (unit (rng)); });
}

void BM_Sampler (benchmark::State& state)
{
    SamplerUnit l (rate, block), r (rate, block);
    for (auto* u : { &l, &r }) { u->setLevels (256.0); u->setRate (0.5); }
    runPair (state, l, r, state.range (0) != 0, [] (SamplerUnit& u, auto& unit, auto& rng)
    {
        u.setLevels (std::pow (2.0, 20.0 * unit (rng) + 3.0));
        u.setRate (std::max (0.05, (double) unit (rng)));
    });
}

/** Every parameter of the engine at a normalised value, through the parameter layer's mappings. */
void setAll (EffectEngine& e, const float (&v)[19])
{
    for (auto* pair : { &e.tiltL, &e.tiltR }) { pair->setTilt (24.0f * v[0] - 12.0f); pair->setCutoff (100.0f * std::pow (100.0f, v[1])); }
    for (auto* u : { &e.vinylL, &e.vinylR })
    {
        u->setDust (std::pow (v[2], 1.5f));
        u->setDustRate (v[3]);
        u->setNoise (v[4] * v[4] * v[4]);
        u->setRecordAge (v[5]);
    }
    for (auto* u : { &e.wowL, &e.wowR }) u->setDepth (v[6] * v[6]);
    for (auto* u : { &e.samplerL, &e.samplerR }) { u->setLevels (std::pow (2.0, 20.0 * v[7] + 3.0)); u->setRate (std::max (0.05f, v[8])); }
    e.compressor.setAmount (std::sqrt (v[9]));
    e.compressor.setEnvelope (v[10]);
    for (auto* u : { &e.distortionL, &e.distortionR }) { u->setDrive (v[11]); u->setColor (std::pow (v[12], 1.2f)); }
    for (auto* u : { &e.reverbL, &e.reverbR }) { u->setAmount (1.7f * v[13]); u->setSize (v[14]); u->setColor (v[15]); }
    e.setStereoWidth (0.5f * v[16]);
    e.setMix (v[17]);
    e.setGain (v[18]);
}

void BM_EngineAllSixOn (benchmark::State& state)
{
    FlushDenormals ftz;
    const bool moving = state.range (0) != 0;
    const auto maths = state.range (1) != 0 ? EffectEngine::Maths::exact : EffectEngine::Maths::fast;
    EffectEngine engine (rate, 2 * block, 2, maths);
    // The parameter defaults, in setAll's order.
    const float defaults[19] = { 0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f,
                                 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f };
    setAll (engine, defaults);
    for (int id = 0; id < EffectEngine::numModules; ++id)
        engine.setModuleEnabled (id, true);

    Signal s;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    float values[19];

    for (auto _ : state)
        for (int k = 0; k < blocksPerSecond; ++k)
        {
            if (moving)
            {
                for (float& v : values)
                    v = unit (rng);
                values[17] = 1.0f; // keep the mix wet so every unit is heard
                setAll (engine, values);
            }
            s.fill();
            engine.processStereo (s.left.data(), s.right.data(), s.left.data(), s.right.data(), block);
            benchmark::DoNotOptimize (s.left.data());
        }
}
} // namespace

BENCHMARK (BM_Tilt)->ArgName ("moving")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Vinyl)->ArgName ("moving")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Wow)->ArgName ("moving")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Sampler)->ArgName ("moving")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
// exact: the maths library's tanh, exp, log and sin in place of the approximations.
BENCHMARK (BM_EngineAllSixOn)->ArgNames ({ "moving", "exact" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
