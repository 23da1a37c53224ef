/*
 * Runs the flutter delay sample by sample. A random oscillator plus 0.2 Hz sets, through a ramp,
 * the rate of a sine, and that sine moves the read point of a 400-sample line; a cubic read
 * between four neighbours gives the output. A Voice copies the running state into locals for a
 * block, and store() writes it back. processPair puts a left and a right delay in the two lanes of
 * SSE2 registers when both stand idle in amount and depth; otherwise it steps two Voices side by
 * side. The line keeps copies of its first samples past its end, so a read of four neighbours
 * never wraps.
 */
#include "FlutterDelay.h"

#include "ForceInline.h"
#include "TwoLanes.h"
#include "VoiceLoops.h"

#include <algorithm>
#include <cmath>

FlutterDelay::FlutterDelay()
{
    // With steps still at the default of 441, this starts a ramp; prepare's reset then lands the
    // amount on 1.
    amountRamp.setTarget (1.0f);
    setDepth (0.5f);
    setRate (2.0f);
}

void FlutterDelay::prepare (double sampleRate)
{
    sineLfo.sampleRate = (float) sampleRate;
    sineLfo.frequency = 2.0f;
    // 2 ms of line in samples: 88 at 44100 Hz, 96 at 48000 Hz.
    maxModulation = (int) (sampleRate * 0.002);

    rateRamp.reset (sampleRate, 0.01);
    depthRamp.reset (sampleRate, 0.05);
    // reset has jumped each ramp to the target it already held, so these calls start no ramp while
    // rateValue and depthValue match those targets, as setRate and setDepth keep them.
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
    // Copies the smoothers and values by value. line points into the owner's array, so writes to
    // it land there at once; modulation stays fixed for the block.
    explicit Voice (FlutterDelay& d) noexcept
        : owner (d), sine (d.sineLfo), rateRamp (d.rateRamp), depthRamp (d.depthRamp),
          amountRamp (d.amountRamp), rateValue (d.rateValue), depthValue (d.depthValue),
          writeIndex (d.writeIndex), modulation ((float) d.maxModulation), line (d.line.data())
    {
    }

    // Writes back what step changes, apart from line, whose writes already went to the owner, and
    // the owner's lfo, which step advances in place.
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
        // While the amount is above zero, depth and rate are retargeted every sample; setTarget
        // ignores an unchanged value, so an idle amount starts no new depth ramp.
        if (amountRamp.next() > 0.0f)
        {
            depthValue = amountRamp.getCurrent() * depthPerAmount;
            depthRamp.setTarget (depthValue);
            rateValue = owner.lfo.next() + rateOffsetHz;
            rateRamp.setTarget (rateValue);
        }

        // The sine's frequency changes only while the rate ramp moves; an idle ramp leaves it as
        // it was.
        if (rateRamp.isRamping())
            sine.setFrequency (rateRamp.next());

        const float s = sine.next();
        const float d = depthRamp.next();
        // Example: depth 0.05 (amount 1), s 1 and modulation 88 give 0.05 × 88 + 3 = 7.4 samples.
        const double delay = std::clamp ((double) (d * s * modulation + baseDelay), 0.0, (double) (length - guard - 1));

        // Example: writeIndex 0 and delay 7.4 give -8.4, wrapped to 391.6, so i is 391 and f is
        // about 0.6.
        double pos = writeIndex - 1 - delay;
        if (pos < 0.0)
            pos += length;
        if (pos >= length)
            pos -= length;

        const int i = std::min ((int) pos, length - 1);
        const double f = pos - i;
        // Neighbours i to i + 3 reach at most index 402, and entries 400 to 402 mirror 0 to 2. The
        // Catmull-Rom coefficients give q0 at f = 0 and q1 at f = 1.
        const double p = line[i], q0 = line[i + 1], q1 = line[i + 2], q2 = line[i + 3];
        const double c0 = q0;
        const double c1 = 0.5 * (q1 - p);
        const double c2 = p - 2.5 * q0 + 2.0 * q1 - 0.5 * q2;
        const double c3 = 0.5 * (q2 - p) + 1.5 * (q0 - q1);

        // The read above comes before this write, so the current input is never among the
        // neighbours read.
        line[writeIndex] = sample;
        // Indices 0 to 2 are also written at 400 to 402, keeping the copies past the end current.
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
    // Hands the block to runVoice with Voice, the per-sample step above.
    runVoice<Voice> (*this, x, n);
}

void FlutterDelay::processPair (FlutterDelay& left, FlutterDelay& right, float* xl, float* xr, int n)
{
    // An empty or negative block goes straight to runVoicePair, so the lane code always runs at
    // least one sample and its final rate belongs to the last sample.
    if (n <= 0 || ! processPairInLanes (left, right, xl, xr, n))
        runVoicePair<Voice> (left, right, xl, xr, n);
}

#if GRAINFOLD_FASTMATH_SSE2
bool FlutterDelay::processPairInLanes (FlutterDelay& left, FlutterDelay& right, float* xl, float* xr, int n)
{
    using twolanes::select;

    FlutterDelay* const delays[2] = { &left, &right };

    // While the amount stands idle above zero, every sample retargets the depth to the same value:
    // once is enough. The depth ramps (the delay's and its oscillator's) must then stand idle too.
    for (auto* d : delays)
        if (d->amountRamp.isRamping() || ! (d->amountRamp.getTarget() > 0.0f))
            return false;
    // Both lanes must take the same sine path, and the twolanes helpers must take both rate ramps
    // and both oscillators; otherwise nothing has changed yet and the caller falls back.
    if (left.sineLfo.exact != right.sineLfo.exact || ! twolanes::Ramps::fit (left.rateRamp, right.rateRamp)
        || ! twolanes::Lfos::fit (left.lfo, right.lfo))
        return false;

    for (auto* d : delays)
    {
        // This is the retarget that step() would make on its first sample with an idle amount, so
        // the fallback below sees nothing it would not have done itself.
        d->depthValue = d->amountRamp.getCurrent() * depthPerAmount;
        d->depthRamp.setTarget (d->depthValue);
        if (d->depthRamp.isRamping())
            return false;
    }

    twolanes::Lfos lfos (left.lfo, right.lfo);
    twolanes::Ramps rateRamps (left.rateRamp, right.rateRamp);
    // Recomputed every sample; its value after the loop goes to rateValue.
    __m128 rate = twolanes::pair (left.rateValue, right.rateValue);

    const bool exactSine = left.sineLfo.exact;
    const __m128 twoPi = _mm_set1_ps (SineLfo::twoPi), minFrequency = _mm_set1_ps (0.0001f);
    // Lanes 2 and 3 divide by 1, never by zero.
    const __m128 sineRate = _mm_setr_ps (left.sineLfo.sampleRate, right.sineLfo.sampleRate, 1.0f, 1.0f);
    __m128 frequency = twolanes::pair (left.sineLfo.frequency, right.sineLfo.frequency);
    __m128 phase = twolanes::pair (left.sineLfo.phase, right.sineLfo.phase);

    // An idle depth ramp's next() returns its target and changes no state, so the target stands in
    // for it and depthRamp needs no store.
    const __m128 depth = twolanes::pair (left.depthRamp.getTarget(), right.depthRamp.getTarget());
    const __m128 modulation = twolanes::pair ((float) left.maxModulation, (float) right.maxModulation);
    const __m128 base = _mm_set1_ps (baseDelay);
    const __m128d maxDelay = _mm_set1_pd ((double) (length - guard - 1)), zero = _mm_setzero_pd();
    const __m128d lineLength = _mm_set1_pd ((double) length);
    const __m128i lastIndex = _mm_set1_epi32 (length - 1);
    const __m128d half = _mm_set1_pd (0.5), oneAndHalf = _mm_set1_pd (1.5);
    const __m128d two = _mm_set1_pd (2.0), twoAndHalf = _mm_set1_pd (2.5);
    const __m128 halfF = _mm_set1_ps (0.5f), oneF = _mm_set1_ps (1.0f);

    float* const lineL = left.line.data();
    float* const lineR = right.line.data();
    int writeL = left.writeIndex, writeR = right.writeIndex;

    for (int i = 0; i < n; ++i)
    {
        // The rate ramp retargeted, then stepped; the sine follows it while it ramps.
        rate = _mm_add_ps (lfos.next(), _mm_set1_ps (rateOffsetHz));
        __m128 moving;
        const __m128 r = rateRamps.retarget (rate, moving);
        // Lanes whose rate ramp is moving take its value, floored to 0.0001 Hz where it is not
        // above zero (a NaN compares false and also takes the floor); idle lanes keep their
        // frequency, as in step().
        frequency = select (moving, select (_mm_cmpgt_ps (r, _mm_setzero_ps()), r, minFrequency), frequency);

        __m128 sine;
        // The exact path calls std::sin per lane on the float phase; the other runs both lanes
        // through the double-precision approximation.
        if (exactSine)
        {
            alignas (16) float p[4];
            _mm_store_ps (p, phase);
            sine = twolanes::pair (std::sin (p[0]), std::sin (p[1]));
        }
        else
        {
            sine = _mm_cvtpd_ps (fastmath::pairs::sin (_mm_cvtps_pd (phase)));
        }

        // Example: 2 Hz at 44100 Hz adds 2 × 2π / 44100 ≈ 0.000285 rad per sample.
        phase = _mm_add_ps (phase, _mm_div_ps (_mm_mul_ps (frequency, twoPi), sineRate));
        // Subtracts 2π until both used lanes (mask bits 0 and 1) are at most 2π; a step larger
        // than 2π can take more than one pass.
        for (__m128 over = _mm_cmpgt_ps (phase, twoPi); (_mm_movemask_ps (over) & 3) != 0; over = _mm_cmpgt_ps (phase, twoPi))
            phase = select (over, _mm_sub_ps (phase, twoPi), phase);

        // Maps the sine from -1..1 to 0..1.
        const __m128 s = _mm_mul_ps (_mm_add_ps (sine, oneF), halfF);

        // The read position, clamped as std::clamp does (a NaN passes through).
        const __m128d delay = _mm_max_pd (zero, _mm_min_pd (maxDelay,
                                   _mm_cvtps_pd (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (depth, s), modulation), base))));
        __m128d pos = _mm_sub_pd (_mm_cvtepi32_pd (_mm_setr_epi32 (writeL - 1, writeR - 1, 0, 0)), delay);
        pos = select (_mm_cmplt_pd (pos, zero), _mm_add_pd (pos, lineLength), pos);
        pos = select (_mm_cmpge_pd (pos, lineLength), _mm_sub_pd (pos, lineLength), pos);

        __m128i index = _mm_cvttpd_epi32 (pos);
        // The clamp to 399 matches std::min in step().
        index = select (_mm_cmpgt_epi32 (index, lastIndex), lastIndex, index);
        const __m128d f = _mm_sub_pd (pos, _mm_cvtepi32_pd (index));

        // Four neighbours of each lane, turned into one register per neighbour.
        const __m128 nl = _mm_loadu_ps (lineL + twolanes::lane0 (index));
        const __m128 nr = _mm_loadu_ps (lineR + twolanes::lane1 (index));
        // With nl = l0..l3 and nr = r0..r3, low holds l0 r0 l1 r1 and high holds l2 r2 l3 r3, so p
        // takes l0 r0, q0 l1 r1, q1 l2 r2 and q2 l3 r3.
        const __m128 low = _mm_unpacklo_ps (nl, nr), high = _mm_unpackhi_ps (nl, nr);
        const __m128d p = _mm_cvtps_pd (low), q0 = _mm_cvtps_pd (_mm_movehl_ps (low, low));
        const __m128d q1 = _mm_cvtps_pd (high), q2 = _mm_cvtps_pd (_mm_movehl_ps (high, high));

        // The same coefficients as step(), in double, with q0 standing for c0.
        const __m128d c1 = _mm_mul_pd (half, _mm_sub_pd (q1, p));
        const __m128d c2 = _mm_sub_pd (_mm_add_pd (_mm_sub_pd (p, _mm_mul_pd (twoAndHalf, q0)), _mm_mul_pd (two, q1)),
                                       _mm_mul_pd (half, q2));
        const __m128d c3 = _mm_add_pd (_mm_mul_pd (half, _mm_sub_pd (q2, p)), _mm_mul_pd (oneAndHalf, _mm_sub_pd (q0, q1)));
        const __m128d y = _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (c3, f), c2), f), c1), f), q0);
        const __m128 out = _mm_cvtpd_ps (y);

        const float inL = xl[i], inR = xr[i];
        // As in step(), each line is written only after its read, with copies past the end for
        // indices below 3.
        lineL[writeL] = inL;
        if (writeL < guard)
            lineL[writeL + length] = inL;
        writeL = writeL + 1 < length ? writeL + 1 : 0;
        lineR[writeR] = inR;
        if (writeR < guard)
            lineR[writeR + length] = inR;
        writeR = writeR + 1 < length ? writeR + 1 : 0;

        xl[i] = twolanes::lane0 (out);
        xr[i] = twolanes::lane1 (out);
    }

    // Writes back all that the loop changed; the amount and depth ramps stood idle and need
    // nothing.
    lfos.store();
    rateRamps.store();
    left.rateValue = twolanes::lane0 (rate);
    right.rateValue = twolanes::lane1 (rate);
    left.sineLfo.frequency = twolanes::lane0 (frequency);
    right.sineLfo.frequency = twolanes::lane1 (frequency);
    left.sineLfo.phase = twolanes::lane0 (phase);
    right.sineLfo.phase = twolanes::lane1 (phase);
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
    // One sample through the block path.
    process (&sample, 1);
}
