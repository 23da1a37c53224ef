/*
 * Loads the built Grainfold.vst3 through JUCE's VST3 hosting and checks it as a host would. The
 * checks cover its description, its 27 parameters and their texts, the bus layouts it accepts, and
 * audio that stays finite across many rates and block sizes. They also cover automation sent from
 * other threads, repeated prepare and release, and the timing of a module's fade-out. Each test
 * creates its own instance with loadPlugin, so no state carries over from one test to the next.
 */
#include "HostedPlugin.h"

#include <atomic>
#include <thread>

using namespace grainfold::test;

TEST (Vst3Host, DescribesThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // The bundle must describe exactly one plug-in type.
    format.findAllTypesForFile (types, vst3Path());
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, juce::String ("Grainfold"));
    EXPECT_EQ (types[0]->manufacturerName, juce::String ("Morrowtone"));
    EXPECT_EQ (types[0]->version, juce::String ("1.6.2"));
    EXPECT_FALSE (types[0]->isInstrument);
}

TEST (Vst3Host, ParametersInIndexOrderWithTheirTexts)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // 27 parameters: the 26 in the table below, with the host bypass last at index 26.
    ASSERT_EQ (params.size(), 27);
    EXPECT_EQ (params[26]->getName (64), juce::String ("Bypass"));

    struct Row { const char* name; const char* atZero; const char* atDefault; const char* atOne; };
    const Row rows[] = {
        { "Compressor Amount", "0%", "50%", "100%" },   { "Compressor Envelope", "0%", "50%", "100%" },
        { "Compressor Bypass", "off", "on", "on" },      { "Distortion Drive", "0%", "5%", "100%" },
        { "Distortion Color", "0%", "0%", "100%" },      { "Distortion Bypass", "off", "on", "on" },
        { "Reverb Amount", "0%", "5%", "100%" },         { "Reverb Size", "0%", "50%", "100%" },
        { "Reverb Color", "0%", "50%", "100%" },         { "Reverb Bypass", "off", "on", "on" },
        { "EQ Tilt", "12.0dB", "0.0dB", "12.0dB" },      { "EQ Cutoff", "100Hz", "1000Hz", "10000Hz" },
        { "EQ Bypass", "off", "on", "on" },              { "Vinyl Dust", "0%", "25%", "100%" },
        { "Vinyl Dust Rate", "0%", "25%", "100%" },      { "Vinyl Noise", "0%", "25%", "100%" },
        { "Vinyl WOW", "0%", "0%", "100%" },             { "Vinyl Record Age", "0%", "0%", "100%" },
        { "Vinyl Stereo", "0%", "100%", "100%" },        { "Vinyl Bypass", "off", "on", "on" },
        { "Sampler Bits", "4bits", "24bits", "24bits" }, { "Sampler Rate", "0.100x", "1.000x", "1.000x" },
        { "Sampler Bypass", "off", "on", "on" },         { "Master Mix", "0%", "100%", "100%" },
        { "Master Gain", "-inf dB", "-6.0 dB", "0.0 dB" }, { "Master Bypass", "off", "on", "on" },
    };

    // Each parameter's text is checked at 0, at its own default and at 1. EQ Tilt shows "12.0dB"
    // at both ends, so its sign does not appear in the text.
    for (int i = 0; i < 26; ++i)
    {
        SCOPED_TRACE (rows[i].name);
        auto* p = params[i];
        EXPECT_EQ (p->getName (64), juce::String (rows[i].name));
        EXPECT_EQ (p->getText (0.0f, 64), juce::String (rows[i].atZero));
        EXPECT_EQ (p->getText (p->getDefaultValue(), 64), juce::String (rows[i].atDefault));
        EXPECT_EQ (p->getText (1.0f, 64), juce::String (rows[i].atOne));
    }

    EXPECT_NEAR (params[0]->getValueForText ("75%"), 0.75f, 1.0e-6f);
    // The cutoff runs from 100Hz to 10000Hz. 1000Hz lands at 0.5, half way between them on a log
    // scale.
    EXPECT_NEAR (params[11]->getValueForText ("1000Hz"), 0.5f, 1.0e-6f);
    // 14bits is half way between 4 and 24, so it maps to (14 - 4) / 20 = 0.5.
    EXPECT_NEAR (params[20]->getValueForText ("14bits"), 0.5f, 1.0e-6f);
    // The gain tops out at 0.0 dB, so +3 dB is clamped to 1.
    EXPECT_NEAR (params[24]->getValueForText ("+3 dB"), 1.0f, 1.0e-6f);
    EXPECT_EQ (params[25]->getValueForText ("OFF"), 1.0f);
}

TEST (Vst3Host, LayoutsAndAudio)
{
    struct Case { int in, out; };
    for (const auto c : { Case { 1, 1 }, Case { 1, 2 }, Case { 2, 2 } })
    {
        SCOPED_TRACE (juce::String (c.in) + "->" + juce::String (c.out));
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->setBusesLayout (hostLayout (c.in, c.out)));
        plugin->prepareToPlay (48000.0, 256);

        // The buffer needs the larger of the input and output channel counts, because processing
        // happens in place.
        juce::AudioBuffer<float> buffer (juce::jmax (c.in, c.out), 256);
        juce::MidiBuffer midi;
        float energyOut1 = 0.0f;
        for (int k = 0; k < 40; ++k)
        {
            fillSignal (buffer, k * 256);
            plugin->processBlock (buffer, midi);
            ASSERT_TRUE (allFinite (buffer));
            // Only stereo outputs have a channel 1. Its peak magnitudes are summed over all 40
            // blocks.
            if (c.out == 2)
                energyOut1 += buffer.getMagnitude (1, 0, 256);
        }
        if (c.in == 1 && c.out == 2)
            EXPECT_GT (energyOut1, 0.0f) << "the second output carries the processed mono signal";
        plugin->releaseResources();
    }

    auto plugin = loadPlugin();
    // A stereo input to a mono output must be refused.
    EXPECT_FALSE (plugin->setBusesLayout (hostLayout (2, 1))) << "other layouts are refused";
}

TEST (Vst3Host, BlockSizesAndSampleRates)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::MidiBuffer midi;

    for (double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        for (int block : { 1, 17, 64, 333, 512, 1024, 4096, 8192 })
        {
            plugin->prepareToPlay (rate, block);
            juce::AudioBuffer<float> buffer (2, block);
            // Runs about 0.3 seconds of audio, and at least 2 blocks. For example, 48000 Hz with
            // 512-sample blocks gives 14400 / 512 = 28 blocks. 8000 Hz with 8192-sample blocks
            // gives 0, which is raised to 2.
            const int blocks = juce::jmax (2, (int) (rate * 0.3) / block); // past the modules' fade-in
            for (int k = 0; k < blocks; ++k)
            {
                // Hosts may also send shorter blocks than prepared.
                const int n = (k % 3 == 2) ? juce::jmax (1, block / 2) : block;
                // The final true avoids reallocation, so shrinking and regrowing within the
                // prepared size keeps the same memory.
                buffer.setSize (2, n, false, false, true);
                fillSignal (buffer, k * block);
                plugin->processBlock (buffer, midi);
                ASSERT_TRUE (allFinite (buffer)) << rate << " Hz, block " << block;
            }
            plugin->releaseResources();
        }
    }
}

TEST (Vst3Host, AutomationFromOtherThreadsWhileAudioRuns)
{
    auto plugin = loadPlugin (44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 256);

    std::atomic<bool> running { true };
    std::vector<std::thread> writers;
    // Three writers, seeded 1 to 3, keep setting every parameter to random values until running is
    // cleared. They keep going through the reprepares below.
    for (int t = 0; t < 3; ++t)
        writers.emplace_back ([&, t]
        {
            juce::Random random (t + 1);
            while (running.load())
                for (auto* p : plugin->getParameters())
                    p->setValue (random.nextFloat());
        });

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int k = 0; k < 2000 && finite; ++k)
    {
        // Reprepares at blocks 250, 750, 1250 and 1750. It switches to 48000 Hz with 1024-sample
        // blocks at 250 and 1250, and back to 44100 Hz with 256-sample blocks at 750 and 1750. The
        // audio buffer stays at 256 samples throughout.
        if (k % 500 == 250)
        {
            plugin->releaseResources();
            plugin->prepareToPlay (k % 1000 == 250 ? 48000.0 : 44100.0, k % 1000 == 250 ? 1024 : 256);
        }
        buffer.setSize (2, 256, false, false, true);
        fillSignal (buffer, k * 256);
        plugin->processBlock (buffer, midi);
        finite = allFinite (buffer);
    }

    // The writers are stopped and joined before the check. They capture plugin by reference, so
    // they must not outlive it.
    running.store (false);
    for (auto& w : writers)
        w.join();
    EXPECT_TRUE (finite);
}

TEST (Vst3Host, PrepareAndReleaseRepeated)
{
    for (int round = 0; round < 3; ++round)
    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int k = 0; k < 20; ++k)
        {
            // The rate alternates between 44100 and 96000 Hz, and the prepared size cycles through
            // 64, 96, 128 and 160. The 64-sample buffer never exceeds the prepared size.
            plugin->prepareToPlay (k % 2 == 0 ? 44100.0 : 96000.0, 64 + 32 * (k % 4));
            buffer.setSize (2, 64, false, false, true);
            fillSignal (buffer, k);
            plugin->processBlock (buffer, midi);
            EXPECT_TRUE (allFinite (buffer));
            plugin->releaseResources();
        }
    }
}

TEST (Vst3Host, SwitchingAModuleOffFadesItOutOverFifteenHundredthsOfASecond)
{
    // Only the distortion runs, at full drive, with master gain 1: once its fade has ended the
    // output is the input itself. A switch arrives with the next block and the fade lasts
    // floor(0.15 x rate) samples from that block's start.
    constexpr double rate = 48000.0;
    // fade is floor(0.15 × 48000) = 7200 samples.
    constexpr int block = 256, fade = 7200;
    auto plugin = loadPlugin (rate, block);
    ASSERT_NE (plugin, nullptr);
    auto& params = plugin->getParameters();
    // Indices 2, 9, 12, 19 and 22 switch off the compressor, reverb, EQ, vinyl and sampler. Drive
    // (3), Master Mix (23) and Master Gain (24) are set to 1, which the table shows as 100% and
    // 0.0 dB.
    for (const auto& [index, value] : { std::pair { 2, 0.0f }, std::pair { 9, 0.0f }, std::pair { 12, 0.0f },
                                        std::pair { 19, 0.0f }, std::pair { 22, 0.0f }, std::pair { 3, 1.0f },
                                        std::pair { 24, 1.0f }, std::pair { 23, 1.0f } })
        params[index]->setValue (value);

    plugin->prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int offset = 0;
    // Half a second of warm-up, 94 blocks, gets past the fade-in. offset keeps running on, so the
    // test signal stays continuous.
    for (; offset < (int) rate / 2; offset += block)
    {
        fillSignal (buffer, offset);
        plugin->processBlock (buffer, midi);
    }

    params[5]->setValue (0.0f); // Distortion Bypass: off
    std::vector<float> in, out;
    // Runs fade + 8 blocks = 9248 samples, which rounds up to 37 whole blocks of 9472 samples.
    // Channel 0's input is recorded before processing and its output after.
    for (int done = 0; done < fade + 8 * block; done += block, offset += block)
    {
        fillSignal (buffer, offset);
        in.insert (in.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        plugin->processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    plugin->releaseResources();

    // Scans back from the end while each output sample equals its input. This finds where
    // pass-through began. The expected value is fade - 1 = 7199, give or take 2.
    int firstPlain = (int) out.size();
    while (firstPlain > 0 && out[(size_t) firstPlain - 1] == in[(size_t) firstPlain - 1])
        --firstPlain;
    EXPECT_NEAR (firstPlain, fade - 1, 2) << "samples until the output is the input again";
    // At sample 3600, half way through the fade, the output must still differ from the input.
    EXPECT_GT (std::abs (out[(size_t) fade / 2] - in[(size_t) fade / 2]), 1.0e-3f) << "half way, half the distortion";
}
