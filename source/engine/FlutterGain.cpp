#include "FlutterGain.h"

#include "ForceInline.h"
#include "VoiceLoops.h"

void FlutterGain::prepare (double sampleRate)
{
    lfo.prepare (sampleRate);

    // Two statements: the integer part is drawn before the fraction.
    const int whole = random.nextInt (3);
    const float fraction = random.nextFloat();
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
    runVoicePair<Voice> (left, right, xl, xr, n);
}
