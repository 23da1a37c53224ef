// The built Grainfold.vst3 given what a misbehaving chain before it hands over: a NaN or an
// infinity, and subnormal samples.
#include "HostedPlugin.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

using namespace grainfold::test;

namespace
{
    constexpr int moduleSwitches[] = { 2, 5, 9, 12, 19, 22 };
    constexpr int masterMix = 23;
    constexpr int masterBypass = 25;
}

// Every module on: no sample that comes out is non-finite, the bad ones included, and the effect
// sounds as before once the audio is good again.
TEST (Vst3BadInput, ABadInputSampleNeverBreaksTheSound)
{
    constexpr int block = 512;
    auto plugin = loadPlugin (44100.0, block);
    ASSERT_NE (plugin, nullptr);
    for (int id : moduleSwitches)
        plugin->getParameters()[id]->setValue (1.0f);
    plugin->prepareToPlay (44100.0, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int offset = 0;
    const auto energyOfBlocks = [&] (int blocks, bool bad)
    {
        double energy = 0.0;
        for (int k = 0; k < blocks; ++k, offset += block)
        {
            fillSignal (buffer, offset);
            if (bad && k == 0)
            {
                buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
                buffer.setSample (1, 200, -std::numeric_limits<float>::infinity());
            }
            plugin->processBlock (buffer, midi);
            EXPECT_TRUE (allFinite (buffer)) << "block " << k << (bad ? " from the bad one" : "");
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    energy += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
        }
        return energy;
    };

    energyOfBlocks (300, false); // past the modules' fade-in and the flutter's slow start
    const double before = energyOfBlocks (40, false);
    energyOfBlocks (40, true);
    const double after = energyOfBlocks (40, false);
    EXPECT_GT (after, 0.5 * before);
    EXPECT_LT (after, 2.0 * before);

    // While Master Bypass fades to the dry signal, the dry copy is mixed in too.
    plugin->getParameters()[masterBypass]->setValue (0.0f);
    energyOfBlocks (1, true);
    plugin->releaseResources();
}

// Subnormal input with Mix at 0: the output is the dry signal, whose last step adds the input to a
// product of zero. With denormals treated as zero, as every process call must run, that gives
// exactly 0; otherwise the subnormal input itself. The host thread's own flags stay as they were.
TEST (Vst3BadInput, ProcessCallsRunWithDenormalsFlushed)
{
   #if defined(__SSE__) || defined(_M_X64)
    const unsigned int hostFlags = _mm_getcsr();
    ASSERT_EQ (hostFlags & 0x8040u, 0u) << "the test needs a host thread that keeps denormals";

    constexpr int block = 512;
    auto plugin = loadPlugin (44100.0, block);
    ASSERT_NE (plugin, nullptr);
    plugin->getParameters()[masterMix]->setValue (0.0f);
    plugin->prepareToPlay (44100.0, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    float largest = 0.0f;
    for (int k = 0; k < 20; ++k)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f);
        plugin->processBlock (buffer, midi);
        EXPECT_EQ (_mm_getcsr(), hostFlags) << "block " << k;
        if (k >= 2) // past the 10 ms ramp of the mix
            largest = std::max<float> ({ largest, buffer.getMagnitude (0, 0, block), buffer.getMagnitude (1, 0, block) });
    }
    EXPECT_EQ (largest, 0.0f);
    plugin->releaseResources();
   #else
    GTEST_SKIP() << "no SSE control register here";
   #endif
}
