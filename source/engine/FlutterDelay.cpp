#include "FlutterDelay.h"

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
    runVoicePair<Voice> (left, right, xl, xr, n);
}

void FlutterDelay::process (float& sample)
{
    process (&sample, 1);
}
