// The built Grainfold.vst3 at every rate it takes sounds as at 48 kHz: all parameters at their
// defaults, a 0.25 sine for three seconds (the vinyl flutter fades in over about a second), and the
// level of the last second within 1 dB of the level at 48 kHz.
#include "HostedPlugin.h"

#include <cmath>

using namespace grainfold::test;

namespace
{
/** The RMS of the last second of three seconds of a 0.25 sine at 1 kHz, both channels. */
double levelOfLastSecond (double rate)
{
    constexpr int block = 4096;
    auto plugin = loadPlugin (rate, block);
    if (plugin == nullptr)
        return 0.0;
    plugin->prepareToPlay (rate, block);

    const auto total = (juce::int64) std::llround (3.0 * rate);
    const auto lastSecond = total - (juce::int64) std::llround (rate);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double sum = 0.0;
    juce::int64 counted = 0;

    for (juce::int64 start = 0; start < total; start += block)
    {
        const auto n = (int) std::min<juce::int64> (block, total - start);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const auto s = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (start + i) / rate);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
        plugin->processBlock (buffer, midi);

        for (int i = 0; i < n; ++i)
            if (start + i >= lastSecond)
                for (int c = 0; c < 2; ++c, ++counted)
                    sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    }

    plugin->releaseResources();
    return counted > 0 ? std::sqrt (sum / (double) counted) : 0.0;
}
} // namespace

TEST (Vst3Rates, TheDefaultsSoundAsAt48kHzAtEveryRate)
{
    const double reference = levelOfLastSecond (48000.0);
    ASSERT_GT (reference, 0.01);

    for (const double rate : { 44100.0, 96000.0, 192000.0, 384000.0, 576000.0, 672000.0, 705600.0, 768000.0 })
    {
        const double level = levelOfLastSecond (rate);
        const double difference = 20.0 * std::log10 (std::max (level, 1.0e-9) / reference);
        EXPECT_LE (std::abs (difference), 1.0) << rate << " Hz: RMS " << level << " against " << reference
                                               << " at 48 kHz (" << difference << " dB)";
    }
}
