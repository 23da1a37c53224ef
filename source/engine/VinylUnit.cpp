/*
 * Adds record surface noise to one channel and colours it like a worn record. Three crackle
 * generators, rumble and hiss are mixed in, optionally scaled by an envelope follower on the
 * input. The signal then passes a cascade of four record-age filters, a flutter gain and a flutter
 * delay. setRecordAge only retargets the age filters' ramps. While they move, trackRecordAge works
 * out each sample's coefficients once into track, applyRecordAge runs the signal through them, and
 * a right-channel unit at the same setting can take them from its leader. processPair runs a left
 * and a right unit together, with SSE2 lanes for the surface sources where they exist. Above
 * BiquadFilter::preciseAboveRate the age filters run in double.
 */
#include "VinylUnit.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 // x64 compilers that do not define __SSE2__ still always have SSE2, so _M_X64 also enables the
 // lane code.
 #define GRAINFOLD_VINYL_SSE2 1
#else
 #define GRAINFOLD_VINYL_SSE2 0
#endif

namespace
{
    // Crackle threshold cutoffs, normalised and the same at every rate (tuned at 44.1 kHz).
    constexpr double threshold1 = 1.5 / 44.1, threshold2 = 1.0 / 44.1, threshold3 = 2.0 / 44.1;
    // Shared by all four age filters.
    constexpr float ageQ = 0.7071f;

    // After seconds × rate samples, the coefficient to that power is 0.01. For example, 0.015 s at
    // 48 kHz is 720 samples, giving a coefficient of about 0.99362. 0.75 s gives about 0.999872.
    float followerCoefficient (double seconds, int sampleRate)
    {
        return (float) std::pow (0.01, 1.0 / (seconds * sampleRate)); // -40 dB in that time
    }
}

VinylUnit::VinylUnit (int rate, int maxBlockSize)
    : UnitFrame (rate, maxBlockSize),
      sampleRate (rate),
      crackle1 (threshold1, rate, getCapacity()),
      crackle2 (threshold2, rate, getCapacity()),
      crackle3 (threshold3, rate, getCapacity()),
      rumble (rate, getCapacity()),
      noise (rate, getCapacity()),
      crackle1Filter (500.0 / rate),
      crackle2Filter (1000.0 / rate),
      crackle3Filter (5000.0 / rate, getCapacity()),
      // Built at frequency 0: the low-pass is silent until the record age is first set.
      ageHighPass (BiquadFilter::highPass, 0.0f, ageQ, 0.0f),
      ageLowPass (BiquadFilter::lowPass, 0.0f, ageQ, 0.0f),
      agePeakLow (BiquadFilter::peak, 0.0f, ageQ, 0.0f),
      agePeakHigh (BiquadFilter::peak, 0.0f, ageQ, 0.0f),
      envelopeAttack (followerCoefficient (0.015, rate)),
      envelopeRelease (followerCoefficient (0.75, rate)),
      preciseAge (rate > BiquadFilter::preciseAboveRate)
{
    flutterDelay.setDepth (0.05f);
    flutterDelay.setRate (1.0f);
    flutterDelay.prepare (rate);
    flutterGain.prepare (rate);

    // Sized as trackRecordAge fills it: for each sample of a full block, four rows of
    // numCoefficients.
    track.assign ((size_t) (numAgeFilters * BiquadFilter::numCoefficients * getCapacity()), 0.0f);
    // Same filter order as trackRecordAge's filters array and AgeCascade: low-pass, high-pass, low
    // peak, high peak.
    trackStart = { ageLowPass, ageHighPass, agePeakLow, agePeakHigh };
    trackEnd = trackStart;
}

// The crackle one-poles have no such switch; only the biquads, the rumble and the flutter delay
// change maths.
void VinylUnit::setExactMaths (bool exact)
{
    flutterDelay.setExactMaths (exact);
    for (BiquadFilter* f : { &ageHighPass, &ageLowPass, &agePeakLow, &agePeakHigh, &noise.bandPass })
        f->setExactMaths (exact);
    rumble.setExactMaths (exact);
}

// NaN is ignored because std::clamp would pass it through. Otherwise the dust gain is kept within
// 0..1.
void VinylUnit::setDust (float level)
{
    if (! std::isnan (level))
        dustLevel = std::clamp (level, 0.0f, 1.0f);
}

void VinylUnit::setNoise (float level)
{
    if (! std::isnan (level))
        noiseLevel = std::clamp (level, 0.0f, 1.0f);
}

// Passed through unchecked; the three crackle generators handle the range themselves.
void VinylUnit::setDustRate (float rate)
{
    crackle1.setRate (rate);
    crackle2.setRate (rate);
    crackle3.setRate (rate);
}

// NaN leaves the ramps untouched.
void VinylUnit::setRecordAge (float age)
{
    if (std::isnan (age))
        return;

    const float v = std::clamp (age, 0.0f, 1.0f);
    // a = v^1.5. For example age 0.25 gives a = 0.5 × 0.25 = 0.125, so low = 22 + 59.75 = 81.75
    // Hz, high = 20000 − 1875 = 18125 Hz, and a peak gain of 0.625. Age 1 gives 500 Hz, 5000 Hz
    // and 5.
    const float a = std::sqrt (v) * v;
    const float low = (22.0f + 478.0f * a) / (float) sampleRate;
    const float high = (20000.0f - 15000.0f * a) / (float) sampleRate;

    // The high-pass and low peak get the same target, as do the low-pass and high peak. This is
    // what lets the stepping code share terms between them.
    ageHighPass.frequencyRamp.setTarget (low);
    agePeakLow.frequencyRamp.setTarget (low);
    ageLowPass.frequencyRamp.setTarget (high);
    agePeakHigh.frequencyRamp.setTarget (high);
    agePeakLow.gainRamp.setTarget (5.0f * a);
    agePeakHigh.gainRamp.setTarget (5.0f * a);
}

float VinylUnit::dustSample (float c1, float c2, float c3, float r) noexcept
{
    // Kept as ((c1·0.2 + c2) + c3·0.02) + r·0.03. The lane loop in addSurfacePair adds in exactly
    // this order, so the two paths give the same bits.
    return std::clamp (((c1 * 0.2f + c2) + c3 * 0.02f + r * 0.03f) * dustDrive, -dustLimit, dustLimit);
}

bool VinylUnit::recordAgeMoves() const noexcept
{
    // The pass filters' gain ramps are not checked; only the peaks' gains and all four
    // frequencies.
    return ageLowPass.frequencyRamp.isRamping() || ageHighPass.frequencyRamp.isRamping()
        || agePeakLow.frequencyRamp.isRamping() || agePeakLow.gainRamp.isRamping()
        || agePeakHigh.frequencyRamp.isRamping() || agePeakHigh.gainRamp.isRamping();
}

bool VinylUnit::hasSameRecordAgeAs (const VinylUnit& other) const noexcept
{
    return ageLowPass.hasSameSettingAs (other.ageLowPass) && ageHighPass.hasSameSettingAs (other.ageHighPass)
        && agePeakLow.hasSameSettingAs (other.agePeakLow) && agePeakHigh.hasSameSettingAs (other.agePeakHigh);
}

// Records the starting filters and block length, fills track with per-sample coefficients while a
// filter moves, and returns how many samples have rows. After it returns, the filters stand where
// their ramps ended.
int VinylUnit::trackRecordAge (int n)
{
    BiquadFilter* const filters[numAgeFilters] = { &ageLowPass, &ageHighPass, &agePeakLow, &agePeakHigh };
    constexpr int stride = numAgeFilters * BiquadFilter::numCoefficients;

    for (int k = 0; k < numAgeFilters; ++k)
        trackStart[(size_t) k] = *filters[k];
    trackBlock = n;
    float* c = track.data();
    int i = 0;

    // The high-pass and the low peak share a frequency, the low-pass and the high peak another,
    // and the peaks their gain: each tan and pow once. With the fast maths, a stretch of
    // samples at a time.
    if (! ageLowPass.usesExactMaths())
    {
        int moving = 0;
        for (const BiquadFilter* f : filters)
            moving = std::max ({ moving, f->frequencyRamp.getCountdown(), f->gainRamp.getCountdown() });
        // The longest countdown of any ramp, pass filters' gains included, capped at the block.
        // For example countdowns of 300 and 0 with n = 256 give 256.
        moving = std::min (moving, n);

        BiquadFilter::Ahead lp, hp, pl, ph;
        for (int start = 0; start < moving; start += BiquadFilter::maxAhead)
        {
            const int len = std::min (BiquadFilter::maxAhead, moving - start);
            float* const chunk = c + start * stride;
            ageLowPass.rampAhead (lp, len);
            ageHighPass.rampAhead (hp, len);
            agePeakLow.rampAhead (pl, len);
            agePeakHigh.rampAhead (ph, len);
            ageLowPass.termsAhead (lp, nullptr, nullptr);
            ageHighPass.termsAhead (hp, nullptr, nullptr);
            // The peaks' terms come from filters already done: the low peak from the high-pass's
            // frequency, and the high peak from the low-pass's frequency and the low peak's gain.
            // The calls must stay in this order.
            agePeakLow.termsAhead (pl, &hp, nullptr);
            agePeakHigh.termsAhead (ph, &lp, &pl);
            ageLowPass.coefficientsAhead (lp, chunk, stride, len);
            ageHighPass.coefficientsAhead (hp, chunk + BiquadFilter::numCoefficients, stride, len);
            agePeakLow.coefficientsAhead (pl, chunk + 2 * BiquadFilter::numCoefficients, stride, len);
            agePeakHigh.coefficientsAhead (ph, chunk + 3 * BiquadFilter::numCoefficients, stride, len);
        }
        // The per-sample loop below starts after the stretch, and steps any filter that still
        // reports a ramp.
        i = moving;
        c += moving * stride;
    }

    // The exact-maths path, one sample at a time. It steps in the same order as termsAhead,
    // because the peaks read the just-stepped high-pass, low-pass and low peak.
    for (; i < n && (ageLowPass.isRamping() || ageHighPass.isRamping() || agePeakLow.isRamping() || agePeakHigh.isRamping());
         ++i, c += stride)
    {
        ageLowPass.step();
        ageHighPass.step();
        agePeakLow.step (&ageHighPass, nullptr);
        agePeakHigh.step (&ageLowPass, &agePeakLow);
        for (int k = 0; k < numAgeFilters; ++k)
            filters[k]->saveCoefficients (c + k * BiquadFilter::numCoefficients);
    }

    // Also what a follower later checks before reading any rows.
    trackLength = i;
    for (int k = 0; k < numAgeFilters; ++k)
        trackEnd[(size_t) k] = *filters[k];
    return i;
}

namespace
{
    /** The record-age cascade of one channel from locals: low-pass, high-pass, low peak, high peak. */
    struct AgeCascade
    {
        // The stages are taken from the filters with their coefficients and memory, so the loop
        // works on locals until store writes them back.
        AgeCascade (const BiquadFilter& lp, const BiquadFilter& hp, const BiquadFilter& pl, const BiquadFilter& ph) noexcept
            : lowPass (lp), highPass (hp), peakLow (pl), peakHigh (ph) {}

        void load (const float* c) noexcept
        {
            lowPass.loadCoefficients (c);
            highPass.loadCoefficients (c + BiquadFilter::numCoefficients);
            peakLow.loadCoefficients (c + 2 * BiquadFilter::numCoefficients);
            peakHigh.loadCoefficients (c + 3 * BiquadFilter::numCoefficients);
        }

        float processSample (float x) noexcept
        {
            // Offsets 0 to 3 in load must stay in this processing order to match the track layout.
            return peakHigh.processSample (peakLow.processSample (highPass.processSample (lowPass.processSample (x))));
        }

        void store (BiquadFilter& lp, BiquadFilter& hp, BiquadFilter& pl, BiquadFilter& ph) const noexcept
        {
            lowPass.store (lp);
            highPass.store (hp);
            peakLow.store (pl);
            peakHigh.store (ph);
        }

        BiquadFilter::Stage lowPass, highPass, peakLow, peakHigh;
    };

    // Must equal the stride trackRecordAge writes with (numAgeFilters × numCoefficients), or rows
    // would be misread.
    constexpr int trackStride = 4 * BiquadFilter::numCoefficients;
}

void VinylUnit::applyRecordAge (float* x, int n, const VinylUnit* leader)
{
    // The precise path keeps no track and ignores the leader.
    if (preciseAge)
    {
        applyRecordAgePrecise (x, n);
        return;
    }

    const float* c = nullptr;
    int moving = 0;

    if (recordAgeMoves())
    {
        // Reuse needs the leader to have tracked this call with the same block length, and each of
        // the four filters to match the leader's starting filter.
        bool same = leader != nullptr && leader->trackLength >= 0 && leader->trackBlock == n;
        BiquadFilter* const filters[numAgeFilters] = { &ageLowPass, &ageHighPass, &agePeakLow, &agePeakHigh };
        for (int k = 0; k < numAgeFilters && same; ++k)
            same = filters[k]->hasSameSettingAs (leader->trackStart[(size_t) k]);

        if (same)
        {
            // The leader's filters moved from this very setting: its coefficients are ours, and
            // so is where its ramps ended.
            c = leader->track.data();
            moving = leader->trackLength;
            // The filters jump to the leader's end setting; their signal memory is untouched until
            // the cascade stores it.
            for (int k = 0; k < numAgeFilters; ++k)
                filters[k]->takeSettingFrom (leader->trackEnd[(size_t) k]);
        }
        else
        {
            moving = trackRecordAge (n);
            c = track.data();
        }
    }

    // One sample through all four at a time, so that the filters' recursions overlap.
    AgeCascade a (ageLowPass, ageHighPass, agePeakLow, agePeakHigh);
    int i = 0;
    // With nothing moving, moving is 0 and c, still null, is never read.
    for (; i < moving; ++i, c += trackStride)
    {
        a.load (c);
        x[i] = a.processSample (x[i]);
    }
    // The remaining samples keep the last loaded row, or the coefficients copied at construction
    // when no row was loaded.
    for (; i < n; ++i)
        x[i] = a.processSample (x[i]);

    // Writes both the memory and the last coefficients back into the four filters.
    a.store (ageLowPass, ageHighPass, agePeakLow, agePeakHigh);
}

void VinylUnit::applyRecordAgePrecise (float* x, int n)
{
    BiquadFilter* const filters[numAgeFilters] = { &ageLowPass, &ageHighPass, &agePeakLow, &agePeakHigh };
    BiquadFilter::PreciseStage s[numAgeFilters];
    // The state carried over, the coefficients from the filters as they stand (a change of maths
    // or a ramp that ended included).
    auto load = [&]
    {
        for (int k = 0; k < numAgeFilters; ++k)
            s[k].setCoefficients (*filters[k]);
    };
    // s[0] to s[3] follow the filters array, so the cascade runs low-pass, high-pass, low peak,
    // high peak as the float path does.
    auto cascade = [&s] (float in)
    {
        return (float) s[3].processSample (s[2].processSample (s[1].processSample (s[0].processSample ((double) in))));
    };

    // Restores last block's double memory before the coefficients are set.
    std::copy (std::begin (preciseAgeStages), std::end (preciseAgeStages), s);
    load();
    int i = 0;
    // Coefficients are recomputed every sample while any age ramp moves, in the same stepping
    // order as trackRecordAge.
    for (; i < n && recordAgeMoves(); ++i)
    {
        ageLowPass.step();
        ageHighPass.step();
        agePeakLow.step (&ageHighPass, nullptr);
        agePeakHigh.step (&ageLowPass, &agePeakLow);
        load();
        x[i] = cascade (x[i]);
    }
    for (; i < n; ++i)
        x[i] = cascade (x[i]);
    std::copy (std::begin (s), std::end (s), preciseAgeStages);
}

void VinylUnit::applyRecordAgePair (VinylUnit& left, VinylUnit& right, float* xl, float* xr, int n)
{
    // Without a leader, since the precise path has no track to share.
    if (left.preciseAge || right.preciseAge)
    {
        left.applyRecordAge (xl, n, nullptr);
        right.applyRecordAge (xr, n, nullptr);
        return;
    }

    // Different settings: each unit works out its own coefficients, left first, with left offered
    // to right as its leader.
    if (! right.hasSameRecordAgeAs (left))
    {
        left.applyRecordAge (xl, n, nullptr);
        right.applyRecordAge (xr, n, &left);
        return;
    }

    // The same setting: the left unit's coefficients serve both, and the right's ramps end where
    // the left's do.
    const float* c = nullptr;
    int moving = 0;
    // Only the left unit tracks. Right then takes the settings the left filters reached, so both
    // sides end this block with the same ramp settings.
    if (left.recordAgeMoves())
    {
        moving = left.trackRecordAge (n);
        c = left.track.data();
        right.ageLowPass.takeSettingFrom (left.ageLowPass);
        right.ageHighPass.takeSettingFrom (left.ageHighPass);
        right.agePeakLow.takeSettingFrom (left.agePeakLow);
        right.agePeakHigh.takeSettingFrom (left.agePeakHigh);
    }

    // Both cascades load the same rows but keep their own filter memory.
    AgeCascade a (left.ageLowPass, left.ageHighPass, left.agePeakLow, left.agePeakHigh);
    AgeCascade b (right.ageLowPass, right.ageHighPass, right.agePeakLow, right.agePeakHigh);
    int i = 0;
    for (; i < moving; ++i, c += trackStride)
    {
        a.load (c);
        b.load (c);
        xl[i] = a.processSample (xl[i]);
        xr[i] = b.processSample (xr[i]);
    }
    for (; i < n; ++i)
    {
        xl[i] = a.processSample (xl[i]);
        xr[i] = b.processSample (xr[i]);
    }

    a.store (left.ageLowPass, left.ageHighPass, left.agePeakLow, left.agePeakHigh);
    b.store (right.ageLowPass, right.ageHighPass, right.agePeakLow, right.agePeakHigh);
}

void VinylUnit::process (const float* in, float* out, int n, const VinylUnit* leader)
{
    // Reset first, so a follower sees no stale track when this unit is off or its age filters
    // stand still.
    trackLength = -1;

    runMono (in, out, n, [this, leader] (float* x, int count)
    {
        // Fixed order: surface noise, record age, flutter gain, flutter delay. The paired path
        // keeps the same order.
        addSurface (x, count);
        applyRecordAge (x, count, leader);
        flutterGain.process (x, count);
        flutterDelay.process (x, count);
    });
}

void VinylUnit::processPair (VinylUnit& left, VinylUnit& right, float* xl, float* xr, int n)
{
    const bool paired = runPaired (left, right, xl, xr, n, [&left, &right] (float* l, float* r, int len)
    {
        // Reset inside the effect; the left unit gets a fresh track again if trackRecordAge runs
        // for it this block.
        left.trackLength = -1;
        right.trackLength = -1;
        addSurfacePair (left, right, l, r, len);
        applyRecordAgePair (left, right, l, r, len);
        FlutterGain::processPair (left.flutterGain, right.flutterGain, l, r, len);
        FlutterDelay::processPair (left.flutterDelay, right.flutterDelay, l, r, len);
    });

    if (! paired)
    {
        // Reached when either unit is off or their capacities differ. Right takes left as leader
        // to reuse its age coefficients.
        left.process (xl, xl, n);
        right.process (xr, xr, n, &left);
    }
}

void VinylUnit::addSurface (float* x, int count)
{
    // Every source and filter runs in one pass over the block, from local copies so that
    // their states stay in registers and their recursions overlap. Each keeps its own
    // generator and state, so the result equals running them one after another.
    CrackleGenerator k1 = crackle1, k2 = crackle2, k3 = crackle3;
    FixedOnePole f1 = crackle1Filter, f2 = crackle2Filter;
    OnePoleHighPass f3 = crackle3Filter;
    RumbleSource rs = rumble;
    NoiseSource ns = noise;
    const bool follow = envelopeFollow;
    const float attack = envelopeAttack, release = envelopeRelease;
    const float hissLevel = noiseLevel, dustGain = dustLevel;
    // The envelope is carried across blocks through this local.
    float env = envelope;

    for (int i = 0; i < count; ++i)
    {
        const float c1 = f1.processSample (k1.next());
        const float c2 = f2.processSample (k2.next());
        const float c3 = f3.processSample (k3.next());
        const float r = rs.next();
        float d = dustSample (c1, c2, c3, r);
        // Hiss is drawn every sample, even with noiseLevel 0, so the generator sequence does not
        // depend on the level.
        float hiss = ns.next() * noiseScale;

        if (follow)
        {
            const float level = std::abs (x[i]);
            const float k = level > env ? attack : release;
            // A one-pole follower: attack while the input is above the envelope, release
            // otherwise. For example attack 0.99362 from env 0 and level 0.5 gives 0.5 − 0.99362 ×
            // 0.5 ≈ 0.0032.
            env = (env - level) * k + level;
            // 4·env scales the surface: at env 0.25 dust and hiss pass at their set levels, and
            // below that they fall with the signal.
            d *= 4.0f * env;
            hiss *= 4.0f * env;
        }

        // Addition order hiss, input, dust; the lane loop keeps it.
        x[i] = hiss * hissLevel + x[i] + d * dustGain;
    }

    // Every local copy is written back, including the generators' advanced states.
    crackle1 = k1; crackle2 = k2; crackle3 = k3;
    crackle1Filter = f1; crackle2Filter = f2; crackle3Filter = f3;
    rumble = rs;
    noise = ns;
    envelope = env;
}

#if GRAINFOLD_VINYL_SSE2
namespace
{
    // The left channel in lane 0, the right in lane 1 (lanes 2 and 3 repeat them). Every lane
    // does the scalar code's arithmetic in the same order, so the results are the same bits.
    __m128 lanes (float l, float r) noexcept      { return _mm_setr_ps (l, r, l, r); }

    /** Two generators (left, right) stepped as UniformRandom::nextFloat(), the integers drawn in
        general registers (the 64-bit multiply has no SSE2 form), the float mapping in the lanes. */
    struct RandomPair
    {
        // Works on copies of the generators; the destructor writes them back when the block's
        // scope ends.
        RandomPair (UniformRandom& left, UniformRandom& right) noexcept : l (left), r (right), sl (left), sr (right) {}

        ~RandomPair()
        {
            l = sl;
            r = sr;
        }

        __m128 nextFloat() noexcept
        {
            // Lanes 0 and 1 hold left and right; lanes 2 and 3 are zero. The float mapping uses
            // nextFloat's multiply then subtract.
            const __m128i v = _mm_unpacklo_epi32 (_mm_cvtsi32_si128 (sl.nextInt()), _mm_cvtsi32_si128 (sr.nextInt()));
            return _mm_sub_ps (_mm_mul_ps (_mm_cvtepi32_ps (v), _mm_set1_ps (6.103702e-5f)), _mm_set1_ps (1.0f));
        }

        UniformRandom& l;
        UniformRandom& r;
        UniformRandom sl, sr;
    };

    struct OnePolePair
    {
        OnePolePair (FixedOnePole& left, FixedOnePole& right) noexcept
            : l (left), r (right), b (lanes (left.b, right.b)), c (lanes (left.c, right.c)), z (lanes (left.z, right.z)) {}

        // Only the filter memory changes, so only z is written back.
        ~OnePolePair()
        {
            l.z = _mm_cvtss_f32 (z);
            r.z = _mm_cvtss_f32 (_mm_shuffle_ps (z, z, 1));
        }

        __m128 processSample (__m128 x) noexcept
        {
            // z = b·x + c·z per lane, in the same form as the quad version.
            z = _mm_add_ps (_mm_mul_ps (b, x), _mm_mul_ps (c, z));
            return z;
        }

        FixedOnePole& l;
        FixedOnePole& r;
        __m128 b, c, z;
    };

    struct BiquadPair
    {
        BiquadPair (BiquadFilter& left, BiquadFilter& right) noexcept
            : l (left), r (right), sl (left), sr (right),
              b0 (lanes (sl.b0, sr.b0)), b1 (lanes (sl.b1, sr.b1)), b2 (lanes (sl.b2, sr.b2)),
              a1 (lanes (sl.a1, sr.a1)), a2 (lanes (sl.a2, sr.a2)), z1 (lanes (sl.z1, sr.z1)), z2 (lanes (sl.z2, sr.z2)) {}

        // Lane memory goes into the stages first; store() then writes coefficients and memory to
        // the filters.
        ~BiquadPair()
        {
            sl.z1 = _mm_cvtss_f32 (z1);
            sr.z1 = _mm_cvtss_f32 (_mm_shuffle_ps (z1, z1, 1));
            sl.z2 = _mm_cvtss_f32 (z2);
            sr.z2 = _mm_cvtss_f32 (_mm_shuffle_ps (z2, z2, 1));
            sl.store (l);
            sr.store (r);
        }

        __m128 processSample (__m128 x) noexcept
        {
            // y = b0·x + z1, z1 = b1·x + z2 − a1·y, z2 = b2·x − a2·y.
            const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), z1);
            z1 = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (b1, x), z2), _mm_mul_ps (a1, y));
            z2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
            return y;
        }

        BiquadFilter& l;
        BiquadFilter& r;
        BiquadFilter::Stage sl, sr;
        __m128 b0, b1, b2, a1, a2, z1, z2;
    };

    /** Two PreciseStages (the left and right rumble bands) in the two lanes of double registers,
        the same arithmetic as each on its own; the results in the low two float lanes. */
    struct PreciseBandPair
    {
        PreciseBandPair (BiquadFilter::PreciseStage& left, BiquadFilter::PreciseStage& right) noexcept
            : l (left), r (right),
              b0 (_mm_setr_pd (left.b0, right.b0)), b1 (_mm_setr_pd (left.b1, right.b1)), b2 (_mm_setr_pd (left.b2, right.b2)),
              a1 (_mm_setr_pd (left.a1, right.a1)), a2 (_mm_setr_pd (left.a2, right.a2)),
              z1 (_mm_setr_pd (left.z1, right.z1)), z2 (_mm_setr_pd (left.z2, right.z2)) {}

        ~PreciseBandPair()
        {
            l.z1 = _mm_cvtsd_f64 (z1);
            r.z1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (z1, z1));
            l.z2 = _mm_cvtsd_f64 (z2);
            r.z2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (z2, z2));
        }

        __m128 processSample (__m128 x) noexcept
        {
            // Widened to double as a PreciseStage works. The narrowed result leaves zeros in float
            // lanes 2 and 3.
            const __m128d xd = _mm_cvtps_pd (x);
            const __m128d y = _mm_add_pd (_mm_mul_pd (b0, xd), z1);
            z1 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (b1, xd), z2), _mm_mul_pd (a1, y));
            z2 = _mm_sub_pd (_mm_mul_pd (b2, xd), _mm_mul_pd (a2, y));
            return _mm_cvtpd_ps (y);
        }

        BiquadFilter::PreciseStage& l;
        BiquadFilter::PreciseStage& r;
        __m128d b0, b1, b2, a1, a2, z1, z2;
    };

    /** std::clamp's comparisons in the same order, NaN included. */
    __m128 clampLanes (__m128 v, __m128 lo, __m128 hi) noexcept
    {
        // max(lo, v) returns v when v is NaN, and min(hi, NaN) returns NaN, so NaN passes through
        // as with std::clamp. For example 0.5 in ±0.2 gives max 0.5, then 0.2.
        return _mm_min_ps (hi, _mm_max_ps (lo, v));
    }

    __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        // Bitwise: all-ones mask lanes take a, zero lanes take b.
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    /** Four generators (two left-and-right pairs of units) stepped as UniformRandom::nextFloat(),
        the integers in general registers, the float mapping in the four lanes. */
    struct RandomQuad
    {
        RandomQuad (UniformRandom& a, UniformRandom& b, UniformRandom& c, UniformRandom& d) noexcept
            : ra (a), rb (b), rc (c), rd (d), sa (a), sb (b), sc (c), sd (d) {}

        ~RandomQuad()
        {
            ra = sa;
            rb = sb;
            rc = sc;
            rd = sd;
        }

        __m128 nextFloat() noexcept
        {
            // One integer per generator, drawn in the order a, b, c, d; each generator's sequence
            // is independent, so the order does not change results.
            const __m128i v = _mm_setr_epi32 (sa.nextInt(), sb.nextInt(), sc.nextInt(), sd.nextInt());
            return _mm_sub_ps (_mm_mul_ps (_mm_cvtepi32_ps (v), _mm_set1_ps (6.103702e-5f)), _mm_set1_ps (1.0f));
        }

        UniformRandom& ra;
        UniformRandom& rb;
        UniformRandom& rc;
        UniformRandom& rd;
        UniformRandom sa, sb, sc, sd;
    };

    struct OnePoleQuad
    {
        OnePoleQuad (FixedOnePole& a, FixedOnePole& b, FixedOnePole& c, FixedOnePole& d) noexcept
            : fa (a), fb (b), fc (c), fd (d),
              gain (_mm_setr_ps (a.b, b.b, c.b, d.b)), pole (_mm_setr_ps (a.c, b.c, c.c, d.c)),
              z (_mm_setr_ps (a.z, b.z, c.z, d.z)) {}

        ~OnePoleQuad()
        {
            // Lanes 0 to 3 go back to a to d in construction order.
            alignas (16) float v[4];
            _mm_store_ps (v, z);
            fa.z = v[0];
            fb.z = v[1];
            fc.z = v[2];
            fd.z = v[3];
        }

        __m128 processSample (__m128 x) noexcept
        {
            z = _mm_add_ps (_mm_mul_ps (gain, x), _mm_mul_ps (pole, z));
            return z;
        }

        FixedOnePole& fa;
        FixedOnePole& fb;
        FixedOnePole& fc;
        FixedOnePole& fd;
        __m128 gain, pole, z;
    };

    /** A crackle generator's output from its threshold and its source: the threshold crossed,
        the overshoot scaled, times the source. */
    __m128 crackleOutput (__m128 threshold, __m128 source, __m128 rateGain, __m128 levelGain) noexcept
    {
        // For example threshold 0.3 and rateGain 2 give p = 1.2, which passes. Threshold 0.2 gives
        // 0.8, which is masked to 0. A NaN p fails the compare and also gives 0.
        const __m128 p = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (2.0f), threshold), rateGain);
        const __m128 over = _mm_and_ps (_mm_cmpge_ps (p, _mm_set1_ps (1.0f)), p);
        return _mm_mul_ps (_mm_mul_ps (over, levelGain), source);
    }
}
#endif

void VinylUnit::addSurfacePair (VinylUnit& left, VinylUnit& right, float* xl, float* xr, int count)
{
   #if GRAINFOLD_VINYL_SSE2
    // One lane loop serves both sides, so both must agree on following the envelope and on the
    // precise rumble band. Otherwise each unit runs addSurface alone.
    if (left.envelopeFollow == right.envelopeFollow && left.rumble.precise == right.rumble.precise)
    {
        CrackleGenerator& k1l = left.crackle1;
        CrackleGenerator& k1r = right.crackle1;
        CrackleGenerator& k2l = left.crackle2;
        CrackleGenerator& k2r = right.crackle2;
        CrackleGenerator& k3l = left.crackle3;
        CrackleGenerator& k3r = right.crackle3;

        // Lanes: crackle 1 left and right, crackle 2 left and right; then crackle 3 left and
        // right beside the rumble's generators or the hiss source's. The destructors write
        // every state back at the end of the block.
        RandomQuad thresholdRandom12 (k1l.random, k1r.random, k2l.random, k2r.random);
        OnePoleQuad threshold12 (k1l.thresholdFilter, k1r.thresholdFilter, k2l.thresholdFilter, k2r.thresholdFilter);
        RandomQuad sourceRandom12 (k1l.source.random, k1r.source.random, k2l.source.random, k2r.source.random);
        OnePoleQuad source12 (k1l.source.filter, k1r.source.filter, k2l.source.filter, k2r.source.filter);
        const __m128 rateGain12 = _mm_setr_ps (k1l.rateGain, k1r.rateGain, k2l.rateGain, k2r.rateGain);
        const __m128 levelGain12 = _mm_setr_ps (k1l.levelGain, k1r.levelGain, k2l.levelGain, k2r.levelGain);
        OnePoleQuad f12 (left.crackle1Filter, right.crackle1Filter, left.crackle2Filter, right.crackle2Filter);

        RandomQuad thresholdRandom3AndRumble (k3l.random, k3r.random, left.rumble.random, right.rumble.random);
        OnePolePair threshold3 (k3l.thresholdFilter, k3r.thresholdFilter);
        RandomQuad sourceRandom3AndHiss (k3l.source.random, k3r.source.random, left.noise.source.random, right.noise.source.random);
        OnePoleQuad sourceFilter3AndHiss (k3l.source.filter, k3r.source.filter, left.noise.source.filter, right.noise.source.filter);
        const __m128 rateGain3 = lanes (k3l.rateGain, k3r.rateGain), levelGain3 = lanes (k3l.levelGain, k3r.levelGain);
        // Only the low-pass inside crackle3Filter is used here. c3 is formed below as input minus
        // that low-pass's output.
        OnePolePair f3 (left.crackle3Filter.lowPass, right.crackle3Filter.lowPass);

        BiquadPair rumbleBand (left.rumble.bandPass, right.rumble.bandPass);
        PreciseBandPair preciseRumbleBand (left.rumble.preciseBand, right.rumble.preciseBand);
        const bool preciseRumble = left.rumble.precise;
        OnePolePair rumbleLow (left.rumble.lowPass, right.rumble.lowPass);
        RandomPair noiseRandom (left.noise.random, right.noise.random);
        BiquadPair noiseBand (left.noise.bandPass, right.noise.bandPass);

        const __m128 noiseGain = lanes (left.noise.sampleRateGain, right.noise.sampleRateGain);
        const __m128 attack = lanes (left.envelopeAttack, right.envelopeAttack);
        const __m128 release = lanes (left.envelopeRelease, right.envelopeRelease);
        const __m128 hissLevel = lanes (left.noiseLevel, right.noiseLevel);
        const __m128 dustGain = lanes (left.dustLevel, right.dustLevel);
        // And-ing with this clears the sign bit, giving |x| per lane.
        const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const bool follow = left.envelopeFollow;
        __m128 env = lanes (left.envelope, right.envelope);

        for (int i = 0; i < count; ++i)
        {
            const __m128 k12 = crackleOutput (threshold12.processSample (thresholdRandom12.nextFloat()),
                                              source12.processSample (sourceRandom12.nextFloat()), rateGain12, levelGain12);
            const __m128 c12 = f12.processSample (k12);
            // Moves the crackle 2 lanes (2 and 3) down to 0 and 1 for the sum. Lanes 0 and 1 of
            // c12 hold crackle 1.
            const __m128 c2 = _mm_movehl_ps (c12, c12);

            // Lanes 0 and 1 are crackle 3's threshold draws; lanes 2 and 3 are the rumble's draws.
            const __m128 random3AndRumble = thresholdRandom3AndRumble.nextFloat();
            const __m128 source3AndHiss = sourceFilter3AndHiss.processSample (sourceRandom3AndHiss.nextFloat());
            // threshold3 filters all four lanes, but only lanes 0 and 1 are read as crackle 3.
            const __m128 k3Out = crackleOutput (threshold3.processSample (random3AndRumble), source3AndHiss, rateGain3, levelGain3);
            const __m128 c3 = _mm_sub_ps (k3Out, f3.processSample (k3Out));

            // Rumble draws are moved to lanes 0 and 1. The branch below is fixed for the whole
            // block.
            const __m128 rumbleIn = _mm_movehl_ps (random3AndRumble, random3AndRumble);
            const __m128 w = preciseRumble ? preciseRumbleBand.processSample (rumbleIn) : rumbleBand.processSample (rumbleIn);
            // For example w = 0.01 gives 0.3, clamped to 0.2, then 0.02 into the low-pass.
            const __m128 limited = clampLanes (_mm_mul_ps (_mm_set1_ps (30.0f), w), _mm_set1_ps (-0.2f), _mm_set1_ps (0.2f));
            const __m128 r = rumbleLow.processSample (_mm_mul_ps (limited, _mm_set1_ps (0.1f)));

            const __m128 sum = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (c12, _mm_set1_ps (0.2f)), c2),
                                                       _mm_mul_ps (c3, _mm_set1_ps (0.02f))),
                                           _mm_mul_ps (r, _mm_set1_ps (0.03f)));
            __m128 d = clampLanes (_mm_mul_ps (sum, _mm_set1_ps (dustDrive)), _mm_set1_ps (-dustLimit), _mm_set1_ps (dustLimit));

            const __m128 u = noiseRandom.nextFloat();
            const __m128 b = noiseBand.processSample (_mm_movehl_ps (source3AndHiss, source3AndHiss));
            // The band-passed hiss source from lanes 2 and 3, mixed with a fresh draw: ((b −
            // u)·0.95 + u)·gain. For example b = 0.4, u = −0.2 gives 0.37 before the gain.
            const __m128 n = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (b, u), _mm_set1_ps (0.95f)), u), noiseGain);
            __m128 hiss = _mm_mul_ps (n, _mm_set1_ps (noiseScale));

            // Left input in lane 0, right in lane 1.
            const __m128 x = _mm_unpacklo_ps (_mm_load_ss (xl + i), _mm_load_ss (xr + i));

            if (follow)
            {
                const __m128 level = _mm_and_ps (x, signMask);
                const __m128 k = select (_mm_cmpgt_ps (level, env), attack, release);
                env = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (env, level), k), level);
                const __m128 scale = _mm_mul_ps (_mm_set1_ps (4.0f), env);
                d = _mm_mul_ps (d, scale);
                hiss = _mm_mul_ps (hiss, scale);
            }

            // Only lanes 0 and 1 are stored back.
            const __m128 y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (hiss, hissLevel), x), _mm_mul_ps (d, dustGain));
            _mm_store_ss (xl + i, y);
            _mm_store_ss (xr + i, _mm_shuffle_ps (y, y, 1));
        }

        // The other states are written back by the lane objects' destructors as this scope ends.
        left.envelope = _mm_cvtss_f32 (env);
        right.envelope = _mm_cvtss_f32 (_mm_shuffle_ps (env, env, 1));
        return;
    }
   #endif

    // Reached without SSE2 or when the two units differ in envelope following or rumble band.
    left.addSurface (xl, count);
    right.addSurface (xr, count);
}

void VinylUnit::clearSignalState() noexcept
{
    // The crackle, rumble and hiss sources never see the signal: they run on.
    envelope = 0.0f;
    // Only memory is cleared; the age ramps and their targets carry on.
    for (BiquadFilter* f : { &ageHighPass, &ageLowPass, &agePeakLow, &agePeakHigh })
        f->clearState();
    for (auto& s : preciseAgeStages)
        s.clearState();
    // The flutter gain is left as it is; only the delay's contents are cleared.
    flutterDelay.clear();
}
