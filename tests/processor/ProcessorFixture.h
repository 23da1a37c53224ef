// Helpers for driving a GrainfoldProcessor offline, as a host would.
#pragma once

#include "processor/GrainfoldProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace grainfold::test
{
inline juce::AudioProcessor::BusesLayout layoutOf (int in, int out)
{
    auto setOf = [] (int n) { return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (setOf (in));
    layout.outputBuses.add (setOf (out));
    return layout;
}

inline std::unique_ptr<GrainfoldProcessor> makeProcessor (double rate = 44100.0, int block = 512, int in = 2, int out = 2)
{
    auto p = std::make_unique<GrainfoldProcessor>();
    EXPECT_TRUE (p->setBusesLayout (layoutOf (in, out)));
    p->prepareToPlay (rate, block);
    return p;
}

inline void setParam (GrainfoldProcessor& p, int index, float v) { p.getParameterAt (index)->setValue (v); }

/** Switches every module off, so the engine passes audio and only mix, gain and bypass act. */
inline void allModulesOff (GrainfoldProcessor& p)
{
    for (int i : { FloatParameter::compressorBypass, FloatParameter::distortionBypass, FloatParameter::reverbBypass,
                   FloatParameter::eqBypass, FloatParameter::vinylBypass, FloatParameter::samplerBypass })
        setParam (p, i, 0.0f);
}

/** Runs a constant signal through the processor in blocks; returns channel 0 of every sample. */
inline std::vector<float> render (GrainfoldProcessor& p, int numSamples, int block, float level = 0.25f, int channels = 2)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples; done += block)
    {
        const int n = std::min (block, numSamples - done);
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, n);
        p.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}
} // namespace grainfold::test
