// Every rate a host may run us at sounds as at 48 kHz: each module alone and all together, at the
// defaults and at the ends of their parameters, over seconds of a sine and of noise. Long enough
// for the slowest fades and filters to settle (the vinyl flutter fades in over about a second).
#include "ProcessorFixture.h"

#include "engine/LcgRandom.h"
#include "engine/UniformRandom.h"

#include <map>
#include <random>
#include <string>

using namespace grainfold::test;
using P = FloatParameter;

namespace
{
struct Module
{
    const char* name;
    int bypass;                  // -1: every module on
    std::vector<int> parameters; // those set in the all-0 and all-1 rows
};

const std::vector<int> allModuleParameters = {
    P::compressorAmount, P::compressorEnvelope, P::distortionDrive, P::distortionColor,
    P::reverbAmount, P::reverbSize, P::reverbColor, P::eqTilt, P::eqCutoff,
    P::vinylDust, P::vinylDustRate, P::vinylNoise, P::vinylWow, P::vinylRecordAge, P::vinylStereo,
    P::samplerBits, P::samplerRate
};

const Module modules[] = {
    { "compressor", P::compressorBypass, { P::compressorAmount, P::compressorEnvelope } },
    { "distortion", P::distortionBypass, { P::distortionDrive, P::distortionColor } },
    { "reverb",     P::reverbBypass,     { P::reverbAmount, P::reverbSize, P::reverbColor } },
    { "tilt",       P::eqBypass,         { P::eqTilt, P::eqCutoff } },
    { "vinyl",      P::vinylBypass,      { P::vinylDust, P::vinylDustRate, P::vinylNoise, P::vinylWow,
                                           P::vinylRecordAge, P::vinylStereo } },
    { "sampler",    P::samplerBypass,    { P::samplerBits, P::samplerRate } },
    { "all",        -1,                  allModuleParameters },
};

enum class Setting { defaults, allZero, allOne };
const char* nameOf (Setting s) { return s == Setting::defaults ? "defaults" : s == Setting::allZero ? "all 0" : "all 1"; }

enum class Signal { sine, noise };
const char* nameOf (Signal s) { return s == Signal::sine ? "sine" : "noise"; }

constexpr double sineHz = 441.0;
constexpr float sineLevel = 0.25f;
constexpr float noiseRms = 0.1f;

/** White noise through two one-pole low-passes at 5 kHz and a high-pass at 40 Hz (in double),
    scaled to noiseRms: the same spectrum in hertz at every rate. */
std::vector<float> bandLimitedNoise (int numSamples, double rate)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    const double low = std::exp (-2.0 * juce::MathConstants<double>::pi * 5000.0 / rate);
    const double high = std::exp (-2.0 * juce::MathConstants<double>::pi * 40.0 / rate);
    double a = 0.0, b = 0.0, dc = 0.0;
    std::vector<double> x ((size_t) numSamples);
    double sum = 0.0;
    for (auto& s : x)
    {
        a = dist (rng) * (1.0 - low) + low * a;
        b = a * (1.0 - low) + low * b;
        dc = b * (1.0 - high) + high * dc;
        s = b - dc;
        sum += s * s;
    }
    const double scale = noiseRms / std::sqrt (sum / numSamples);
    std::vector<float> out ((size_t) numSamples);
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = (float) (x[i] * scale);
    return out;
}

/** Seconds of the signal at the rate: a 441 Hz sine at 0.25 or the band-limited noise. */
std::vector<float> inputOf (Signal signal, double rate, double seconds)
{
    const int numSamples = (int) (seconds * rate);
    if (signal == Signal::noise)
        return bandLimitedNoise (numSamples, rate);

    std::vector<float> x ((size_t) numSamples);
    const double w = 2.0 * juce::MathConstants<double>::pi * sineHz / rate;
    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = sineLevel * (float) std::sin (w * i);
    return x;
}

struct Levels { double rms = 0.0, peak = 0.0; };

/** Runs the input on both channels through a processor at the rate, set up for the module and
    setting; the RMS and peak of both outputs over the last measured seconds. */
Levels levelOf (const Module& m, Setting setting, const std::vector<float>& input, double rate, double measured)
{
    UniformRandom::setSeedBase (31);
    LcgRandom::setSeedBase (31);
    auto p = makeProcessor (rate, 2048);
    UniformRandom::setSeedBase (0);
    LcgRandom::setSeedBase (0);

    if (m.bypass >= 0)
    {
        allModulesOff (*p);
        setParam (*p, m.bypass, 1.0f);
    }
    if (setting != Setting::defaults)
        for (int i : m.parameters)
            setParam (*p, i, setting == Setting::allOne ? 1.0f : 0.0f);

    const int numSamples = (int) input.size();
    const int firstMeasured = numSamples - (int) (measured * rate);
    constexpr int block = 2048;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double sum = 0.0, peak = 0.0;

    for (int done = 0; done < numSamples; done += block)
    {
        const int n = std::min (block, numSamples - done);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            std::copy (input.begin() + done, input.begin() + done + n, buffer.getWritePointer (c));
        p->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
        {
            const float* out = buffer.getReadPointer (c);
            for (int i = std::max (0, firstMeasured - done); i < n; ++i)
            {
                sum += (double) out[i] * out[i];
                peak = std::max (peak, (double) std::abs (out[i]));
            }
        }
    }
    return { std::sqrt (sum / (2.0 * (numSamples - firstMeasured))), peak };
}

/** Levels below this (-80 dBFS) count as silence: a row silent at 48 kHz must be silent everywhere. */
constexpr double silence = 1e-4;

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

/** Rows whose level depends on the rate by the units' design, with the bound they keep instead
    (a little above the largest difference measured). */
struct Allowance { const char* module; Setting setting; double decibels; };
const Allowance allowances[] = {
    // The sampler holds at a fraction of the host's rate: 0.05x is 2.4 kHz at 48 kHz, where a
    // 441 Hz sine loses 1.2 dB and the noise (up to 5 kHz) 5.3 dB, and 38.4 kHz at 768 kHz.
    { "sampler", Setting::allZero, 6.0 },
    // All at 0, that sampler quantises to 8 levels what the tilt has cut to a few of them: the
    // noise row's level is a matter of which samples cross a step (-5 to +7 dB measured).
    { "all",     Setting::allZero, 8.0 },
    // The tilt's 10 kHz corner sits at 0.21 of 48 kHz, where the bilinear transform squeezes the
    // +12 dB shelf into less than an octave: more of it reaches the noise's band than at 96 kHz
    // and up, which approach the analogue shelf (-3.2 dB against 48 kHz).
    { "tilt",    Setting::allOne,  4.0 },
    // Once the tilt has cut the signal by 12 dB, the vinyl's surface sets the level; its crackle
    // and hiss are drawn per sample with cutoffs and thresholds fixed against the rate, so the
    // same surface is 11 dB quieter at 768 kHz than at 48 kHz (-5.2 dB in this row).
    { "all",     Setting::allOne,  6.0 },
};

double toleranceFor (const Module& m, Setting setting)
{
    for (const auto& a : allowances)
        if (std::string (a.module) == m.name && a.setting == setting)
            return a.decibels;
    return setting == Setting::defaults ? 1.0 : 3.0;
}

// Seconds of audio for each row and the last part measured: the flutter fades in over about a
// second, after which a wrong filter shows at once (at 672-768 kHz a new record's band was 18 to
// 40 dB too loud by then).
constexpr double seconds = 1.5, measured = 0.5;
} // namespace

// Within 1 dB of 48 kHz at the defaults and 3 dB at the ends of every module's parameters, apart
// from the allowances above.
TEST (SampleRates, EveryAcceptedRateSoundsAsAt48kHz)
{
    const double rates[] = { 44100.0, 96000.0, 192000.0, 384000.0, 576000.0, 672000.0, 705600.0, 768000.0 };

    for (Signal signal : { Signal::sine, Signal::noise })
    {
        std::map<double, std::vector<float>> inputs;
        for (double rate : rates)
            inputs[rate] = inputOf (signal, rate, seconds);
        const auto at48k = inputOf (signal, 48000.0, seconds);

        for (const auto& m : modules)
            for (Setting setting : { Setting::defaults, Setting::allZero, Setting::allOne })
            {
                const double reference = std::max (silence, levelOf (m, setting, at48k, 48000.0, measured).rms);
                for (double rate : rates)
                {
                    const Levels l = levelOf (m, setting, inputs[rate], rate, measured);
                    const double difference = decibels (std::max (silence, l.rms) / reference);
                    EXPECT_LE (std::abs (difference), toleranceFor (m, setting))
                        << m.name << ", " << nameOf (setting) << ", " << nameOf (signal) << " at " << rate << " Hz: RMS "
                        << l.rms << " against " << reference << " at 48 kHz (" << difference << " dB), peak " << l.peak;
                }
            }
    }
}
