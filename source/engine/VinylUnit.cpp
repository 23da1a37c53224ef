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
    flutterDelay.setDepth (0.05f);
    flutterDelay.setRate (1.0f);
    flutterDelay.prepare (rate);
    flutterGain.prepare (rate);

    track.assign ((size_t) (numAgeFilters * BiquadFilter::numCoefficients * getCapacity()), 0.0f);
    trackStart = { ageLowPass, ageHighPass, agePeakLow, agePeakHigh };
    trackEnd = trackStart;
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

void VinylUnit::applyRecordAge (float* x, int n, const VinylUnit* leader)
{
    const bool ramping = ageLowPass.frequencyRamp.isRamping() || ageHighPass.frequencyRamp.isRamping()
                      || agePeakLow.frequencyRamp.isRamping() || agePeakLow.gainRamp.isRamping()
                      || agePeakHigh.frequencyRamp.isRamping() || agePeakHigh.gainRamp.isRamping();

    BiquadFilter* const filters[numAgeFilters] = { &ageLowPass, &ageHighPass, &agePeakLow, &agePeakHigh };
    constexpr int stride = numAgeFilters * BiquadFilter::numCoefficients;
    int i = 0;

    if (ramping)
    {
        bool same = leader != nullptr && leader->trackLength >= 0 && leader->trackBlock == n;
        for (int k = 0; k < numAgeFilters && same; ++k)
            same = filters[k]->hasSameSettingAs (leader->trackStart[(size_t) k]);

        if (same)
        {
            // The leader's filters moved from this very setting: its coefficients are ours, and
            // so is where its ramps ended.
            const float* c = leader->track.data();
            for (; i < leader->trackLength; ++i, c += stride)
            {
                for (int k = 0; k < numAgeFilters; ++k)
                    filters[k]->loadCoefficients (c + k * BiquadFilter::numCoefficients);
                x[i] = agePeakHigh.processSample (agePeakLow.processSample (ageHighPass.processSample (ageLowPass.processSample (x[i]))));
            }

            for (int k = 0; k < numAgeFilters; ++k)
                filters[k]->takeSettingFrom (leader->trackEnd[(size_t) k]);
        }
        else
        {
            for (int k = 0; k < numAgeFilters; ++k)
                trackStart[(size_t) k] = *filters[k];
            trackBlock = n;
            float* c = track.data();

            // Per sample while any ramp moves. The high-pass and the low peak share a frequency,
            // the low-pass and the high peak another, and the peaks their gain: each tan and pow
            // once.
            for (; i < n; ++i, c += stride)
            {
                if (! (ageLowPass.isRamping() || ageHighPass.isRamping() || agePeakLow.isRamping() || agePeakHigh.isRamping()))
                    break;

                ageLowPass.step();
                ageHighPass.step();
                agePeakLow.step (&ageHighPass, nullptr);
                agePeakHigh.step (&ageLowPass, &agePeakLow);
                for (int k = 0; k < numAgeFilters; ++k)
                    filters[k]->saveCoefficients (c + k * BiquadFilter::numCoefficients);
                x[i] = agePeakHigh.processSample (agePeakLow.processSample (ageHighPass.processSample (ageLowPass.processSample (x[i]))));
            }

            trackLength = i;
            for (int k = 0; k < numAgeFilters; ++k)
                trackEnd[(size_t) k] = *filters[k];
        }
    }

    // The same cascade, one sample through all four at a time: the filters' recursions overlap.
    BiquadFilter::Stage lp (ageLowPass), hp (ageHighPass), pl (agePeakLow), ph (agePeakHigh);
    for (; i < n; ++i)
        x[i] = ph.processSample (pl.processSample (hp.processSample (lp.processSample (x[i]))));

    lp.store (ageLowPass);
    hp.store (ageHighPass);
    pl.store (agePeakLow);
    ph.store (agePeakHigh);
}

void VinylUnit::process (const float* in, float* out, int n, const VinylUnit* leader)
{
    trackLength = -1;

    runMono (in, out, n, [this, leader] (float* x, int count)
    {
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
        left.trackLength = -1;
        right.trackLength = -1;
        left.addSurface (l, len);
        left.applyRecordAge (l, len, nullptr);
        right.addSurface (r, len);
        right.applyRecordAge (r, len, &left);
        FlutterGain::processPair (left.flutterGain, right.flutterGain, l, r, len);
        FlutterDelay::processPair (left.flutterDelay, right.flutterDelay, l, r, len);
    });

    if (! paired)
    {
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
    float env = envelope;

    for (int i = 0; i < count; ++i)
    {
        const float c1 = f1.processSample (k1.next());
        const float c2 = f2.processSample (k2.next());
        const float c3 = f3.processSample (k3.next());
        const float r = rs.next();
        float d = dustSample (c1, c2, c3, r);
        float hiss = ns.next() * noiseScale;

        if (follow)
        {
            const float level = std::abs (x[i]);
            const float k = level > env ? attack : release;
            env = (env - level) * k + level;
            d *= 4.0f * env;
            hiss *= 4.0f * env;
        }

        x[i] = hiss * hissLevel + x[i] + d * dustGain;
    }

    crackle1 = k1; crackle2 = k2; crackle3 = k3;
    crackle1Filter = f1; crackle2Filter = f2; crackle3Filter = f3;
    rumble = rs;
    noise = ns;
    envelope = env;
}
