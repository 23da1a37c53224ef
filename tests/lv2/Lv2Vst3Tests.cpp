// The LV2 bundle against the built Grainfold.vst3 (through JUCE's VST3 host): the same settings,
// the same input and the same block sizes give the same samples, bit for bit, and the same state.
#include "Lv2Host.h"
#include "StateChunk.h"

#include "host/ComponentState.h"

using namespace grainfold::lv2test;

namespace
{
// Each test renders the same settings, signal and block size through the LV2 instance and through
// the VST3 plug-in loaded in JUCE's host, then compares them. The outputs must agree bit for bit
// and the saved processor chunks byte for byte. Parameters are addressed by the same index in
// both: the LV2 port number, with the plain value going to the port and the normalised value to
// the VST3 parameter. Two more checks compare port defaults with a fresh VST3 instance's state,
// and load a VST3 state into an LV2 instance.
constexpr double rate = 48000.0;
// 24000 samples, half a second at 48 kHz, with the automation applied half way at 12000.
constexpr uint64_t renderLength = 24000;
constexpr uint64_t changeAt = 12000;

/** One parameter set the same way in both formats: the port value, and the normalised value a
    VST3 host sets for it. Every pair here is one the port mapping gives exactly. */
struct Setting
{
    // The LV2 port number, also used as the VST3 parameter index in renderVst3.
    uint32_t port;
    float value, normalised;
};

// The vinyl's noise is seeded per instance: it stays silent here, so two instances can agree.
const std::vector<Setting> vinylQuiet { { vinylDust, 0, 0 }, { vinylNoise, 0, 0 }, { vinylBypass, 0, 0 } };

struct Case
{
    const char* name;
    std::vector<Setting> settings;
};

std::vector<Case> cases()
{
    auto with = [] (std::vector<Setting> s)
    {
        // The vinyl settings go first, so the case's own settings are applied after them.
        s.insert (s.begin(), vinylQuiet.begin(), vinylQuiet.end());
        return s;
    };
    return {
        { "defaults", with ({}) },
        { "every module driven", with ({ { compressorAmount, 75, 0.75f }, { compressorEnvelope, 25, 0.25f },
                                         { distortionDrive, 75, 0.75f }, { distortionColor, 50, 0.5f },
                                         { reverbAmount, 25, 0.25f }, { reverbSize, 75, 0.75f },
                                         { reverbColor, 25, 0.25f }, { eqTilt, 6, 0.75f }, { eqCutoff, 10000, 1 },
                                         { samplerBits, 9, 0.25f }, { masterMix, 75, 0.75f },
                                         { masterGain, 0.75f, 0.75f } }) },
        { "modules switched off", with ({ { compressorBypass, 0, 0 }, { reverbBypass, 0, 0 }, { eqTilt, -6, 0.25f },
                                          { eqCutoff, 100, 0 }, { samplerBits, 19, 0.75f }, { samplerRate, 0.1f, 0 },
                                          { masterMix, 50, 0.5f }, { masterGain, 0.25f, 0.25f } }) },
        { "plug-in bypassed", with ({ { masterBypass, 0, 0 } }) },
    };
}

// Half way through every render the host moves two parameters.
const std::vector<Setting> automation { { masterGain, 1, 1 }, { reverbSize, 25, 0.25f }, { samplerBits, 14, 0.5f } };

struct Render
{
    std::vector<std::vector<float>> out;
    std::string chunk;
};

Render renderLv2 (const Layout& layout, const std::vector<Setting>& settings, uint32_t block)
{
    Render r;
    Instance lv2 (layout, rate);
    if (! lv2.ok())
    {
        ADD_FAILURE() << "no instance";
        return r;
    }
    // One growing vector per output channel; each block's samples are appended to it.
    r.out.assign (layout.out, {});
    lv2.activate();
    for (const auto& s : settings)
        lv2.controls[s.port] = s.value;

    for (uint64_t offset = 0; offset < renderLength; offset += block)
    {
        // The automation lands in the block that contains sample 12000: with a block of 511 that
        // block starts at 12264, and with 20000 it starts at 20000.
        if (offset >= changeAt && offset < changeAt + block)
            for (const auto& s : automation)
                lv2.controls[s.port] = s.value;
        // The last block is shortened to what is left: with 511, forty-six full blocks reach 23506
        // and the last has 494 samples.
        const auto n = (uint32_t) std::min<uint64_t> (block, renderLength - offset);
        lv2.runSignal (n, offset);
        for (uint32_t c = 0; c < layout.out; ++c)
            r.out[c].insert (r.out[c].end(), lv2.outputs[c].begin(), lv2.outputs[c].begin() + n);
    }
    r.chunk = lv2.chunk();
    return r;
}

Render renderVst3 (const Layout& layout, const std::vector<Setting>& settings, uint32_t block)
{
    Render r;
    auto plugin = grainfold::test::loadPlugin (rate, (int) block);
    if (plugin == nullptr || ! plugin->setBusesLayout (grainfold::test::hostLayout ((int) layout.in, (int) layout.out)))
    {
        ADD_FAILURE() << "no VST3 instance for " << layout.name;
        return r;
    }
    r.out.assign (layout.out, {});
    plugin->prepareToPlay (rate, (int) block);
    auto& params = plugin->getParameters();
    for (const auto& s : settings)
        params[(int) s.port]->setValue (s.normalised);

    // processBlock works in place, so the buffer needs as many channels as the larger of the input
    // and output counts.
    juce::AudioBuffer<float> buffer ((int) std::max (layout.in, layout.out), (int) block);
    juce::MidiBuffer midi;
    for (uint64_t offset = 0; offset < renderLength; offset += block)
    {
        if (offset >= changeAt && offset < changeAt + block)
            for (const auto& s : automation)
                params[(int) s.port]->setValue (s.normalised);
        const auto n = (int) std::min<uint64_t> (block, renderLength - offset);
        // Resizes to this block's length without keeping old contents and without reallocating.
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        // Cleared so every channel past the inputs starts at zero, as an unconnected LV2 input
        // does.
        buffer.clear();
        for (uint32_t c = 0; c < layout.in; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample ((int) c, i, signalAt (c, offset + (uint64_t) i));
        plugin->processBlock (buffer, midi);
        for (uint32_t c = 0; c < layout.out; ++c)
            r.out[c].insert (r.out[c].end(), buffer.getReadPointer ((int) c), buffer.getReadPointer ((int) c) + n);
    }
    // Only the processor's own chunk is taken from the component state, so it can be compared with
    // the LV2 chunk.
    r.chunk = processorChunkIn (grainfold::test::stateOf (*plugin));
    plugin->releaseResources();
    return r;
}

/** Empty when the two renders agree bit for bit; otherwise where and by how much they differ. */
std::string firstDifference (const Render& lv2, const Render& vst3)
{
    if (lv2.out.size() != vst3.out.size())
        return "channel counts differ";
    for (size_t c = 0; c < lv2.out.size(); ++c)
    {
        if (lv2.out[c].size() != vst3.out[c].size())
            return "lengths differ on channel " + std::to_string (c);
        for (size_t i = 0; i < lv2.out[c].size(); ++i)
            if (std::memcmp (&lv2.out[c][i], &vst3.out[c][i], sizeof (float)) != 0)
                return "channel " + std::to_string (c) + ", sample " + std::to_string (i) + ": LV2 "
                     + std::to_string (lv2.out[c][i]) + ", VST3 " + std::to_string (vst3.out[c][i]);
    }
    return {};
}

double energyOf (const Render& r)
{
    // Sum of squares over every sample of every channel.
    double e = 0.0;
    for (const auto& channel : r.out)
        for (float s : channel)
            e += (double) s * s;
    return e;
}
} // namespace

TEST (Lv2AgainstVst3, SameSamplesAndStateAtTheSameSettingsAndBlockSizes)
{
    struct Run { const Layout& layout; uint32_t block; };
    // Block sizes 1, 511, 8192 and 20000 reach both the shortened last block and the single
    // mid-render automation block; the other layouts are mixed in at some of them.
    const std::vector<Run> runs { { layouts[0], 1 }, { layouts[0], 511 }, { layouts[0], 8192 }, { layouts[0], 20000 },
                                  { layouts[1], 511 }, { layouts[2], 511 }, { layouts[1], 20000 }, { layouts[2], 1 } };

    for (const auto& c : cases())
    {
        for (const auto& run : runs)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + run.layout.name + ", block " + std::to_string (run.block));
            const auto lv2 = renderLv2 (run.layout, c.settings, run.block);
            const auto vst3 = renderVst3 (run.layout, c.settings, run.block);
            // An empty string means the two renders agree bit for bit.
            EXPECT_EQ (firstDifference (lv2, vst3), "");
            EXPECT_GT (energyOf (lv2), 1.0) << "the render carries sound";
            // On a mismatch both chunks are printed without their first eight bytes.
            EXPECT_EQ (lv2.chunk, vst3.chunk) << "LV2:\n" << lv2.chunk.substr (8) << "\nVST3:\n" << vst3.chunk.substr (8);
        }
    }
}

TEST (Lv2AgainstVst3, PortDefaultsAreTheProcessorsDefaults)
{
    // A host starts every port at its Turtle default; the plug-in must then hold the state a fresh
    // VST3 instance holds, value for value.
    auto plugin = grainfold::test::loadPlugin (rate, 512);
    ASSERT_NE (plugin, nullptr);
    const auto vst3Chunk = processorChunkIn (grainfold::test::stateOf (*plugin));

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        Instance lv2 (layout, rate);
        ASSERT_TRUE (lv2.ok());
        lv2.activate();
        // One run lets the instance take the ports' starting values before the chunk is read.
        lv2.runSignal (512, 0);
        EXPECT_EQ (lv2.chunk(), vst3Chunk) << "LV2:\n" << lv2.chunk().substr (8) << "\nVST3:\n" << vst3Chunk.substr (8);
    }
}

TEST (Lv2AgainstVst3, AVst3StateLoadsIntoTheLv2Instance)
{
    auto plugin = grainfold::test::loadPlugin (rate, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, 512);
    // Index 1 of cases() is the every-module-driven set, which moves EQTilt to 6, normalised 0.75.
    const auto driven = cases()[1].settings;
    for (const auto& s : driven)
        plugin->getParameters()[(int) s.port]->setValue (s.normalised);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    plugin->processBlock (buffer, midi);
    const auto component = grainfold::test::stateOf (*plugin);
    plugin->releaseResources();

    const auto vst3Chunk = processorChunkIn (component);
    ASSERT_NE (settingsOf (vst3Chunk), nullptr);

    Instance lv2 (layouts[0], rate);
    ASSERT_TRUE (lv2.ok());
    const auto before = lv2.chunk();
    // A fresh instance must differ from the VST3 state, so a successful restore is visible in the
    // chunk.
    ASSERT_NE (before, vst3Chunk);
    EXPECT_EQ (lv2.restore (StateRecord::withChunk (vst3Chunk)), LV2_STATE_SUCCESS);
    EXPECT_EQ (lv2.chunk(), vst3Chunk);
    EXPECT_DOUBLE_EQ (savedValue (lv2.chunk(), "EQTilt"), 0.75);
}
