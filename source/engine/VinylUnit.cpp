#include "VinylUnit.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Crackle threshold cutoffs, normalised and the same at every rate (tuned at 44.1 kHz).
    constexpr double threshold1 = 1.5 / 44.1, threshold2 = 1.0 / 44.1, threshold3 = 2.0 / 44.1;
    constexpr float ageQ = 0.7071f;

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
      envelopeRelease (followerCoefficient (0.75, rate))
{
    for (auto* b : { &crackleBuffers[0], &crackleBuffers[1], &crackleBuffers[2], &rumbleBuffer, &noiseBuffer })
        b->assign ((size_t) getCapacity(), 0.0f);

    flutterDelay.setDepth (0.05f);
    flutterDelay.setRate (1.0f);
    flutterDelay.prepare (rate);
    flutterGain.prepare (rate);
}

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

void VinylUnit::setDustRate (float rate)
{
    crackle1.setRate (rate);
    crackle2.setRate (rate);
    crackle3.setRate (rate);
}

void VinylUnit::setRecordAge (float age)
{
    if (std::isnan (age))
        return;

    const float v = std::clamp (age, 0.0f, 1.0f);
    const float a = std::sqrt (v) * v;
    const float low = (22.0f + 478.0f * a) / (float) sampleRate;
    const float high = (20000.0f - 15000.0f * a) / (float) sampleRate;

    ageHighPass.frequencyRamp.setTarget (low);
    agePeakLow.frequencyRamp.setTarget (low);
    ageLowPass.frequencyRamp.setTarget (high);
    agePeakHigh.frequencyRamp.setTarget (high);
    agePeakLow.gainRamp.setTarget (5.0f * a);
    agePeakHigh.gainRamp.setTarget (5.0f * a);
}

float VinylUnit::dustSample (float c1, float c2, float c3, float r) noexcept
{
    return std::clamp (((c1 * 0.2f + c2) + c3 * 0.02f + r * 0.03f) * dustDrive, -dustLimit, dustLimit);
}

void VinylUnit::applyRecordAge (float* x, int n)
{
    const bool ramping = ageLowPass.frequencyRamp.isRamping() || ageHighPass.frequencyRamp.isRamping()
                      || agePeakLow.frequencyRamp.isRamping() || agePeakLow.gainRamp.isRamping()
                      || agePeakHigh.frequencyRamp.isRamping() || agePeakHigh.gainRamp.isRamping();

    if (ramping)
    {
        ageLowPass.process (x, x, n);
        ageHighPass.process (x, x, n);
        agePeakLow.process (x, x, n);
        agePeakHigh.process (x, x, n);
        return;
    }

    // The same cascade, one sample through all four at a time: the filters' recursions overlap.
    for (int i = 0; i < n; ++i)
        x[i] = agePeakHigh.processSample (agePeakLow.processSample (ageHighPass.processSample (ageLowPass.processSample (x[i]))));
}

void VinylUnit::process (const float* in, float* out, int n)
{
    runMono (in, out, n, [this] (float* x, int count)
    {
        float* c1 = crackleBuffers[0].data();
        float* c2 = crackleBuffers[1].data();
        float* c3 = crackleBuffers[2].data();
        float* r = rumbleBuffer.data();
        float* h = noiseBuffer.data();

        crackle1.process (c1, count);
        crackle2.process (c2, count);
        crackle3.process (c3, count);
        crackle1Filter.process (c1, c1, count);
        crackle2Filter.process (c2, c2, count);
        crackle3Filter.process (c3, c3, count);
        rumble.process (r, count);
        noise.process (h, count);

        for (int i = 0; i < count; ++i)
        {
            float d = dustSample (c1[i], c2[i], c3[i], r[i]);
            float hiss = h[i] * noiseScale;

            if (envelopeFollow)
            {
                const float level = std::abs (x[i]);
                const float k = level > envelope ? envelopeAttack : envelopeRelease;
                envelope = (envelope - level) * k + level;
                d *= 4.0f * envelope;
                hiss *= 4.0f * envelope;
            }

            x[i] = hiss * noiseLevel + x[i] + d * dustLevel;
        }

        applyRecordAge (x, count);

        for (int i = 0; i < count; ++i)
        {
            flutterGain.process (x[i]);
            flutterDelay.process (x[i]);
        }
    });
}
