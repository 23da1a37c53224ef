#include "FlutterDelay.h"

#include "FastMath.h"
#include "ForceInline.h"
#include "VoiceLoops.h"

#include <algorithm>
#include <cmath>

FlutterDelay::FlutterDelay()
{
    amountRamp.setTarget (1.0f);
    setDepth (0.5f);
    setRate (2.0f);
}

void FlutterDelay::prepare (double sampleRate)
{
    sineLfo.sampleRate = (float) sampleRate;
    sineLfo.frequency = 2.0f;
    maxModulation = (int) (sampleRate * 0.002);

    rateRamp.reset (sampleRate, 0.01);
    depthRamp.reset (sampleRate, 0.05);
    rateRamp.setTarget (rateValue);
    depthRamp.setTarget (depthValue);

    lfo.prepare (sampleRate);
    amountRamp.reset (sampleRate, 0.01);
}

void FlutterDelay::setRate (float hz)
{
    rateValue = hz;
    rateRamp.setTarget (hz);
}

void FlutterDelay::setDepth (float depth)
{
    depthValue = depth;
    depthRamp.setTarget (depth);
}

// One delay's running state in locals, so that its chains stay in registers through a block; the
// arithmetic is process()'s, step for step.
struct FlutterDelay::Voice
{
    explicit Voice (FlutterDelay& d) noexcept
        : owner (d), sine (d.sineLfo), rateRamp (d.rateRamp), depthRamp (d.depthRamp),
          amountRamp (d.amountRamp), rateValue (d.rateValue), depthValue (d.depthValue),
          writeIndex (d.writeIndex), modulation ((float) d.maxModulation), line (d.line.data())
    {
    }

    void store() const noexcept
    {
        owner.sineLfo = sine;
        owner.rateRamp = rateRamp;
        owner.depthRamp = depthRamp;
        owner.amountRamp = amountRamp;
        owner.rateValue = rateValue;
        owner.depthValue = depthValue;
        owner.writeIndex = writeIndex;
    }

    GRAINFOLD_ALWAYS_INLINE float step (float sample) noexcept
    {
        if (amountRamp.next() > 0.0f)
        {
            depthValue = amountRamp.getCurrent() * depthPerAmount;
            depthRamp.setTarget (depthValue);
            rateValue = owner.lfo.next() + rateOffsetHz;
            rateRamp.setTarget (rateValue);
        }

        if (rateRamp.isRamping())
            sine.setFrequency (rateRamp.next());

        const float s = sine.next();
        const float d = depthRamp.next();
        const double delay = std::clamp ((double) (d * s * modulation + baseDelay), 0.0, (double) (length - guard - 1));

        double pos = writeIndex - 1 - delay;
        if (pos < 0.0)
            pos += length;
        if (pos >= length)
            pos -= length;

        const int i = std::min ((int) pos, length - 1);
        const double f = pos - i;
        const double p = line[i], q0 = line[i + 1], q1 = line[i + 2], q2 = line[i + 3];
        const double c0 = q0;
        const double c1 = 0.5 * (q1 - p);
        const double c2 = p - 2.5 * q0 + 2.0 * q1 - 0.5 * q2;
        const double c3 = 0.5 * (q2 - p) + 1.5 * (q0 - q1);

        line[writeIndex] = sample;
        if (writeIndex < guard)
            line[writeIndex + length] = sample;
        writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;

        return (float) (((c3 * f + c2) * f + c1) * f + c0);
    }

    FlutterDelay& owner;
    SineLfo sine;
    LinearSmoother<float> rateRamp, depthRamp, amountRamp;
    float rateValue, depthValue;
    int writeIndex;
    const float modulation;
    float* const line;
};

void FlutterDelay::process (float* x, int n)
{
    runVoice<Voice> (*this, x, n);
}

void FlutterDelay::processPair (FlutterDelay& left, FlutterDelay& right, float* xl, float* xr, int n)
{
    if (n <= 0 || ! processPairInLanes (left, right, xl, xr, n))
        runVoicePair<Voice> (left, right, xl, xr, n);
}

#if GRAINFOLD_FASTMATH_SSE2
namespace
{
    // Lane-wise choice: a where the mask is set, b elsewhere (no arithmetic, so no rounding).
    inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    inline __m128d select (__m128d mask, __m128d a, __m128d b) noexcept
    {
        return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b));
    }

    inline __m128i select (__m128i mask, __m128i a, __m128i b) noexcept
    {
        return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b));
    }

    inline int lane1 (__m128i v) noexcept { return _mm_cvtsi128_si32 (_mm_shuffle_epi32 (v, 1)); }

    /** fastmath::sin on two doubles (each a float phase), step for step: the parity of k read
        from the low bit of the shifted value, which holds k exactly. */
    inline __m128d sinPair (__m128d d) noexcept
    {
        const __m128d shift = _mm_set1_pd (fastmath::detail::roundingShift);
        const __m128d shifted = _mm_add_pd (_mm_mul_pd (d, _mm_set1_pd (fastmath::detail::invPi)), shift);
        const __m128d k = _mm_sub_pd (shifted, shift);
        const __m128d r = _mm_sub_pd (_mm_sub_pd (d, _mm_mul_pd (k, _mm_set1_pd (fastmath::detail::pi))),
                                      _mm_mul_pd (k, _mm_set1_pd (fastmath::detail::piLo)));
        const __m128d r2 = _mm_mul_pd (r, r);
        __m128d p = _mm_set1_pd (-1.0 / 39916800);
        p = _mm_add_pd (_mm_set1_pd (1.0 / 362880), _mm_mul_pd (r2, p));
        p = _mm_add_pd (_mm_set1_pd (-1.0 / 5040), _mm_mul_pd (r2, p));
        p = _mm_add_pd (_mm_set1_pd (1.0 / 120), _mm_mul_pd (r2, p));
        p = _mm_add_pd (_mm_set1_pd (-1.0 / 6), _mm_mul_pd (r2, p));
        p = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (r2, p));
        p = _mm_mul_pd (r, p);
        const __m128i oddSign = _mm_slli_epi64 (_mm_castpd_si128 (shifted), 63);
        return _mm_xor_pd (p, _mm_castsi128_pd (oddSign));
    }
}

bool FlutterDelay::processPairInLanes (FlutterDelay& left, FlutterDelay& right, float* xl, float* xr, int n)
{
    FlutterDelay* const delays[2] = { &left, &right };

    // While the amount stands idle above zero, every sample retargets the depth to the same value:
    // once is enough. The depth ramps (the delay's and its oscillator's) must then stand idle too.
    for (auto* d : delays)
        if (d->amountRamp.isRamping() || ! (d->amountRamp.getTarget() > 0.0f) || d->rateRamp.getSteps() <= 0)
            return false;
    if (left.sineLfo.exact != right.sineLfo.exact)
        return false;

    for (auto* d : delays)
    {
        d->depthValue = d->amountRamp.getCurrent() * depthPerAmount;
        d->depthRamp.setTarget (d->depthValue);
        if (d->depthRamp.isRamping() || d->lfo.depthRamp.isRamping())
            return false;
    }

    for (auto* d : delays)
    {
        if (d->lfo.restartPending)
        {
            d->lfo.phase = 0.0f;
            d->lfo.restartPending = false;
        }
    }

    WavetableLfo& lfoL = left.lfo;
    WavetableLfo& lfoR = right.lfo;
    const auto rampL = left.rateRamp.getState(), rampR = right.rateRamp.getState();

    // Lanes 0 and 1 are left and right; 2 and 3 hold harmless values.
    const __m128 tableEnd = _mm_set1_ps ((float) WavetableLfo::tableSize);
    const __m128i lastEntry = _mm_set1_epi32 (WavetableLfo::tableSize);
    const __m128 lfoIncrement = _mm_setr_ps (lfoL.increment, lfoR.increment, 0.0f, 0.0f);
    const __m128d lfoC = _mm_setr_pd (lfoL.c, lfoR.c), lfoB = _mm_setr_pd (lfoL.b, lfoR.b);
    const __m128d lfoDepth = _mm_setr_pd ((double) lfoL.depthRamp.getTarget(), (double) lfoR.depthRamp.getTarget());
    __m128 lfoPhase = _mm_setr_ps (lfoL.phase, lfoR.phase, 0.0f, 0.0f);
    __m128d lfoState = _mm_setr_pd (lfoL.state, lfoR.state);

    const __m128 offset = _mm_set1_ps (rateOffsetHz);
    const __m128 steps = _mm_setr_ps ((float) left.rateRamp.getSteps(), (float) right.rateRamp.getSteps(), 1.0f, 1.0f);
    const __m128i stepsInt = _mm_setr_epi32 (left.rateRamp.getSteps(), right.rateRamp.getSteps(), 1, 1);
    __m128 rateCurrent = _mm_setr_ps (rampL.current, rampR.current, 0.0f, 0.0f);
    __m128 rateTarget = _mm_setr_ps (rampL.target, rampR.target, 0.0f, 0.0f);
    __m128 rateStep = _mm_setr_ps (rampL.step, rampR.step, 0.0f, 0.0f);
    __m128i countdown = _mm_setr_epi32 (rampL.countdown, rampR.countdown, 0, 0);

    const bool exactSine = left.sineLfo.exact;
    const __m128 twoPi = _mm_set1_ps (SineLfo::twoPi), minFrequency = _mm_set1_ps (0.0001f);
    const __m128 sineRate = _mm_setr_ps (left.sineLfo.sampleRate, right.sineLfo.sampleRate, 1.0f, 1.0f);
    __m128 frequency = _mm_setr_ps (left.sineLfo.frequency, right.sineLfo.frequency, 0.0f, 0.0f);
    __m128 phase = _mm_setr_ps (left.sineLfo.phase, right.sineLfo.phase, 0.0f, 0.0f);

    const __m128 depth = _mm_setr_ps (left.depthRamp.getTarget(), right.depthRamp.getTarget(), 0.0f, 0.0f);
    const __m128 modulation = _mm_setr_ps ((float) left.maxModulation, (float) right.maxModulation, 0.0f, 0.0f);
    const __m128 base = _mm_set1_ps (baseDelay);
    const __m128d maxDelay = _mm_set1_pd ((double) (length - guard - 1)), zero = _mm_setzero_pd();
    const __m128d lineLength = _mm_set1_pd ((double) length);
    const __m128i lastIndex = _mm_set1_epi32 (length - 1);
    const __m128d half = _mm_set1_pd (0.5), oneAndHalf = _mm_set1_pd (1.5);
    const __m128d two = _mm_set1_pd (2.0), twoAndHalf = _mm_set1_pd (2.5), one = _mm_set1_pd (1.0);
    const __m128 halfF = _mm_set1_ps (0.5f), oneF = _mm_set1_ps (1.0f);

    float* const lineL = left.line.data();
    float* const lineR = right.line.data();
    int writeL = left.writeIndex, writeR = right.writeIndex;
    __m128 rate = _mm_setr_ps (left.rateValue, right.rateValue, 0.0f, 0.0f);

    for (int i = 0; i < n; ++i)
    {
        // The random oscillators; a lane at the table's end refills its table first.
        if ((_mm_movemask_ps (_mm_cmpge_ps (lfoPhase, tableEnd)) & 3) != 0)
        {
            alignas (16) float p[4];
            _mm_store_ps (p, lfoPhase);
            WavetableLfo* const lfos[2] = { &lfoL, &lfoR };
            for (int k = 0; k < 2; ++k)
            {
                if (p[k] >= (float) WavetableLfo::tableSize)
                {
                    p[k] -= (float) WavetableLfo::tableSize;
                    lfos[k]->fillTable();
                }
            }
            lfoPhase = _mm_load_ps (p);
        }

        __m128i entry = _mm_cvttps_epi32 (lfoPhase);
        entry = select (_mm_cmpgt_epi32 (entry, lastEntry), lastEntry, entry);
        lfoPhase = _mm_add_ps (lfoPhase, lfoIncrement);
        const __m128d level = _mm_setr_pd ((double) lfoL.table[(size_t) _mm_cvtsi128_si32 (entry)],
                                           (double) lfoR.table[(size_t) lane1 (entry)]);
        lfoState = _mm_add_pd (_mm_mul_pd (lfoC, lfoState), _mm_mul_pd (lfoB, level));
        const __m128 lfoOut = _mm_cvtpd_ps (_mm_mul_pd (_mm_mul_pd (_mm_add_pd (lfoState, one), half), lfoDepth));

        // The rate ramp retargeted, then stepped; the sine follows it while it ramps.
        rate = _mm_add_ps (lfoOut, offset);
        const __m128 retarget = _mm_cmpneq_ps (rate, rateTarget);
        rateStep = select (retarget, _mm_div_ps (_mm_sub_ps (rate, rateCurrent), steps), rateStep);
        rateTarget = select (retarget, rate, rateTarget);
        countdown = select (_mm_castps_si128 (retarget), stepsInt, countdown);

        const __m128i ramping = _mm_cmpgt_epi32 (countdown, _mm_setzero_si128());
        countdown = _mm_add_epi32 (countdown, ramping); // the mask is -1 where it ramps
        const __m128 stillGoing = _mm_castsi128_ps (_mm_cmpgt_epi32 (countdown, _mm_setzero_si128()));
        const __m128 stepped = select (stillGoing, _mm_add_ps (rateCurrent, rateStep), rateTarget);
        rateCurrent = select (_mm_castsi128_ps (ramping), stepped, rateCurrent);
        const __m128 newFrequency = select (_mm_cmpgt_ps (stepped, _mm_setzero_ps()), stepped, minFrequency);
        frequency = select (_mm_castsi128_ps (ramping), newFrequency, frequency);

        __m128 sine;
        if (exactSine)
        {
            alignas (16) float p[4];
            _mm_store_ps (p, phase);
            sine = _mm_setr_ps (std::sin (p[0]), std::sin (p[1]), 0.0f, 0.0f);
        }
        else
        {
            sine = _mm_cvtpd_ps (sinPair (_mm_cvtps_pd (phase)));
        }

        phase = _mm_add_ps (phase, _mm_div_ps (_mm_mul_ps (frequency, twoPi), sineRate));
        for (__m128 over = _mm_cmpgt_ps (phase, twoPi); (_mm_movemask_ps (over) & 3) != 0; over = _mm_cmpgt_ps (phase, twoPi))
            phase = select (over, _mm_sub_ps (phase, twoPi), phase);

        const __m128 s = _mm_mul_ps (_mm_add_ps (sine, oneF), halfF);

        // The read position, clamped as std::clamp does (a NaN passes through).
        const __m128d delay = _mm_max_pd (zero, _mm_min_pd (maxDelay,
                                   _mm_cvtps_pd (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (depth, s), modulation), base))));
        __m128d pos = _mm_sub_pd (_mm_cvtepi32_pd (_mm_setr_epi32 (writeL - 1, writeR - 1, 0, 0)), delay);
        pos = select (_mm_cmplt_pd (pos, zero), _mm_add_pd (pos, lineLength), pos);
        pos = select (_mm_cmpge_pd (pos, lineLength), _mm_sub_pd (pos, lineLength), pos);

        __m128i index = _mm_cvttpd_epi32 (pos);
        index = select (_mm_cmpgt_epi32 (index, lastIndex), lastIndex, index);
        const __m128d f = _mm_sub_pd (pos, _mm_cvtepi32_pd (index));

        // Four neighbours of each lane, turned into one register per neighbour.
        const __m128 nl = _mm_loadu_ps (lineL + _mm_cvtsi128_si32 (index));
        const __m128 nr = _mm_loadu_ps (lineR + lane1 (index));
        const __m128 low = _mm_unpacklo_ps (nl, nr), high = _mm_unpackhi_ps (nl, nr);
        const __m128d p = _mm_cvtps_pd (low), q0 = _mm_cvtps_pd (_mm_movehl_ps (low, low));
        const __m128d q1 = _mm_cvtps_pd (high), q2 = _mm_cvtps_pd (_mm_movehl_ps (high, high));

        const __m128d c1 = _mm_mul_pd (half, _mm_sub_pd (q1, p));
        const __m128d c2 = _mm_sub_pd (_mm_add_pd (_mm_sub_pd (p, _mm_mul_pd (twoAndHalf, q0)), _mm_mul_pd (two, q1)),
                                       _mm_mul_pd (half, q2));
        const __m128d c3 = _mm_add_pd (_mm_mul_pd (half, _mm_sub_pd (q2, p)), _mm_mul_pd (oneAndHalf, _mm_sub_pd (q0, q1)));
        const __m128d y = _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (c3, f), c2), f), c1), f), q0);
        const __m128 out = _mm_cvtpd_ps (y);

        const float inL = xl[i], inR = xr[i];
        lineL[writeL] = inL;
        if (writeL < guard)
            lineL[writeL + length] = inL;
        writeL = writeL + 1 < length ? writeL + 1 : 0;
        lineR[writeR] = inR;
        if (writeR < guard)
            lineR[writeR + length] = inR;
        writeR = writeR + 1 < length ? writeR + 1 : 0;

        xl[i] = _mm_cvtss_f32 (out);
        xr[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
    }

    alignas (16) float v[4];
    alignas (16) std::int32_t c[4];
    _mm_store_si128 ((__m128i*) c, countdown);
    float current[2], target[2], step[2];
    _mm_store_ps (v, rateCurrent);
    std::copy (v, v + 2, current);
    _mm_store_ps (v, rateTarget);
    std::copy (v, v + 2, target);
    _mm_store_ps (v, rateStep);
    std::copy (v, v + 2, step);
    left.rateRamp.setState ({ current[0], target[0], step[0], c[0] });
    right.rateRamp.setState ({ current[1], target[1], step[1], c[1] });
    _mm_store_ps (v, rate);
    left.rateValue = v[0];
    right.rateValue = v[1];

    _mm_store_ps (v, frequency);
    left.sineLfo.frequency = v[0];
    right.sineLfo.frequency = v[1];
    _mm_store_ps (v, phase);
    left.sineLfo.phase = v[0];
    right.sineLfo.phase = v[1];

    _mm_store_ps (v, lfoPhase);
    lfoL.phase = v[0];
    lfoR.phase = v[1];
    alignas (16) double state[2];
    _mm_store_pd (state, lfoState);
    lfoL.state = state[0];
    lfoR.state = state[1];

    left.writeIndex = writeL;
    right.writeIndex = writeR;
    return true;
}
#else
bool FlutterDelay::processPairInLanes (FlutterDelay&, FlutterDelay&, float*, float*, int)
{
    return false;
}
#endif

void FlutterDelay::process (float& sample)
{
    process (&sample, 1);
}
