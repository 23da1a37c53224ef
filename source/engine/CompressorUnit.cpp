/*
 * Compresses stereo or mono blocks in place. Each block's side chain (the channel mean in stereo,
 * the signal itself in mono) goes through detect(), which writes a per-sample gain reduction in dB
 * to a buffer. applyGain() then steps the amount and envelope ramps, records each sample's gain
 * offset and mix, and scales the output. detect() must run before applyGain(), because applyGain()
 * reads that reduction and a change of attack takes effect only in the next block's detect(). When
 * SSE2 is available and exactMaths is off, the work runs in vector lanes; otherwise it runs sample
 * by sample.
 */
#include "CompressorUnit.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define GRAINFOLD_COMPRESSOR_SSE2 1
#else
 #define GRAINFOLD_COMPRESSOR_SSE2 0
#endif

#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr double rampSeconds = 0.01;
    // Time constant of the power follower: at 48 kHz it spans 240 samples, so powerCoefficient =
    // exp(-1/240), about 0.99584.
    constexpr double powerSeconds = 0.005;
    // Side-chain weighting: the detector hears 12 dB less below 50 Hz and 8 dB more above 10 kHz.
    constexpr double lowShelfHz = 50.0, highShelfHz = 10000.0;
    constexpr float shelfQ = 0.7071f, lowShelfDb = -12.0f, highShelfDb = 8.0f;

    // (attack, release) in ms of the four parallel followers.
    constexpr double followerTimes[4][2] = { { 0, 20 }, { 20, 50 }, { 50, 100 }, { 100, 200 } };
    // Equals the attack that updateAttack() gives for envelope 0 (99 * 0 + 1 ms).
    constexpr double initialAttackMs = 1.0;

    constexpr float dbPerNeper = 4.3429448190325f; // 10 / ln 10: 10 log10 via ln
    constexpr float nepersPerDb = 0.11512925464970229f; // ln 10 / 20: 10^(d/20) via exp

   #if GRAINFOLD_COMPRESSOR_SSE2
    /** fastmath::exp of the four floats in x, each within its plain range (-104 .. 88.73). */
    __m128 expQuad (__m128 x) noexcept
    {
        // Widens the low and high float pairs to double, takes the exponential of each pair,
        // narrows them back and joins them so lanes keep their order.
        return _mm_movelh_ps (_mm_cvtpd_ps (fastmath::pairs::expCore (_mm_cvtps_pd (x))),
                              _mm_cvtpd_ps (fastmath::pairs::expCore (_mm_cvtps_pd (_mm_movehl_ps (x, x)))));
    }

    // Accepts only finite, normal, positive floats; zero, denormals, negatives, infinities and NaN
    // go through levelOf instead.
    bool isNormalPositive (float x) noexcept
    {
        return x >= std::numeric_limits<float>::min() && x <= std::numeric_limits<float>::max();
    }
   #endif
}

float CompressorUnit::coefficient (double milliseconds, double rate, bool exact)
{
    // For example, 20 ms at 48 kHz is 960 samples, giving exp(-1/960), about 0.99896. A zero,
    // negative or NaN time fails the test below and gives 0, so the follower jumps straight to its
    // input.
    const double samples = milliseconds * 0.001 * rate;
    if (! (samples > 0.0))
        return 0.0f;
    return (float) (exact ? std::exp (-1.0 / samples) : fastmath::fine::exp (-1.0 / samples));
}

CompressorUnit::CompressorUnit (int rate, int maxBlockSize)
    : UnitFrame (rate, maxBlockSize, 2),
      sampleRate (rate),
      lowShelf (BiquadFilter::lowShelf, (float) (lowShelfHz / rate), shelfQ, lowShelfDb),
      highShelf (BiquadFilter::highShelf, (float) (highShelfHz / rate), shelfQ, highShelfDb),
      powerCoefficient ((float) std::exp (-1.0 / (powerSeconds * rate))),
      sideChain ((size_t) getCapacity(), 0.0f),
      reduction ((size_t) getCapacity(), 0.0f),
      gainOffsets ((size_t) getCapacity(), 0.0f),
      mixAmounts ((size_t) getCapacity(), 0.0f)
{
    // Follower 0 has a zero attack, so it follows rises at once; the others lag by their table
    // times.
    for (size_t k = 0; k < followers.size(); ++k)
    {
        followers[k].attackCoefficient = coefficient (followerTimes[k][0], rate);
        followers[k].releaseCoefficient = coefficient (followerTimes[k][1], rate);
    }

    finalFollower.attackCoefficient = coefficient (initialAttackMs, rate);
    // A zero release lets the final follower drop straight to the loudest follower's value. Only
    // rises are smoothed, by the envelope-set attack.
    finalFollower.releaseCoefficient = 0.0f;

    amountRamp.reset (rate, rampSeconds);
    envelopeRamp.reset (rate, rampSeconds);
}

void CompressorUnit::setAmount (float amount)
{
    // NaN keeps the previous target; values outside 0..1 are clamped.
    if (! std::isnan (amount))
        amountRamp.setTarget (std::clamp (amount, 0.0f, 1.0f));
}

void CompressorUnit::setEnvelope (float envelope)
{
    if (! std::isnan (envelope))
        envelopeRamp.setTarget (std::clamp (envelope, 0.0f, 1.0f));
}

void CompressorUnit::amountStep (float a)
{
    // At a = 1: threshold -34 dB, mix 0.92, knee 0.5 dB, kneeCoefficient -0.5. At a = 0 the mix is
    // 0, so the signal passes dry.
    threshold = -34.0f * a;
    parallelMix = a != 0.0f ? 0.62f * a + 0.3f : 0.0f;
    knee = 6.0f - 5.5f * a;
    // For a in 0..1 the knee stays at 0.5 or above; the test keeps the division off a zero knee.
    kneeCoefficient = knee != 0.0f ? -0.25f / knee : 0.0f;
    // kneeCurve(-threshold) is the reduction at a 0 dB level, and half of it is given back as
    // make-up. At a = 1 that adds 17 dB.
    gainOffset = makeup + 0.5f * kneeCurve (-threshold);
}

void CompressorUnit::envelopeStep (float e)
{
    const float s = e * e;
    makeup = -6.0f * s;
    // Recomputed here as well, so gainOffset stays consistent whichever ramp moves last.
    gainOffset = makeup + 0.5f * kneeCurve (-threshold);
}

void CompressorUnit::updateAttack (float e)
{
    const float s = e * e;
    // The attack runs from 1 ms at e = 0 to 100 ms at e = 1; at e = 0.5 it is 25.75 ms.
    finalFollower.attackCoefficient = coefficient (99.0 * s + 1.0, sampleRate, exactMaths);
}

void CompressorUnit::detect (const float* input, float* reductionDb, int n)
{
    // reductionDb first holds the shelved side chain; the loops below overwrite it in place with
    // the reduction.
    BiquadFilter::processCascade (lowShelf, highShelf, input, reductionDb, n);

    // Level, knee, the four followers, their maximum and the attack follower, per sample; each
    // stage keeps its own state, so this equals running them one after another over the block.
   #if GRAINFOLD_COMPRESSOR_SSE2
    // The four followers in the four lanes of one register; their maximum taken in std::max's
    // order, NaN and signed zeros included.
    __m128 state = _mm_setr_ps (followers[0].state, followers[1].state, followers[2].state, followers[3].state);
    const __m128 attack = _mm_setr_ps (followers[0].attackCoefficient, followers[1].attackCoefficient,
                                       followers[2].attackCoefficient, followers[3].attackCoefficient);
    const __m128 release = _mm_setr_ps (followers[0].releaseCoefficient, followers[1].releaseCoefficient,
                                        followers[2].releaseCoefficient, followers[3].releaseCoefficient);
   #endif

    const auto levelOf = [this] (float p)
    {
        // 10 log10 of the power: p = 1 gives 0 dB and p = 0.01 gives -20 dB. Zero, negative or NaN
        // power reads as silence.
        return p > 0.0f ? (exactMaths ? std::log (p) : fastmath::log (p)) * dbPerNeper : silenceDb;
    };

    const auto follow = [&] (float level)
    {
        const float k = kneeCurve (level - threshold);

       #if GRAINFOLD_COMPRESSOR_SSE2
        const __m128 kv = _mm_set1_ps (k);
        // Per lane, the attack coefficient where the input is above the state, otherwise the
        // release. A NaN input compares false, as in LevelFollower::next, so it takes the release.
        const __m128 up = _mm_cmpgt_ps (kv, state);
        const __m128 c = _mm_or_ps (_mm_and_ps (up, attack), _mm_andnot_ps (up, release));
        state = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (state, kv), c), kv);
        // Lane 0 gathers the maximum of all four lanes.
        __m128 m = _mm_max_ps (_mm_shuffle_ps (state, state, 1), state);
        m = _mm_max_ps (_mm_shuffle_ps (state, state, 2), m);
        m = _mm_max_ps (_mm_shuffle_ps (state, state, 3), m);
        return finalFollower.next (_mm_cvtss_f32 (m));
       #else
        float m = followers[0].next (k);
        m = std::max (m, followers[1].next (k));
        m = std::max (m, followers[2].next (k));
        m = std::max (m, followers[3].next (k));
        return finalFollower.next (m);
       #endif
    };

    int i = 0;

   #if GRAINFOLD_COMPRESSOR_SSE2
    // Two samples a step with the close log: the two logs in the lanes of one register (the
    // power and the followers still run sample by sample).
    if (! exactMaths)
    {
        for (; i + 2 <= n; i += 2)
        {
            const float x0 = reductionDb[i], x1 = reductionDb[i + 1];
            // Clamping the square keeps a huge sample from driving power to infinity.
            const float xx0 = std::min (x0 * x0, maxDetectorPower), xx1 = std::min (x1 * x1, maxDetectorPower);
            // Both samples advance the power in order before either log is taken, so the recursion
            // matches the scalar loop.
            const float p0 = power = (power - xx0) * powerCoefficient + xx0;
            const float p1 = power = (power - xx1) * powerCoefficient + xx1;

            float level0, level1;
            if (isNormalPositive (p0) && isNormalPositive (p1))
            {
                // The unused lanes hold 1, whose log is 0.
                const __m128 logs = fastmath::pairs::log (_mm_setr_ps (p0, p1, 1.0f, 1.0f));
                level0 = _mm_cvtss_f32 (logs) * dbPerNeper;
                level1 = _mm_cvtss_f32 (_mm_shuffle_ps (logs, logs, 1)) * dbPerNeper;
            }
            else
            {
                level0 = levelOf (p0);
                level1 = levelOf (p1);
            }

            // follow() runs in sample order, since the followers carry state from one sample to
            // the next.
            reductionDb[i] = follow (level0);
            reductionDb[i + 1] = follow (level1);
        }
    }
   #endif

    // Handles every sample in exact mode or without SSE2, and otherwise the odd last sample.
    for (; i < n; ++i)
    {
        const float x = reductionDb[i];
        const float xx = std::min (x * x, maxDetectorPower);
        power = (power - xx) * powerCoefficient + xx;
        reductionDb[i] = follow (levelOf (power));
    }

   #if GRAINFOLD_COMPRESSOR_SSE2
    alignas (16) float s[4];
    // Writes the lane states back so the followers carry over to the next block.
    _mm_store_ps (s, state);
    for (int j = 0; j < 4; ++j)
        followers[(size_t) j].state = s[j];
   #endif
}

void CompressorUnit::applyGain (float* outL, float* outR, int n)
{
    const float* red = reduction.data();
    float* const offsets = gainOffsets.data();
    float* const mixes = mixAmounts.data();

    // The ramps first, keeping each sample's gain offset and mix; the final follower's attack
    // runs in the next block's detection, so only the envelope's last step counts for it.
    int moving = 0;
    bool envelopeMoved = false;
    float lastEnvelope = 0.0f;
    // For example, if the ramps finish after 30 of 64 samples, entries 0..29 hold the stepped
    // values and the fill below holds the final ones for 30..63.
    for (; moving < n && (amountRamp.isRamping() || envelopeRamp.isRamping()); ++moving)
    {
        if (amountRamp.isRamping())
            amountStep (amountRamp.next());
        if (envelopeRamp.isRamping())
        {
            lastEnvelope = envelopeRamp.next();
            envelopeStep (lastEnvelope);
            envelopeMoved = true;
        }
        offsets[moving] = gainOffset;
        mixes[moving] = parallelMix;
    }
    std::fill (offsets + moving, offsets + n, gainOffset);
    std::fill (mixes + moving, mixes + n, parallelMix);
    // One coefficient per block, for the envelope's last value; it takes effect in the next
    // block's detect().
    if (envelopeMoved)
        updateAttack (lastEnvelope);

    int i = 0;
   #if GRAINFOLD_COMPRESSOR_SSE2
    // The gain of each sample depends on its reduction and settings alone: four at a time, the
    // close exponential in double lanes.
    if (! exactMaths)
    {
        const __m128 silence = _mm_set1_ps (silenceDb), toNepers = _mm_set1_ps (nepersPerDb);
        const __m128 lowest = _mm_set1_ps (-104.0f), highest = _mm_set1_ps (88.73f);

        for (; i + 4 <= n; i += 4)
        {
            // The gain is 10^(d/20), from the offset minus the reduction, both in dB.
            const __m128 d = _mm_sub_ps (_mm_loadu_ps (offsets + i), _mm_loadu_ps (red + i));
            const __m128 y = _mm_mul_ps (d, toNepers);
            // The vector exponential is used only when all four lanes are above silence and in its
            // range. Otherwise each lane takes the scalar path, where silence gives a gain of 0.
            const __m128 plain = _mm_and_ps (_mm_cmpgt_ps (d, silence),
                                             _mm_and_ps (_mm_cmpge_ps (y, lowest), _mm_cmple_ps (y, highest)));
            __m128 g;
            if (_mm_movemask_ps (plain) == 15)
            {
                g = expQuad (y);
            }
            else
            {
                alignas (16) float v[4];
                _mm_store_ps (v, d);
                for (float& e : v)
                    e = e > silenceDb ? fastmath::exp (e * nepersPerDb) : 0.0f;
                g = _mm_load_ps (v);
            }

            const __m128 mix = _mm_loadu_ps (mixes + i);
            const __m128 l = _mm_loadu_ps (outL + i);
            // Mixes dry and compressed: l + (g*l - l) * mix. With g = 0.5, mix = 0.92 and l = 1,
            // the result is 0.54.
            _mm_storeu_ps (outL + i, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_mul_ps (g, l), l), mix), l));
            // outR is null for mono.
            if (outR != nullptr)
            {
                const __m128 r = _mm_loadu_ps (outR + i);
                _mm_storeu_ps (outR + i, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_mul_ps (g, r), r), mix), r));
            }
        }
    }
   #endif

    for (; i < n; ++i)
    {
        const float d = offsets[i] - red[i];
        // For example, d = -6 dB gives exp(-0.691), about 0.501.
        const float g = d > silenceDb ? (exactMaths ? std::exp (d * nepersPerDb) : fastmath::exp (d * nepersPerDb)) : 0.0f;

        outL[i] = (g * outL[i] - outL[i]) * mixes[i] + outL[i];
        if (outR != nullptr)
            outR[i] = (g * outR[i] - outR[i]) * mixes[i] + outR[i];
    }
}

bool CompressorUnit::detectorIsFinite() const noexcept
{
    // Each state times zero adds 0 while finite and NaN otherwise, and NaN fails the comparison
    // below.
    float sum = lowShelf.finiteSum (highShelf.finiteSum (power * 0.0f));
    for (const LevelFollower& f : followers)
        sum += f.state * 0.0f;
    return sum + finalFollower.state * 0.0f == 0.0f;
}

void CompressorUnit::clearSignalState() noexcept
{
    // Only the detector is reset; the ramps and derived settings are kept.
    lowShelf.clearState();
    highShelf.clearState();
    power = 0.0f;
    for (LevelFollower& f : followers)
        f.state = 0.0f;
    finalFollower.state = 0.0f;
}

void CompressorUnit::processStereo (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    runStereo (inL, inR, outL, outR, n, [this] (float* l, float* r, int len)
    {
        // Both channels share one mean side chain, so they get the same gain. The buffers hold
        // getCapacity() samples, so len must not exceed that.
        float* side = sideChain.data();
        for (int i = 0; i < len; ++i)
            side[i] = (l[i] + r[i]) * 0.5f;

        detect (side, reduction.data(), len);
        applyGain (l, r, len);

        // A detector gone non-finite leaves the output finite but stops the compression for
        // good: the frame's check of the output would not see it.
        if (! detectorIsFinite())
            clearSignalState();
    });
}

void CompressorUnit::processMono (const float* in, float* out, int n)
{
    runMono (in, out, n, [this] (float* x, int len)
    {
        // The reduction is computed from x before applyGain() overwrites x in place.
        detect (x, reduction.data(), len);
        applyGain (x, nullptr, len);
        if (! detectorIsFinite())
            clearSignalState();
    });
}
