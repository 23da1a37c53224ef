// One host parameter: a normalised value in 0..1 with its display text, its text parse and its
// mapping onto the engine. The 26 rows of the parameter table live in FloatParameter.cpp.
//
// Thread rule: setValue runs on any thread. It stores the value atomically and marks it changed;
// the audio thread applies changed values to the engine at the start of its next block.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class EffectEngine;
class GrainfoldProcessor;

class FloatParameter : public juce::AudioProcessorParameter
{
public:
    static constexpr int numParameters = 26;

    enum Index
    {
        compressorAmount = 0, compressorEnvelope, compressorBypass,
        distortionDrive, distortionColor, distortionBypass,
        reverbAmount, reverbSize, reverbColor, reverbBypass,
        eqTilt, eqCutoff, eqBypass,
        vinylDust, vinylDustRate, vinylNoise, vinylWow, vinylRecordAge, vinylStereo, vinylBypass,
        samplerBits, samplerRate, samplerBypass,
        masterMix, masterGain, masterBypass
    };

    /** Name and built-in default of a parameter index; an index outside 0..25 gives an empty name. */
    static juce::String nameOf (int index);
    static float builtInDefaultOf (int index);

    FloatParameter (float defaultValue, const juce::String& name, int index, GrainfoldProcessor* owner);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    juce::String getText (float value, int maximumStringLength) const override;

    /** A value in 0..1 for any text, or NaN when the text's number reads as NaN: callers refuse
        such a text rather than apply it. */
    float getValueForText (const juce::String& text) const override;

    void setDefaultValue (float newDefault) noexcept { defaultValue.store (newDefault); }
    int getIndex() const noexcept                   { return index; }

    /** The value a row's mapping hands to its engine setter (switches give 1 or 0). */
    static double engineValueOf (int index, float value);

    /** Writes a value through this row's mapping into the engine. Audio thread, or suspended. */
    static void applyToEngine (EffectEngine& engine, int index, float value);

    static float normFromLogRange (float x, float min, float max);
    static float logRangeFromNorm (float t, float min, float max);

private:
    std::atomic<float> defaultValue;
    std::atomic<float> value;
    const int index;
    const juce::String name;
    GrainfoldProcessor* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatParameter)
};
