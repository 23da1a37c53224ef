#include "FlutterGain.h"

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
