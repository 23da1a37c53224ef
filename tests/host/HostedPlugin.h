#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace grainfold::test
{
inline juce::String vst3Path() { return GRAINFOLD_VST3_PATH; }

/** The module file a VST3 host loads: the bundle path itself on Windows, the shared library inside
    the bundle on Linux. Opening it again finds the copy the host loaded. */
inline juce::String moduleFile()
{
   #if JUCE_WINDOWS
    return vst3Path();
   #else
    return vst3Path() + "/Contents/x86_64-linux/Grainfold.so";
   #endif
}

/** Creates an instance of the built plug-in from its file. */
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 44100.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Path());
    if (types.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << vst3Path();
        return nullptr;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

inline juce::AudioProcessor::BusesLayout hostLayout (int in, int out)
{
    auto setOf = [] (int n) { return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (setOf (in));
    layout.outputBuses.add (setOf (out));
    return layout;
}

/** Fills a buffer with a deterministic test signal. */
inline void fillSignal (juce::AudioBuffer<float>& buffer, int offset)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (offset + i) + (float) c));
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)) || std::abs (buffer.getSample (c, i)) > 16.0f)
                return false;
    return true;
}
} // namespace grainfold::test
