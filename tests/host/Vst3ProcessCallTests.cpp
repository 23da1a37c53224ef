// The built Grainfold.vst3's IAudioProcessor called as a careless host calls it: rates no unit
// can run at, maximum blocks of zero or less, blocks longer than announced, negative counts,
// missing bus arrays and channel pointers, audio before activation. Each call is refused with the
// format's error or processed with finite output no louder than a fresh instance gives the same
// audio (+6 dB), and the next well-formed call works. The parameter changes a call carries apply
// whatever the call: a flush in any form, active or not, and a call refused for its buffers.
#include "HostedProcessor.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace grainfold::test;
using namespace Steinberg;

namespace
{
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

namespace
{
constexpr int masterGain = 24; // at 0 the output is silent

/** Buses that name no audio: a flush in the forms the format allows. */
void noBuses (HostBlock& b)           { b.data.numInputs = b.data.numOutputs = 0; b.data.inputs = b.data.outputs = nullptr; }
void emptyBuses (HostBlock& b)        { b.inBus.numChannels = b.outBus.numChannels = 0; }
void emptyBusesNoArrays (HostBlock& b)
{
    emptyBuses (b);
    b.inBus.channelBuffers32 = b.outBus.channelBuffers32 = nullptr;
}
void emptyOutputOnly (HostBlock& b)   { emptyBuses (b); b.data.numInputs = 0; b.data.inputs = nullptr; }
void emptyInputOnly (HostBlock& b)    { emptyBuses (b); b.data.numOutputs = 0; b.data.outputs = nullptr; }
} // namespace

// A host sends a parameter change once. Whatever the call that carries it (a flush in each form the
// format allows, active, inactive or before the first activation, or a call refused for its buffers),
// the processor takes the value, and the next ordinary call after (re)activation sounds with it.
TEST (Vst3ProcessCalls, EveryCallAppliesItsParameterChanges)
{
    enum State { active, inactive, neverActivated };
    enum Answer { taken, refused, cleared };
    struct Case { const char* name; State state; int samples; void (*form) (HostBlock&); Answer answer; };
    const auto asIs = [] (HostBlock&) {};
    const Case cases[] = {
        { "no buses, 0 samples", active, 0, noBuses, taken },
        { "no buses, 0 samples, inactive", inactive, 0, noBuses, taken },
        { "no buses, 0 samples, never activated", neverActivated, 0, noBuses, taken },
        { "buses of 0 channels, 0 samples", active, 0, emptyBuses, taken },
        { "buses of 0 channels, 0 samples, inactive", inactive, 0, emptyBuses, taken },
        { "buses of 0 channels, 0 samples, never activated", neverActivated, 0, emptyBuses, taken },
        { "buses of 0 channels without arrays, 0 samples", active, 0, emptyBusesNoArrays, taken },
        { "buses of 0 channels without arrays, 0 samples, inactive", inactive, 0, emptyBusesNoArrays, taken },
        { "no inputs, output of 0 channels, 0 samples", active, 0, emptyOutputOnly, taken },
        { "no inputs, output of 0 channels, 0 samples, inactive", inactive, 0, emptyOutputOnly, taken },
        { "input of 0 channels, no outputs, 0 samples", active, 0, emptyInputOnly, taken },
        { "input of 0 channels, no outputs, 0 samples, inactive", inactive, 0, emptyInputOnly, taken },
        { "stereo buses, 0 samples", active, 0, asIs, taken },
        { "stereo buses, 0 samples, inactive", inactive, 0, asIs, taken },
        { "512 samples", active, 512, asIs, taken },
        { "null output channel, 0 samples", active, 0, [] (HostBlock& b) { b.outPointers[0] = nullptr; }, refused },
        { "null output channel, 512 samples", active, 512, [] (HostBlock& b) { b.outPointers[0] = nullptr; }, refused },
        { "null input channel, 512 samples, inactive", inactive, 512, [] (HostBlock& b) { b.inPointers[1] = nullptr; }, refused },
        { "null channel array, 512 samples", active, 512, [] (HostBlock& b) { b.outBus.channelBuffers32 = nullptr; }, refused },
        { "numInputs 1, inputs null", active, 512, [] (HostBlock& b) { b.data.inputs = nullptr; }, refused },
        { "numOutputs -1", active, 512, [] (HostBlock& b) { b.data.numOutputs = -1; }, refused },
        { "numSamples -1", active, 512, [] (HostBlock& b) { b.data.numSamples = -1; }, refused },
        { "512 samples, inactive", inactive, 512, asIs, cleared },
        { "512 samples, never activated", neverActivated, 512, asIs, cleared },
    };

    // Without the change, the next call sounds.
    {
        RawPlugin plain;
        ASSERT_TRUE (plain.ok());
        plain.start (44100.0, 512);
        HostBlock next (1024);
        ASSERT_EQ (plain.process (next), kResultTrue);
        ASSERT_GT (next.rmsFrom (512), 0.05);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RawPlugin raw;
        ASSERT_TRUE (raw.ok());
        if (c.state != neverActivated)
            raw.start (44100.0, 512);
        if (c.state == inactive)
            ASSERT_EQ (raw.component->setActive (false), kResultOk);

        HostParameterChange silence (raw.parameterId (masterGain), 0.0);
        HostBlock block (512); // 0 samples in buffers of 512: a block without samples has real channels
        block.data.numSamples = c.samples;
        c.form (block);
        block.data.inputParameterChanges = &silence;
        const auto answer = raw.process (block);

        switch (c.answer)
        {
            case taken:   EXPECT_EQ (answer, kResultTrue); break;
            case refused: EXPECT_TRUE (answer == kInvalidArgument || answer == kResultFalse) << "answered " << answer;
                          EXPECT_TRUE (block.outputUntouched()); break;
            case cleared: EXPECT_EQ (answer, kResultFalse); break;
        }
        EXPECT_EQ (processorValueOf (*raw.plugin, "MasterGain"), 0.0) << "the processor's value";

        // JUCE's host keeps its own note of activity, so an instance it started is activated by hand.
        if (c.state == neverActivated)
            raw.start (44100.0, 512);
        else if (c.state == inactive)
            ASSERT_EQ (raw.component->setActive (true), kResultOk);
        HostBlock next (1024);
        ASSERT_EQ (raw.process (next), kResultTrue);
        EXPECT_LT (next.rmsFrom (512), 1.0e-6) << "the next call sounds at the old gain";
    }
}

// A host's parameter changes whose counts are negative hold no change: nothing applies, no point
// outside the queue is asked for, and the call is answered as without them. The counts are read
// first in every call, so each goes through a call that plays, a flush and a refused call.
TEST (Vst3ProcessCalls, NegativeCountsOfParameterChangesHoldNoChange)
{
    constexpr auto lowest = std::numeric_limits<int32>::min();
    struct Counts { const char* name; int32 parameters, points; };
    const Counts counts[] = {
        { "point count -1", 1, -1 },     { "point count INT_MIN", 1, lowest },
        { "parameter count -1", -1, 1 }, { "parameter count INT_MIN", lowest, 1 },
    };
    struct Call { const char* name; int samples; void (*form) (HostBlock&); tresult answer; };
    const Call calls[] = {
        { "512 samples", 512, [] (HostBlock&) {}, kResultTrue },
        { "flush", 0, noBuses, kResultTrue },
        { "refused", 512, [] (HostBlock& b) { b.outPointers[0] = nullptr; }, kInvalidArgument },
    };

    RawPlugin raw;
    ASSERT_TRUE (raw.ok());
    raw.start (44100.0, 512);
    const auto gainBefore = processorValueOf (*raw.plugin, "MasterGain");
    ASSERT_NE (gainBefore, 0.0);

    for (const auto& count : counts)
    {
        for (const auto& call : calls)
        {
            SCOPED_TRACE (std::string (count.name) + ", " + call.name);
            HostParameterChange silence (raw.parameterId (masterGain), 0.0);
            silence.parameterCount = count.parameters;
            silence.pointCount = count.points;
            HostBlock block (512);
            block.data.numSamples = call.samples;
            call.form (block);
            block.data.inputParameterChanges = &silence;

            EXPECT_EQ (raw.process (block), call.answer);
            EXPECT_FALSE (silence.askedOutsideThePoints);
            EXPECT_EQ (processorValueOf (*raw.plugin, "MasterGain"), gainBefore);
        }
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
