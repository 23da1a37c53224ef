/*
 * Scales a signal by a slowly wandering gain. Each sample draws noise, steps the amount ramp and
 * the oscillator, and retargets the gain ramp to 1 - (lfo + 0.0096 × noise) × amount. A Voice
 * holds the generator and ramps in locals for a block, and store() copies them back; the
 * oscillator is stepped on the owner. processPair runs both channels in the lanes of one register
 * when both amounts stand idle and the helpers take their ramps and oscillators; otherwise it
 * steps two Voices side by side.
 */
#include "FlutterGain.h"

#include "ForceInline.h"
#include "TwoLanes.h"
#include "VoiceLoops.h"

void FlutterGain::prepare (double sampleRate)
{
    lfo.prepare (sampleRate);

    // Two statements: the integer part is drawn before the fraction.
    const int whole = random.nextInt (3);
    const float fraction = random.nextFloat();
    // whole is 0 to 2, so the rate lies in 2..5 Hz; whole 1 and fraction 0.25 give 3.25 Hz.
    lfo.setRate ((float) whole + 2.0f + fraction);
    lfo.setDepth (lfoDepth);

    // The gain ramp stands idle where it was built (0.01), so a new unit fades in over about
    // a second; every sample then retargets it, which makes it a slow one-pole.
    gainRamp.reset (sampleRate, 0.5678 + 0.2 * random.nextFloat());
    amountRamp.reset (sampleRate, 0.01);
}

void FlutterGain::process (float& sample)
{
    const float r = random.nextFloat();
    const float a = amountRamp.next();
    const float l = lfo.next();
    // Example: l 0.05, r 0.5 and amount 1 give a target of 1 - 0.0548 = 0.9452.
    gainRamp.setTarget (1.0f - (l + noiseDepth * r) * a);
    sample = sample * gainRamp.next() * outputGain;
}

// One gain's running state in locals through a block; the arithmetic is process()'s.
struct FlutterGain::Voice
{
    explicit Voice (FlutterGain& g) noexcept
        : owner (g), random (g.random), gainRamp (g.gainRamp), amountRamp (g.amountRamp), outputGain (g.outputGain)
    {
    }

    // lfo is left out because step advances the owner's lfo directly; outputGain is only read.
    void store() const noexcept
    {
        owner.random = random;
        owner.gainRamp = gainRamp;
        owner.amountRamp = amountRamp;
    }

    GRAINFOLD_ALWAYS_INLINE float step (float sample) noexcept
    {
        const float r = random.nextFloat();
        const float a = amountRamp.next();
        const float l = owner.lfo.next();
        gainRamp.setTarget (1.0f - (l + noiseDepth * r) * a);
        return sample * gainRamp.next() * outputGain;
    }

    FlutterGain& owner;
    LcgRandom random;
    LinearSmoother<float> gainRamp, amountRamp;
    const float outputGain;
};

void FlutterGain::process (float* x, int n)
{
    runVoice<Voice> (*this, x, n);
}

void FlutterGain::processPair (FlutterGain& left, FlutterGain& right, float* xl, float* xr, int n)
{
    // An empty or negative block goes straight to runVoicePair, so the lane code always runs at
    // least one sample.
    if (n <= 0 || ! processPairInLanes (left, right, xl, xr, n))
        runVoicePair<Voice> (left, right, xl, xr, n);
}

#if GRAINFOLD_FASTMATH_SSE2
bool FlutterGain::processPairInLanes (FlutterGain& left, FlutterGain& right, float* xl, float* xr, int n)
{
    // Returns before touching any state, so the fallback starts from where the caller left it.
    if (left.amountRamp.isRamping() || right.amountRamp.isRamping()
        || ! twolanes::Ramps::fit (left.gainRamp, right.gainRamp) || ! twolanes::Lfos::fit (left.lfo, right.lfo))
        return false;

    twolanes::Lfos lfos (left.lfo, right.lfo);
    twolanes::Ramps gains (left.gainRamp, right.gainRamp);
    LcgRandom randomL = left.random, randomR = right.random;
    // An idle amount's next() returns its target and changes nothing, so the targets are read once
    // and the amount ramps need no store.
    const __m128 amount = twolanes::pair (left.amountRamp.getTarget(), right.amountRamp.getTarget());
    const __m128 outputGain = twolanes::pair (left.outputGain, right.outputGain);
    const __m128 one = _mm_set1_ps (1.0f), depth = _mm_set1_ps (noiseDepth);

    for (int i = 0; i < n; ++i)
    {
        // Each generator advances only its own state, so each channel draws the same values it
        // would draw on its own.
        const __m128 r = twolanes::pair (randomL.nextFloat(), randomR.nextFloat());
        const __m128 l = lfos.next();
        const __m128 gain = gains.retarget (_mm_sub_ps (one, _mm_mul_ps (_mm_add_ps (l, _mm_mul_ps (depth, r)), amount)));
        const __m128 y = _mm_mul_ps (_mm_mul_ps (twolanes::pair (xl[i], xr[i]), gain), outputGain);
        xl[i] = twolanes::lane0 (y);
        xr[i] = twolanes::lane1 (y);
    }

    lfos.store();
    gains.store();
    left.random = randomL;
    right.random = randomR;
    return true;
}
#else
bool FlutterGain::processPairInLanes (FlutterGain&, FlutterGain&, float*, float*, int)
{
    return false;
}
#endif
