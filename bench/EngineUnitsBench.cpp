// Cost of the compressor, distortion and reverb units, and of the engine with those three on, at
// 48 kHz stereo in blocks of 512. "core%" is the share of one core that real-time processing takes
// (printed with an "s" suffix, as Google Benchmark marks every inverted rate counter);
// "moving" sets every parameter of the unit to a new value on every block, so the ramps never rest.
// A pair's right unit follows its left one, as in the engine.
#include "engine/EffectEngine.h"
#include "engine/UniformRandom.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace
{
constexpr int rate = 48000;
constexpr int block = 512;
// Every unit and the engine get this as their second constructor argument, and the benchmark feeds
// them blocks of half this size.
constexpr int capacity = 2 * block;

struct FlushDenormals
{
    FlushDenormals()
    {
       #if defined(__SSE__) || defined(__x86_64__)
        // Sets the MXCSR flush-to-zero (0x8000) and denormals-are-zero (0x0040) bits, so decaying
        // filter and reverb tails do not fall into slow denormal arithmetic.
        _mm_setcsr (_mm_getcsr() | 0x8040u);
       #endif
    }
};

struct StereoNoise
{
    StereoNoise()
    {
        // A fixed seed gives the same noise on every run, so figures from different runs compare.
        UniformRandom r (1);
        for (auto* c : { &left, &right })
        {
            // Each channel holds rate samples, which is one second at 48 kHz.
            c->resize (rate);
            for (auto& s : *c)
                s = r.nextFloat() * 0.5f;
        }
    }

    // Copies the next block of the stored second into the work buffers.
    void next (float* l, float* r)
    {
        // 48000 is not a multiple of 512. After 93 blocks position is 47616, and 47616 + 512
        // exceeds 48000, so it wraps to 0 and the last 384 samples are never used.
        if (position + block > rate)
            position = 0;
        std::copy (left.begin() + position, left.begin() + position + block, l);
        std::copy (right.begin() + position, right.begin() + position + block, r);
        position += block;
    }

    std::vector<float> left, right;
    int position = 0;
};

void reportCost (benchmark::State& state)
{
    // One iteration is one block, so 10000 iterations give 5,120,000 frames, about 106.7 seconds
    // of audio.
    const double frames = (double) state.iterations() * block;
    state.SetItemsProcessed ((int64_t) frames);
    // kIsRate divides by the elapsed time t and kInvert takes the reciprocal. The result is t /
    // (frames / rate / 100), which is 100 × processing time / audio time, the percent of one core.
    state.counters["core%"] = benchmark::Counter (frames / rate / 100.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The same inversion gives t / (frames × 1e-9), the nanoseconds spent on each frame.
    state.counters["ns/frame"] = benchmark::Counter (frames * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Runs one unit setup over blocks of noise; parameters() is called per block when moving. */
template <typename Setup, typename Move, typename Process>
void runBench (benchmark::State& state, Setup&& setup, Move&& move, Process&& process)
{
    FlushDenormals ftz;
    StereoNoise noise;
    UniformRandom random (2);
    std::vector<float> l (block), r (block);
    // The registrations below pass 0 for static and 1 for moving.
    const bool moving = state.range (0) != 0;

    setup();
    // 48000 / 512 truncates to 93 blocks, just under a second of warm-up before timing starts.
    for (int k = 0; k < rate / block; ++k) // past the fades and ramps
    {
        noise.next (l.data(), r.data());
        process (l.data(), r.data());
    }

    for (auto _ : state)
    {
        // Parameter changes happen inside the timed loop, so their cost counts in the moving
        // figures.
        if (moving)
            move (random);
        noise.next (l.data(), r.data());
        process (l.data(), r.data());
        // Keeps the processed buffers observable, so the compiler cannot drop the processing.
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }

    reportCost (state);
}

float unit (UniformRandom& r) { return (float) r.nextInt() / 32767.0f; }

void BM_Compressor (benchmark::State& state)
{
    CompressorUnit c (rate, capacity);
    runBench (state,
              [&] { c.setEnabled (true); c.setAmount (std::sqrt (0.5f)); c.setEnvelope (0.5f); },
              [&] (UniformRandom& r) { c.setAmount (std::sqrt (unit (r))); c.setEnvelope (unit (r)); },
              [&] (float* l, float* r) { c.processStereo (l, r, l, r, block); });
}

void BM_DistortionPair (benchmark::State& state)
{
    DistortionUnit dl (rate, capacity), dr (rate, capacity);
    runBench (state,
              [&] { for (auto* d : { &dl, &dr }) { d->setEnabled (true); d->setDrive (0.5f); d->setColor (0.5f); } },
              [&] (UniformRandom& r)
              {
                  // Each value is drawn once and given to both units, so the pair runs with equal
                  // settings.
                  const float drive = unit (r), color = std::pow (unit (r), 1.2f);
                  for (auto* d : { &dl, &dr }) { d->setDrive (drive); d->setColor (color); }
              },
              [&] (float* l, float* r) { dl.process (l, l, block); dr.process (r, r, block, &dl); });
}

void BM_ReverbPair (benchmark::State& state)
{
    ReverbUnit rl (rate, capacity), rr (rate, capacity);
    runBench (state,
              [&] { for (auto* v : { &rl, &rr }) { v->setEnabled (true); v->setAmount (0.85f); v->setSize (0.5f); v->setColor (0.5f); } },
              [&] (UniformRandom& r)
              {
                  // Amount is scaled by 1.7, the same factor engine_units_b.cpp applies in setAll.
                  const float amount = 1.7f * unit (r), size = unit (r), color = unit (r);
                  for (auto* v : { &rl, &rr }) { v->setAmount (amount); v->setSize (size); v->setColor (color); }
              },
              [&] (float* l, float* r) { rl.process (l, l, block); rr.process (r, r, block, &rl); });
}

void BM_EngineThreeUnits (benchmark::State& state)
{
    EffectEngine e (rate, capacity, 2);
    runBench (state,
              [&]
              {
                  e.setMix (1.0f);
                  e.setGain (0.5f);
                  // Switches on module ids 0 to 2 through the engine, not through each unit's
                  // setEnabled.
                  for (int id : { 0, 1, 2 })
                      e.setModuleEnabled (id, true);
                  e.compressor.setAmount (std::sqrt (0.5f));
                  e.compressor.setEnvelope (0.5f);
                  for (auto* d : { &e.distortionL, &e.distortionR }) { d->setDrive (0.05f); d->setColor (0.0f); }
                  for (auto* v : { &e.reverbL, &e.reverbR }) { v->setAmount (0.085f); v->setSize (0.5f); v->setColor (0.5f); }
              },
              [&] (UniformRandom& r)
              {
                  // When moving, every parameter the setup touched, plus mix and gain, gets a new
                  // value on each block.
                  e.compressor.setAmount (std::sqrt (unit (r)));
                  e.compressor.setEnvelope (unit (r));
                  const float drive = unit (r), color = std::pow (unit (r), 1.2f);
                  for (auto* d : { &e.distortionL, &e.distortionR }) { d->setDrive (drive); d->setColor (color); }
                  const float amount = 1.7f * unit (r), size = unit (r), rc = unit (r);
                  for (auto* v : { &e.reverbL, &e.reverbR }) { v->setAmount (amount); v->setSize (size); v->setColor (rc); }
                  e.setMix (unit (r));
                  e.setGain (unit (r));
              },
              [&] (float* l, float* r) { e.processStereo (l, r, l, r, block); });
}
} // namespace

BENCHMARK (BM_Compressor)->ArgName ("moving")->Arg (0)->Arg (1);
BENCHMARK (BM_DistortionPair)->ArgName ("moving")->Arg (0)->Arg (1);
BENCHMARK (BM_ReverbPair)->ArgName ("moving")->Arg (0)->Arg (1);
// Each benchmark runs twice, static and moving, so the two figures appear side by side.
BENCHMARK (BM_EngineThreeUnits)->ArgName ("moving")->Arg (0)->Arg (1);
