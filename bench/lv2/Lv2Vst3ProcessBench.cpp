// The audio thread's cost per block of the built plug-ins, each loaded from its file as a host loads
// it: Grainfold.lv2 through lilv (run), Grainfold.vst3 through JUCE's VST3 host (processBlock, with
// JUCE's host-side glue) and through its IAudioProcessor directly (process). Stereo, 48 kHz, default
// settings, blocks of 512 and 64 samples; each block gets the same input.
//   grainfold_lv2_bench [--benchmark_filter=...]
#include <juce_audio_processors/juce_audio_processors.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#pragma GCC diagnostic pop

#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// Ports 0 to 26 are the controls; the audio ports follow, with inputs at 27 and 28 and outputs at
// 29 and 30, as they are connected below.
constexpr uint32_t firstAudioPort = 27, numControlPorts = 27;
constexpr const char* lv2Uri = "https://www.morrowtone.com/plugins/grainfold";

/** A temporary settings root whose maker-wide file switches notifications off. */
struct SettingsRoot
{
    SettingsRoot()
    {
        // The temporary name is only used as a folder path: creating the nested Settings folder
        // under it creates the folder too.
        folder = juce::File::createTempFile ("grainfold-lv2-bench");
        folder.getChildFile ("Morrowtone/Settings").createDirectory();
        ::setenv ("MORROWTONE_DOCUMENTS", folder.getFullPathName().toRawUTF8(), 1);
        // The file is written before any plug-in is loaded, because main makes this object before
        // the first benchmark runs, so every instance reads it when it starts.
        juce::XmlElement settings ("MORROWTONE_GLOBAL_SETTINGS");
        settings.setAttribute (juce::Identifier ("MW-pn1"), 0);
        settings.writeTo (folder.getChildFile ("Morrowtone/Settings/Morrowtone.mws"), {});
    }
    // Removes the whole tree, settings file included, when main returns, after JUCE has shut down.
    ~SettingsRoot() { folder.deleteRecursively(); }

    juce::File folder;
};

// Two channels of a 0.25-amplitude sine, with channel 1 shifted by one radian; for example, sample
// 0 is 0 on channel 0 and about 0.21 on channel 1.
std::vector<std::vector<float>> testSignal (int block)
{
    std::vector<std::vector<float>> in (2, std::vector<float> ((size_t) block));
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < in[c].size(); ++i)
            in[c][i] = 0.25f * std::sin (0.05f * (float) i + (float) c);
    return in;
}

// -- LV2 through lilv ------------------------------------------------------------------------------

LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    auto& uris = *static_cast<std::vector<std::string>*> (handle);
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i + 1;
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

void BM_Lv2Run (benchmark::State& state)
{
    const auto block = (uint32_t) state.range (0);
    LilvWorld* world = lilv_world_new();
    // lilv takes a bundle as a directory URI, which ends in a slash.
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, GRAINFOLD_LV2_BUNDLE "/");
    lilv_world_load_bundle (world, bundle);
    LilvNode* uri = lilv_new_uri (world, lv2Uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

    std::vector<std::string> uris;
    LV2_URID_Map map { &uris, mapUri };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature* features[] = { &mapFeature, nullptr };
    // Only URID mapping is offered; if the URI is not in the bundle, plugin is null and the
    // benchmark is skipped.
    LilvInstance* instance = plugin != nullptr ? lilv_plugin_instantiate (plugin, rate, features) : nullptr;
    if (instance == nullptr)
        state.SkipWithError ("the built Grainfold.lv2 makes no instance");
    else
    {
        // Every control port at its Turtle default, as a host starts it.
        std::vector<float> controls (numControlPorts, 0.0f);
        // The plug-in keeps pointers into controls, so the vector must not be resized after these
        // connections and must outlive the instance.
        for (uint32_t i = 0; i < numControlPorts; ++i)
        {
            LilvNode* def = nullptr;
            // The default comes back as a new node owned here, which is freed once its value is
            // read; a port with no default stays at 0.
            lilv_port_get_range (plugin, lilv_plugin_get_port_by_index (plugin, i), &def, nullptr, nullptr);
            controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        auto in = testSignal ((int) block);
        std::vector<std::vector<float>> out (2, std::vector<float> (block));
        for (uint32_t c = 0; c < 2; ++c)
        {
            // Inputs and outputs are separate buffers, so the input is never overwritten and every
            // run sees the same block.
            lilv_instance_connect_port (instance, firstAudioPort + c, in[c].data());
            lilv_instance_connect_port (instance, firstAudioPort + 2 + c, out[c].data());
        }
        // Activation comes after every port is connected and before the first run, as LV2
        // requires.
        lilv_instance_activate (instance);

        for (auto _ : state)
        {
            lilv_instance_run (instance, block);
            // Reading the first output sample keeps the run from being optimised away.
            benchmark::DoNotOptimize (out[0][0]);
        }
        // Items are samples per channel, so the rate reads as samples processed per second.
        state.SetItemsProcessed ((int64_t) state.iterations() * block);

        // The instance is torn down before the nodes and the world, which own the plugin
        // description it was made from. The skip path still frees those three.
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_node_free (uri);
    lilv_node_free (bundle);
    lilv_world_free (world);
}

// -- VST3 through JUCE's host ----------------------------------------------------------------------

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (int block)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // The first type found in the file is used; when none is found, plugin is null and the caller
    // skips.
    format.findAllTypesForFile (types, GRAINFOLD_VST3_PATH);
    juce::String error;
    // The error text is not reported; a failed load only shows as a null plugin.
    auto plugin = types.isEmpty() ? nullptr : format.createInstanceFromDescription (*types[0], rate, block, error);
    if (plugin != nullptr)
    {
        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add (juce::AudioChannelSet::stereo());
        stereo.outputBuses.add (juce::AudioChannelSet::stereo());
        // The result of setBusesLayout is not checked. prepareToPlay then takes the block size as
        // its maximum.
        plugin->setBusesLayout (stereo);
        plugin->prepareToPlay (rate, block);
    }
    return plugin;
}

void BM_Vst3JuceProcessBlock (benchmark::State& state)
{
    const auto block = (int) state.range (0);
    auto plugin = loadVst3 (block);
    if (plugin == nullptr)
    {
        state.SkipWithError ("the built Grainfold.vst3 makes no instance");
        return;
    }
    const auto in = testSignal (block);
    // JUCE processes in place, so the input is copied in again on each iteration, and that copy
    // counts in the timing.
    juce::AudioBuffer<float> buffer (2, block);
    // Stays empty: no MIDI is sent.
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, in[(size_t) c].data(), block);
        plugin->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
    // Resources are released here, before the plugin is destroyed at the end of the scope.
    plugin->releaseResources();
}

void BM_Vst3Process (benchmark::State& state)
{
    const auto block = (int) state.range (0);
    auto plugin = loadVst3 (block);
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    if (plugin != nullptr)
    {
        struct Visitor final : juce::ExtensionsVisitor
        {
            // Only the VST3 visit is overridden; any other kind of plug-in leaves component null.
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        plugin->getExtensions (visitor);
        void* obj = nullptr;
        if (visitor.component != nullptr
            && visitor.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, &obj) == Steinberg::kResultOk)
            processor = static_cast<Steinberg::Vst::IAudioProcessor*> (obj);
    }
    if (processor == nullptr)
    {
        state.SkipWithError ("the built Grainfold.vst3 gives no IAudioProcessor");
        return;
    }

    auto in = testSignal (block);
    std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) block));
    // The channel pointer arrays must outlive data, which only holds pointers to them.
    float* inPointers[] = { in[0].data(), in[1].data() };
    float* outPointers[] = { out[0].data(), out[1].data() };
    Steinberg::Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inPointers;
    outBus.channelBuffers32 = outPointers;
    // Fields not set below keep ProcessData's defaults, so no parameter changes, events or process
    // context are passed.
    Steinberg::Vst::ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = block;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;

    for (auto _ : state)
    {
        // This calls the component directly, with no JUCE conversion around it. Input and output
        // stay in separate buffers, so no copy is needed per block.
        processor->process (data);
        benchmark::DoNotOptimize (out[0][0]);
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
    // The reference from queryInterface is released before the plugin is released.
    processor->release();
    plugin->releaseResources();
}
} // namespace

// Each benchmark runs at 512 and then at 64 samples, and is reported in microseconds.
BENCHMARK (BM_Lv2Run)->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Vst3JuceProcessBlock)->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Vst3Process)->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // Initialize removes the flags it knows; any argument left over ends the program with status
    // 1.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // This is declared before the JUCE initialiser, so it is destroyed after JUCE shuts down, and
    // the folder is only removed once nothing is using it.
    SettingsRoot settingsRoot;
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
