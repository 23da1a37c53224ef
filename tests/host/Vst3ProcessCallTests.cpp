// The built Grainfold.vst3's IAudioProcessor called as a careless host calls it: rates no unit
// can run at, maximum blocks of zero or less, blocks longer than announced, negative counts,
// missing bus arrays and channel pointers, audio before activation. Each call is refused with the
// format's error or processed with finite output no louder than a fresh instance gives the same
// audio (+6 dB), and the next well-formed call works.
#include "ComponentState.h"

#include "common/Watchdog.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace grainfold::test;
using namespace Steinberg;

namespace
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
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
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

    std::vector<std::vector<float>> in, out;
    float* inPointers[2] {};
    float* outPointers[2] {};
    Vst::AudioBusBuffers inBus, outBus;
    Vst::ProcessData data;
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
        if (component != nullptr && component->queryInterface (Vst::IAudioProcessor::iid, &obj) == kResultOk)
            processor = static_cast<Vst::IAudioProcessor*> (obj);
    }

    ~RawPlugin()
    {
        if (processor != nullptr)
            processor->release();
    }

    bool ok() const { return processor != nullptr; }

    /** What JUCE's host does to start: setup, buses, setActive, setProcessing. */
    void start (double rate, int maxBlock) { plugin->prepareToPlay (rate, maxBlock); }

    tresult setup (double rate, int32 maxBlock)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, rate };
        return processor->setupProcessing (setup);
    }

    tresult process (HostBlock& block)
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
            EXPECT_EQ (process (block), kResultTrue);
            peak = std::max (peak, block.peak());
        }
        return peak;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
};

/** The loudest a fresh instance at 44.1 kHz gets on total samples of the signal, in blocks of 512. */
float referencePeak (int total)
{
    RawPlugin fresh;
    if (! fresh.ok())
        return 0.0f;
    fresh.start (44100.0, 512);
    return fresh.peakOfRun (total, 512);
}

constexpr float sixDecibels = 2.0f;
} // namespace

TEST (Vst3ProcessCalls, SetupProcessingRefusesWhatTheUnitsCannotRun)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case { const char* name; double rate; int32 maxBlock; bool accepted; };
    const Case cases[] = {
        { "0.5 Hz", 0.5, 512, false },       { "1e-300 Hz", 1e-300, 512, false }, { "1 Hz", 1.0, 512, false },
        { "10 Hz", 10.0, 512, false },       { "NaN", nan, 512, false },          { "+inf", inf, 512, false },
        { "-inf", -inf, 512, false },        { "0 Hz", 0.0, 512, false },         { "-1 Hz", -1.0, 512, false },
        { "8 kHz", 8000.0, 512, true },      { "768 kHz", 768000.0, 512, true },  { "44.1 kHz", 44100.0, 512, true },
        { "maximum block 0", 44100.0, 0, false }, { "maximum block -1", 44100.0, -1, false },
        { "maximum block 1", 44100.0, 1, true },  { "768,001 Hz", 768001.0, 512, false }, { "3 GHz", 3e9, 512, false },
        { "maximum block 2^20", 44100.0, 1 << 20, true },
    };

    const float reference = referencePeak (4096);
    ASSERT_GT (reference, 0.0f);

    for (const auto& c : cases)
    {
        RawPlugin raw;
        ASSERT_TRUE (raw.ok());
        raw.start (44100.0, 512);
        ASSERT_EQ (raw.component->setActive (false), kResultOk);

        const auto answer = raw.setup (c.rate, c.maxBlock);
        EXPECT_EQ (answer, c.accepted ? kResultTrue : kResultFalse) << c.name;
        if (answer != (c.accepted ? kResultTrue : kResultFalse))
            continue; // a rate taken that should not be may crash the next call

        // Refused: the instance runs as set up before (44.1 kHz, 512); taken: at the new setup.
        ASSERT_EQ (raw.component->setActive (true), kResultOk) << c.name;
        const auto peak = raw.peakOfRun (4096, c.accepted ? std::max (1, std::min (c.maxBlock, 512)) : 512);
        EXPECT_LE (peak, sixDecibels * reference) << c.name;
    }
}

TEST (Vst3ProcessCalls, MalformedProcessCallsAreRefusedOrSurvived)
{
    enum Outcome { refused, processed, cleared };
    struct Case
    {
        const char* name;
        int prepared;                       // maximum block the instance is started with
        int length;                         // samples in the host's buffers
        std::function<void (RawPlugin&, HostBlock&)> spoil;
        Outcome outcome;
    };

    const auto nothing = [] (RawPlugin&, HostBlock&) {};
    const Case cases[] = {
        { "well formed", 512, 512, nothing, processed },
        { "numSamples -1", 512, 512, [] (RawPlugin&, HostBlock& b) { b.data.numSamples = -1; }, refused },
        { "numSamples INT_MIN", 512, 512, [] (RawPlugin&, HostBlock& b) { b.data.numSamples = std::numeric_limits<int32>::min(); }, refused },
        { "numSamples 0", 512, 512, [] (RawPlugin&, HostBlock& b) { b.data.numSamples = 0; }, processed },
        { "numSamples 1", 512, 1, nothing, processed },
        { "513 samples, maximum 512", 512, 513, nothing, processed },
        { "4096 samples, maximum 64", 64, 4096, nothing, processed },
        { "65536 samples, maximum 512", 512, 65536, nothing, processed },
        { "2^20 samples, maximum 2^20", 1 << 20, 1 << 20, nothing, processed },
        { "512 samples after the maximum was lowered to 64 while active", 512, 512,
          [] (RawPlugin& p, HostBlock&) { EXPECT_EQ (p.setup (44100.0, 64), kResultTrue); }, processed },
        { "numInputs 1, inputs null", 512, 512, [] (RawPlugin&, HostBlock& b) { b.data.inputs = nullptr; }, refused },
        { "numOutputs 1, outputs null", 512, 512, [] (RawPlugin&, HostBlock& b) { b.data.outputs = nullptr; }, refused },
        { "numInputs -1", 512, 512, [] (RawPlugin&, HostBlock& b) { b.data.numInputs = -1; }, refused },
        { "numOutputs -1", 512, 512, [] (RawPlugin&, HostBlock& b) { b.data.numOutputs = -1; }, refused },
        { "input channel array null", 512, 512, [] (RawPlugin&, HostBlock& b) { b.inBus.channelBuffers32 = nullptr; }, refused },
        { "output channel array null", 512, 512, [] (RawPlugin&, HostBlock& b) { b.outBus.channelBuffers32 = nullptr; }, refused },
        { "second input channel null", 512, 512, [] (RawPlugin&, HostBlock& b) { b.inPointers[1] = nullptr; }, refused },
        { "first output channel null", 512, 512, [] (RawPlugin&, HostBlock& b) { b.outPointers[0] = nullptr; }, refused },
        { "output channel null, 4096 samples, maximum 64", 64, 4096, [] (RawPlugin&, HostBlock& b) { b.outPointers[1] = nullptr; }, refused },
        { "input numChannels -1", 512, 512, [] (RawPlugin&, HostBlock& b) { b.inBus.numChannels = -1; }, refused },
        { "no buses, 512 samples", 512, 512, [] (RawPlugin&, HostBlock& b) { b.data.numInputs = b.data.numOutputs = 0; }, processed },
        { "before setActive", 0, 512, nothing, cleared },
        { "after setupProcessing, before setActive", 0, 512,
          [] (RawPlugin& p, HostBlock&) { EXPECT_EQ (p.setup (44100.0, 512), kResultTrue); }, cleared },
        { "after setActive (false)", 512, 512,
          [] (RawPlugin& p, HostBlock&) { EXPECT_EQ (p.component->setActive (false), kResultOk); }, cleared },
    };

    const float reference = referencePeak (65536);
    ASSERT_GT (reference, 0.0f);

    for (const auto& c : cases)
    {
        RawPlugin raw;
        ASSERT_TRUE (raw.ok());
        if (c.prepared > 0)
            raw.start (44100.0, c.prepared);

        HostBlock block (c.length);
        c.spoil (raw, block);
        const auto answer = raw.process (block);

        switch (c.outcome)
        {
            case refused:
                EXPECT_TRUE (answer == kInvalidArgument || answer == kResultFalse) << c.name << ": answered " << answer;
                EXPECT_TRUE (block.outputUntouched()) << c.name << ": a refused call wrote the outputs";
                break;
            case processed:
                EXPECT_EQ (answer, kResultTrue) << c.name;
                if (block.data.numSamples == c.length && block.data.numOutputs == 1)
                {
                    EXPECT_LE (block.peak(), sixDecibels * reference) << c.name;
                    EXPECT_FALSE (block.outputUntouched()) << c.name << ": nothing was written";
                }
                else
                {
                    EXPECT_TRUE (block.outputUntouched()) << c.name << ": written past what the call named";
                }
                break;
            case cleared:
            {
                bool silent = true;
                for (const auto& channel : block.out)
                    for (float s : channel)
                        silent = silent && s == 0.0f;
                EXPECT_TRUE (silent) << c.name << ": the outputs were not cleared";
                break;
            }
        }

        // The next well-formed call works.
        if (c.outcome == cleared)
        {
            raw.start (44100.0, 512);
            ASSERT_EQ (raw.component->setActive (true), kResultOk);
        }
        HostBlock next (512, c.length);
        EXPECT_EQ (raw.process (next), kResultTrue) << "after " << c.name;
        EXPECT_LE (next.peak(), sixDecibels * reference) << "after " << c.name;
        EXPECT_FALSE (next.outputUntouched()) << "after " << c.name;
    }
}

// A call longer than the prepared maximum runs in slices of it: the audio is what the same signal
// gives in blocks of that maximum.
TEST (Vst3ProcessCalls, ALongCallSoundsAsItsSlicesWould)
{
    constexpr int prepared = 64, total = 4096;

    // The vinyl unit draws random numbers, so it is switched off (through JUCE's host, whose next
    // block hands the change over) for the two instances to be comparable.
    constexpr int vinylSwitch = 19;
    RawPlugin sliced, stepped;
    for (auto* raw : { &sliced, &stepped })
    {
        ASSERT_TRUE (raw->ok());
        raw->start (44100.0, prepared);
        raw->plugin->getParameters()[vinylSwitch]->setValue (0.0f);
        juce::AudioBuffer<float> silence (2, prepared);
        silence.clear();
        juce::MidiBuffer midi;
        raw->plugin->processBlock (silence, midi);
    }

    HostBlock whole (total);
    ASSERT_EQ (sliced.process (whole), kResultTrue);

    for (int start = 0; start < total; start += prepared)
    {
        HostBlock block (prepared, start);
        ASSERT_EQ (stepped.process (block), kResultTrue);
        for (size_t c = 0; c < 2; ++c)
            for (int i = 0; i < prepared; ++i)
                ASSERT_EQ (whole.out[c][(size_t) (start + i)], block.out[c][(size_t) i]) << "channel " << c << ", sample " << start + i;
    }
}
