// The built Grainfold.vst3's IAudioProcessor called directly, as a host calls it: a block of the
// host's buffers wired into a ProcessData, the host's parameter changes, and the hosted instance
// with its raw component and audio processor.
#pragma once

#include "ComponentState.h"

#include "common/Watchdog.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <limits>
#include <vector>

namespace grainfold::test
{
constexpr float untouched = 7.0f; // what output buffers hold before a call; no plug-in writes it

/** One block of host buffers, two input and two output channels, wired into a ProcessData. */
struct HostBlock
{
    explicit HostBlock (int numSamples, int offset = 0)
        : in (2, std::vector<float> ((size_t) numSamples)), out (2, std::vector<float> ((size_t) numSamples, untouched))
    {
        for (size_t c = 0; c < 2; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
                in[c][(size_t) i] = 0.25f * std::sin (0.05f * (float) (offset + i) + (float) c);
            inPointers[c] = in[c].data();
            outPointers[c] = out[c].data();
        }

        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inPointers;
        outBus.channelBuffers32 = outPointers;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }

    HostBlock (const HostBlock&) = delete;

    bool outputUntouched() const
    {
        for (const auto& channel : out)
            for (float s : channel)
                if (s != untouched)
                    return false;
        return true;
    }

    float peak() const
    {
        float p = 0.0f;
        for (const auto& channel : out)
            for (float s : channel)
                p = std::isfinite (s) ? std::max (p, std::abs (s)) : std::numeric_limits<float>::infinity();
        return p;
    }

    /** The RMS of both output channels over the samples from the given one on. */
    double rmsFrom (int first) const
    {
        double sum = 0.0;
        size_t count = 0;
        for (const auto& channel : out)
            for (size_t i = (size_t) first; i < channel.size(); ++i, ++count)
                sum += (double) channel[i] * channel[i];
        return count > 0 ? std::sqrt (sum / (double) count) : 0.0;
    }

    std::vector<std::vector<float>> in, out;
    float* inPointers[2] {};
    float* outPointers[2] {};
    Steinberg::Vst::AudioBusBuffers inBus, outBus;
    Steinberg::Vst::ProcessData data;
};

/** The host's parameter changes for one call: one parameter moved to one value at the first sample.
    A row may make the counts lie; a point asked for outside the count is noted. */
class HostParameterChange final : public Steinberg::Vst::IParameterChanges, public Steinberg::Vst::IParamValueQueue
{
public:
    HostParameterChange (Steinberg::Vst::ParamID parameter, double newValue) : id (parameter), value (newValue) {}

    Steinberg::int32 parameterCount = 1, pointCount = 1;
    bool askedOutsideThePoints = false;

    Steinberg::int32 PLUGIN_API getParameterCount() override { return parameterCount; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index == 0 ? this : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return pointCount; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& v) override
    {
        if (index < 0 || index >= pointCount)
            askedOutsideThePoints = true;
        if (index != 0)
            return Steinberg::kResultFalse;
        offset = 0;
        v = value;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::ParamID id;
    double value;
};

/** The built plug-in loaded by JUCE's host, with its raw component and audio processor. */
struct RawPlugin
{
    RawPlugin()
    {
        plugin = loadPlugin();
        if (plugin == nullptr)
            return;

        component = componentOf (*plugin);
        void* obj = nullptr;
        if (component != nullptr && component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, &obj) == Steinberg::kResultOk)
            processor = static_cast<Steinberg::Vst::IAudioProcessor*> (obj);
    }

    ~RawPlugin()
    {
        if (processor != nullptr)
            processor->release();
    }

    bool ok() const { return processor != nullptr; }

    /** What JUCE's host does to start: setup, buses, setActive, setProcessing. */
    void start (double rate, int maxBlock) { plugin->prepareToPlay (rate, maxBlock); }

    Steinberg::tresult setup (double rate, Steinberg::int32 maxBlock)
    {
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, maxBlock, rate };
        return processor->setupProcessing (setup);
    }

    Steinberg::tresult process (HostBlock& block)
    {
        const Watchdog watchdog ("IAudioProcessor::process");
        return processor->process (block.data);
    }

    /** The peak of total samples of the test signal run in calls of blockSize each. */
    float peakOfRun (int total, int blockSize)
    {
        float peak = 0.0f;
        for (int start = 0; start < total; start += blockSize)
        {
            HostBlock block (std::min (blockSize, total - start), start);
            EXPECT_EQ (process (block), Steinberg::kResultTrue);
            peak = std::max (peak, block.peak());
        }
        return peak;
    }

    /** The VST3 id of a parameter, by its index in the plug-in's list. */
    Steinberg::Vst::ParamID parameterId (int index) const
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (plugin->getParameters()[index]);
        return hosted != nullptr ? (Steinberg::Vst::ParamID) hosted->getParameterID().getLargeIntValue() : 0;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

/** The processor's own value of a parameter, as its component state holds it (-1 when unreadable). */
inline double processorValueOf (juce::AudioPluginInstance& plugin, const char* attribute)
{
    const auto state = stateOf (plugin);
    if (state.size() <= chunkStart)
        return -1.0;
    const auto settings = juce::AudioProcessor::getXmlFromBinary (state.data() + chunkStart, (int) (state.size() - chunkStart));
    return settings != nullptr ? settings->getDoubleAttribute (attribute, -1.0) : -1.0;
}
} // namespace grainfold::test
