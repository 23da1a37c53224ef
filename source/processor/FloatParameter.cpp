#include "FloatParameter.h"

#include "GrainfoldProcessor.h"
#include "engine/EffectEngine.h"

#include <cmath>
#include <limits>

namespace
{
enum class TextKind { percent, onOff, tilt, cutoff, bits, rate, gain };
enum class ParseKind { percent, onSwitch, bypassSwitch, tilt, cutoff, bits, rate, gain };

struct Row
{
    const char* name;
    float defaultValue;
    TextKind text;
    ParseKind parse;
};

constexpr Row table[FloatParameter::numParameters] = {
    { "Compressor Amount",   0.5f,  TextKind::percent, ParseKind::percent },
    { "Compressor Envelope", 0.5f,  TextKind::percent, ParseKind::percent },
    { "Compressor Bypass",   1.0f,  TextKind::onOff,   ParseKind::onSwitch },
    { "Distortion Drive",    0.05f, TextKind::percent, ParseKind::percent },
    { "Distortion Color",    0.0f,  TextKind::percent, ParseKind::percent },
    { "Distortion Bypass",   1.0f,  TextKind::onOff,   ParseKind::onSwitch },
    { "Reverb Amount",       0.05f, TextKind::percent, ParseKind::percent },
    { "Reverb Size",         0.5f,  TextKind::percent, ParseKind::percent },
    { "Reverb Color",        0.5f,  TextKind::percent, ParseKind::percent },
    { "Reverb Bypass",       1.0f,  TextKind::onOff,   ParseKind::onSwitch },
    { "EQ Tilt",             0.5f,  TextKind::tilt,    ParseKind::tilt },
    { "EQ Cutoff",           0.5f,  TextKind::cutoff,  ParseKind::cutoff },
    { "EQ Bypass",           1.0f,  TextKind::onOff,   ParseKind::onSwitch },
    { "Vinyl Dust",          0.25f, TextKind::percent, ParseKind::percent },
    { "Vinyl Dust Rate",     0.25f, TextKind::percent, ParseKind::percent },
    { "Vinyl Noise",         0.25f, TextKind::percent, ParseKind::percent },
    { "Vinyl WOW",           0.0f,  TextKind::percent, ParseKind::percent },
    { "Vinyl Record Age",    0.0f,  TextKind::percent, ParseKind::percent },
    { "Vinyl Stereo",        1.0f,  TextKind::percent, ParseKind::percent },
    { "Vinyl Bypass",        1.0f,  TextKind::onOff,   ParseKind::onSwitch },
    { "Sampler Bits",        1.0f,  TextKind::bits,    ParseKind::bits },
    { "Sampler Rate",        1.0f,  TextKind::rate,    ParseKind::rate },
    { "Sampler Bypass",      1.0f,  TextKind::onOff,   ParseKind::onSwitch },
    { "Master Mix",          1.0f,  TextKind::percent, ParseKind::percent },
    { "Master Gain",         0.5f,  TextKind::gain,    ParseKind::gain },
    { "Master Bypass",       1.0f,  TextKind::onOff,   ParseKind::bypassSwitch },
};

constexpr float cutoffMinHz = 100.0f;
constexpr float cutoffMaxHz = 10000.0f;

bool isValidIndex (int index) { return index >= 0 && index < FloatParameter::numParameters; }

/** Removes every occurrence of each of the characters, then reads the leading number (0 if none). */
float numberAfterStripping (const juce::String& text, const char* characters)
{
    return text.removeCharacters (characters).getFloatValue();
}
} // namespace

juce::String FloatParameter::nameOf (int index)       { return isValidIndex (index) ? table[index].name : ""; }
float FloatParameter::builtInDefaultOf (int index)    { return isValidIndex (index) ? table[index].defaultValue : 0.0f; }

FloatParameter::FloatParameter (float defaultV, const juce::String& parameterName, int rowIndex,
                                GrainfoldProcessor* ownerProcessor)
    : juce::AudioProcessorParameter (1),
      defaultValue (defaultV),
      value (defaultV),
      index (rowIndex),
      name (parameterName),
      owner (ownerProcessor)
{
}

float FloatParameter::getValue() const            { return value.load(); }
float FloatParameter::getDefaultValue() const     { return defaultValue.load(); }
juce::String FloatParameter::getName (int) const  { return name; }
juce::String FloatParameter::getLabel() const     { return {}; }

void FloatParameter::setValue (float newValue)
{
    // A NaN changes nothing; anything else is kept inside the normalised range, so no value from a
    // host, preset or typed text can drive a mapping outside what the engine is built for.
    if (std::isnan (newValue))
        return;

    newValue = juce::jlimit (0.0f, 1.0f, newValue);
    value.store (newValue);

    if (owner != nullptr)
        owner->parameterChanged (index, newValue);
}

float FloatParameter::normFromLogRange (float x, float min, float max)
{
    if (x <= 0.0f)
        return 0.0f;

    return (std::log (x) - std::log (min)) / (std::log (max) - std::log (min));
}

float FloatParameter::logRangeFromNorm (float t, float min, float max)
{
    return std::exp (std::log (min) + t * (std::log (max) - std::log (min)));
}

namespace
{
/** The number a text kind shows for a value: a percentage, a frequency, decibels and so on. */
float shownQuantity (TextKind kind, float v)
{
    switch (kind)
    {
        case TextKind::percent: return v * 100.0f;
        case TextKind::onOff:   return v;
        case TextKind::tilt:    return std::abs (24.0f * v - 12.0f);
        case TextKind::cutoff:  return FloatParameter::logRangeFromNorm (v, cutoffMinHz, cutoffMaxHz);
        case TextKind::bits:    return 20.0f * v + 4.0f;
        case TextKind::rate:    return 0.9f * v + 0.1f;
        case TextKind::gain:    return 20.0f * std::log (v) / std::log (10.0f);
    }
    return 0.0f;
}

juce::String formatQuantity (TextKind kind, float q)
{
    switch (kind)
    {
        case TextKind::percent: return juce::String ((int) q) + "%";
        case TextKind::onOff:   return q < 0.5f ? "off" : "on";
        case TextKind::tilt:    return juce::String (q, 1) + "dB";
        case TextKind::cutoff:  return juce::String ((int) q) + "Hz";
        case TextKind::bits:    return juce::String ((int) q) + "bits";
        case TextKind::rate:    return juce::String (q, 3) + "x";
        case TextKind::gain:    return juce::String (q, 1) + " dB";
    }
    return "NA";
}

juce::String textOf (TextKind kind, float v) { return formatQuantity (kind, shownQuantity (kind, v)); }

// How far a parse may move its value to reach the typed text: well beyond the few single-precision
// steps a display formula can be off by. Only a value that shows the typed text is ever taken.
constexpr float largestNudge = 1.0e-4f;
constexpr int maximumHalvings = 64;

/** A parse inverts the display in single precision, which can land just beside the typed number
    (0.53 shows as 52%, since 0.53f * 100 is a hair under 53). The nearest float that shows the
    typed number's own text is returned instead; when none lies close, the value stays as parsed. */
float nearestValueShowing (TextKind kind, float parsed, float typedQuantity)
{
    const auto wanted = formatQuantity (kind, typedQuantity);
    auto shows = [&] (float v) { return textOf (kind, v) == wanted; };

    if (! std::isfinite (parsed) || shows (parsed))
        return parsed;

    // Widen the distance until one side shows the text, then close in on the nearest such value.
    const auto magnitude = std::max (std::abs (parsed), std::numeric_limits<float>::min());
    auto near = 0.0f;
    for (auto far = std::nextafter (magnitude, 1.0f + magnitude) - magnitude; far <= largestNudge; far *= 2.0f)
    {
        for (const auto direction : { 1.0f, -1.0f })
        {
            if (! shows (parsed + direction * far))
                continue;

            for (int halving = 0; halving < maximumHalvings
                                  && std::nextafter (parsed + direction * near, parsed + direction * far)
                                         != parsed + direction * far; ++halving)
            {
                const auto middle = near + (far - near) / 2.0f;
                (shows (parsed + direction * middle) ? far : near) = middle;
            }
            return parsed + direction * far;
        }
        near = far;
    }
    return parsed;
}
} // namespace

juce::String FloatParameter::getText (float v, int) const
{
    if (! isValidIndex (index))
        return "NA";

    // A host may ask for the text of any number; the texts convert to whole numbers, which is
    // only defined inside the range.
    return textOf (table[index].text, std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v));
}

namespace
{
/** The characters a numeric parse removes before it reads its number. */
const char* strippedCharacters (ParseKind kind)
{
    switch (kind)
    {
        case ParseKind::percent: return "%";
        case ParseKind::tilt:    return "dB";
        case ParseKind::cutoff:  return "Hz";
        case ParseKind::bits:    return "bits";
        case ParseKind::rate:    return "x";
        case ParseKind::gain:    return "dB";
        case ParseKind::onSwitch: case ParseKind::bypassSwitch: break;
    }
    return "";
}

constexpr float tiltRangeDb = 12.0f;
} // namespace

float FloatParameter::getValueForText (const juce::String& text) const
{
    if (! isValidIndex (index))
        return 0.0f;

    const auto parse = table[index].parse;
    if (parse == ParseKind::onSwitch)
        return text.contains ("on") ? 1.0f : 0.0f;
    if (parse == ParseKind::bypassSwitch)
        return text.contains ("off") ? 0.0f : 1.0f;

    // A number that reads as NaN names no value: it is handed back for the caller to refuse. Every
    // other number, infinities included, is limited to the quantity's range before it is mapped;
    // each range's ends show their own texts, so the nudge towards a typed text stays in 0..1.
    const auto typed = numberAfterStripping (text, strippedCharacters (parse));
    if (std::isnan (typed))
        return typed;

    const auto kind = table[index].text;
    auto closest = [kind] (float parsed, float shown) { return nearestValueShowing (kind, parsed, shown); };

    switch (parse)
    {
        case ParseKind::percent:
        {
            const auto x = juce::jlimit (0.0f, 100.0f, typed);
            return closest (x / 100.0f, x);
        }

        case ParseKind::tilt:
        {
            const auto x = juce::jlimit (-tiltRangeDb, tiltRangeDb, typed);
            return closest ((x + tiltRangeDb) / (2.0f * tiltRangeDb), std::abs (x));
        }

        case ParseKind::cutoff:
        {
            if (typed <= 0.0f)
                return 0.0f;
            const auto x = juce::jlimit (cutoffMinHz, cutoffMaxHz, typed);
            return closest (normFromLogRange (x, cutoffMinHz, cutoffMaxHz), x);
        }

        case ParseKind::bits:
        {
            const auto x = juce::jlimit (4.0f, 24.0f, typed);
            return closest ((x - 4.0f) / 20.0f, x);
        }

        case ParseKind::rate:
        {
            const auto x = juce::jlimit (0.1f, 1.0f, typed);
            return closest ((x - 0.1f) / 0.9f, x);
        }

        case ParseKind::gain:
        {
            // Minus infinity is what silence (0) shows, so it parses back to silence.
            if (std::isinf (typed) && typed < 0.0f)
                return 0.0f;
            const auto x = juce::jlimit (-100.0f, 0.0f, typed);
            return closest ((float) std::pow (10.0, x / 20.0), x);
        }

        case ParseKind::onSwitch: case ParseKind::bypassSwitch: break;
    }
    return 0.0f;
}

double FloatParameter::engineValueOf (int index, float v)
{
    const auto vd = (double) v;

    switch (index)
    {
        case compressorAmount:  return (float) std::sqrt (vd);
        case distortionColor:   return (float) std::pow (vd, 1.2);
        case reverbAmount:      return 1.7 * vd;
        case eqTilt:            return 24.0f * v - 12.0f;
        case eqCutoff:          return logRangeFromNorm (v, cutoffMinHz, cutoffMaxHz);
        case vinylDust:         return (float) std::pow (vd, 1.5);
        case vinylNoise:        return (float) std::pow ((double) (v * v), 1.5);
        case vinylWow:          return v * v;
        case vinylStereo:       return 0.5 * vd;
        case samplerBits:       return std::pow (2.0, (vd * 20.0 + 4.0) - 1.0);
        case samplerRate:       return std::max (vd, 0.05);
        case compressorBypass: case distortionBypass: case reverbBypass: case eqBypass:
        case vinylBypass: case samplerBypass:
            return v > 0.5f ? 1.0 : 0.0;
        default:                return v;
    }
}

void FloatParameter::applyToEngine (EffectEngine& engine, int index, float v)
{
    const double mapped = engineValueOf (index, v);
    const auto value = (float) mapped;
    const bool on = mapped > 0.5;

    // Writes the left unit, and the right one only when the engine runs two channels.
    auto both = [stereo = engine.isStereo()] (auto& left, auto& right, auto&& write)
    {
        write (left);
        if (stereo)
            write (right);
    };

    switch (index)
    {
        case compressorAmount:   engine.compressor.setAmount (value); break;
        case compressorEnvelope: engine.compressor.setEnvelope (value); break;
        case distortionDrive:    both (engine.distortionL, engine.distortionR, [=] (auto& u) { u.setDrive (value); }); break;
        case distortionColor:    both (engine.distortionL, engine.distortionR, [=] (auto& u) { u.setColor (value); }); break;
        case reverbAmount:       both (engine.reverbL, engine.reverbR, [=] (auto& u) { u.setAmount (value); }); break;
        case reverbSize:         both (engine.reverbL, engine.reverbR, [=] (auto& u) { u.setSize (value); }); break;
        case reverbColor:        both (engine.reverbL, engine.reverbR, [=] (auto& u) { u.setColor (value); }); break;
        case eqTilt:             both (engine.tiltL, engine.tiltR, [=] (auto& u) { u.setTilt (value); }); break;
        case eqCutoff:           both (engine.tiltL, engine.tiltR, [=] (auto& u) { u.setCutoff (value); }); break;
        case vinylDust:          both (engine.vinylL, engine.vinylR, [=] (auto& u) { u.setDust (value); }); break;
        case vinylDustRate:      both (engine.vinylL, engine.vinylR, [=] (auto& u) { u.setDustRate (value); }); break;
        case vinylNoise:         both (engine.vinylL, engine.vinylR, [=] (auto& u) { u.setNoise (value); }); break;
        case vinylWow:           both (engine.wowL, engine.wowR, [=] (auto& u) { u.setDepth (value); }); break;
        case vinylRecordAge:     both (engine.vinylL, engine.vinylR, [=] (auto& u) { u.setRecordAge (value); }); break;
        case vinylStereo:        engine.setStereoWidth (value); break;
        case samplerBits:        both (engine.samplerL, engine.samplerR, [=] (auto& u) { u.setLevels (mapped); }); break;
        case samplerRate:        both (engine.samplerL, engine.samplerR, [=] (auto& u) { u.setRate (mapped); }); break;
        case masterMix:          engine.setMix (value); break;
        case masterGain:         engine.setGain (value); break;

        case compressorBypass:   engine.setModuleEnabled (EffectEngine::compressorId, on); break;
        case distortionBypass:   engine.setModuleEnabled (EffectEngine::distortionId, on); break;
        case reverbBypass:       engine.setModuleEnabled (EffectEngine::reverbId, on); break;
        case eqBypass:           engine.setModuleEnabled (EffectEngine::tiltId, on); break;
        case vinylBypass:        engine.setVinylEnabled (on); break;
        case samplerBypass:      engine.setModuleEnabled (EffectEngine::samplerId, on); break;
        default:                 break; // master bypass acts on the processor, not the engine
    }
}
