// Calls a careless or hostile host may make: each is survived, refuses only what is wrong, and
// touches no memory it was not given. And run() makes no heap call, from its first call on.
#include "Lv2Host.h"
#include "StateChunk.h"

#include "common/HeapCallCounter.h"

#include <functional>
#include <limits>
#include <thread>

using namespace grainfold::lv2test;

namespace
{
// Each test drives the built plug-in through the test host's Instance the way a careless host
// might, and checks that it survives and writes nothing outside the buffers it was handed.
// Instantiation is tried with bad rates and feature lists. Control values are pushed out of range,
// then read back as normalised values from the saved chunk. Ports are left unconnected, connected
// to NULL, past the last index, or given shared in-place memory, and each is compared with a
// reference instance. The last test counts heap calls made by run() on a new thread, from its
// first call on.
constexpr double rate = 48000.0;
// A sample value the plug-in does not produce by chance, written into outputs before a run so a
// test can tell a buffer the plug-in wrote from one it left alone.
constexpr float untouched = 7.0f;

// True when the first n samples of every output are finite and no louder than 16 in magnitude, so
// a bounded blow-up fails as well as a NaN or infinity.
bool allFinite (const Instance& i, uint32_t n)
{
    for (const auto& channel : i.outputs)
        for (uint32_t s = 0; s < n; ++s)
            if (! std::isfinite (channel[s]) || std::abs (channel[s]) > 16.0f)
                return false;
    return true;
}

bool allZero (const std::vector<float>& channel, uint32_t n)
{
    // Reads the first n samples only, so n must not exceed the channel's size.
    return std::all_of (channel.begin(), channel.begin() + n, [] (float s) { return s == 0.0f; });
}

// The vinyl's noise makes no two instances agree; the cases that compare samples switch it off.
void quietVinyl (Instance& i) { i.controls[vinylBypass] = 0; }
} // namespace

TEST (Lv2HostileCalls, InstantiateRefusesWhatItCannotRun)
{
    const auto* descriptor = world().descriptor (stereoUri);
    ASSERT_NE (descriptor, nullptr);

    // LV2 feature lists end at a null pointer: withMap offers urid:map only, onlyUnmap offers a
    // feature that is not urid:map, and none is an empty list.
    const LV2_Feature* withMap[] = { &urids().mapFeature, nullptr };
    const LV2_Feature* onlyUnmap[] = { &urids().unmapFeature, nullptr };
    const LV2_Feature* none[] = { nullptr };
    // Carries the urid:map URI but a null data pointer, so a plug-in that only checks the URI
    // would call through null.
    const LV2_Feature mapWithoutData { LV2_URID__map, nullptr };
    const LV2_Feature* nullMap[] = { &mapWithoutData, nullptr };

    struct Case
    {
        const char* name;
        double rate;
        const LV2_Feature* const* features;
        bool accepted;
    };
    // The accepted rates run from 1000 to 768000 Hz inclusive, so each bound is tried one hertz
    // inside and outside.
    const Case cases[] = {
        { "999 Hz", 999.0, withMap, false },
        { "1000 Hz", 1000.0, withMap, true },
        { "768000 Hz", 768000.0, withMap, true },
        { "768001 Hz", 768001.0, withMap, false },
        { "0 Hz", 0.0, withMap, false },
        { "negative rate", -48000.0, withMap, false },
        { "NaN rate", std::numeric_limits<double>::quiet_NaN(), withMap, false },
        { "infinite rate", std::numeric_limits<double>::infinity(), withMap, false },
        { "no features", 48000.0, none, false },
        { "features without urid:map", 48000.0, onlyUnmap, false },
        { "urid:map without its data", 48000.0, nullMap, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LV2_Handle h = descriptor->instantiate (descriptor, c.rate, bundlePath, c.features);
        EXPECT_EQ (h != nullptr, c.accepted);
        // Only an accepted handle is cleaned up; a refused call returns null and owns nothing.
        if (h != nullptr)
            descriptor->cleanup (h);
    }
}

TEST (Lv2HostileCalls, ControlPortValuesOutsideTheirRange)
{
    struct Case
    {
        const char* name;
        uint32_t port;
        float value;
        double saved; // the normalised value afterwards
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { "NaN is ignored", masterGain, nan, 0.5 },
        { "+inf clamps to the top", masterGain, inf, 1.0 },
        { "-inf clamps to the bottom", masterGain, -inf, 0.0 },
        { "above the range", eqTilt, 40, 1.0 },
        { "below the range", eqTilt, -40, 0.0 },
        { "cutoff below its logarithmic range", eqCutoff, 0, 0.0 },
        { "cutoff negative", eqCutoff, -5, 0.0 },
        { "bits above", samplerBits, 1000, 1.0 },
        { "a switch at 7", masterBypass, 7, 1.0 },
        { "a switch below 0", compressorBypass, -1, 0.0 },
    };
    // The name under which each tested port's parameter is stored in the state chunk, used to read
    // back its normalised value.
    const std::map<uint32_t, const char*> attribute { { masterGain, "MasterGain" }, { eqTilt, "EQTilt" },
                                                      { eqCutoff, "EQCutoff" }, { samplerBits, "SamplerBits" },
                                                      { masterBypass, "MasterBypass" }, { compressorBypass, "CompressorBypass" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Instance lv2 (layouts[0], rate);
        ASSERT_TRUE (lv2.ok());
        lv2.activate();
        // A first run lets the instance take the port's starting value, so the second run shows
        // the change on its own.
        lv2.runSignal (64, 0);
        lv2.controls[c.port] = c.value;
        lv2.runSignal (64, 64);
        EXPECT_TRUE (allFinite (lv2, 64));
        // For NaN the value stays at what the first run set, which the case expects to read back
        // as 0.5.
        EXPECT_NEAR (savedValue (lv2.chunk(), attribute.at (c.port)), c.saved, 1.0e-6);
    }
}

TEST (Lv2HostileCalls, PortsConnectedOrNotAndRunsOfAnyLength)
{
    struct Case
    {
        const char* name;
        std::function<void (Instance&)> call;
    };

    // Each case is checked against a reference instance given the same input and settings.
    const Case cases[] = {
        { "run before activate zeroes the outputs and still takes the ports", [] (Instance& i)
          {
              i.controls[masterGain] = 0.25f;
              // Fills the outputs with the sentinel first, so zeros afterwards prove the inactive
              // run wrote them.
              i.fillOutputs (untouched);
              i.runSignal (512, 0);
              for (const auto& o : i.outputs)
                  EXPECT_TRUE (allZero (o, 512));
              // Even without activate the run took the gain port, as the saved chunk shows.
              EXPECT_DOUBLE_EQ (savedValue (i.chunk(), "MasterGain"), 0.25);
          } },
        { "activate and deactivate twice", [] (Instance& i)
          {
              i.activate();
              i.activate();
              i.runSignal (512, 0);
              EXPECT_TRUE (allFinite (i, 512));
              i.deactivate();
              i.deactivate();
              i.fillOutputs (untouched);
              i.runSignal (512, 512);
              for (const auto& o : i.outputs)
                  EXPECT_TRUE (allZero (o, 512)) << "inactive again";
              i.activate();
              i.runSignal (512, 1024);
              EXPECT_TRUE (allFinite (i, 512));
          } },
        { "zero samples", [] (Instance& i)
          {
              i.activate();
              i.fillOutputs (untouched);
              i.runSignal (0, 0);
              // A run of zero frames must not touch the output buffers at all.
              EXPECT_EQ (i.outputs[0][0], untouched);
              i.runSignal (512, 0);
              EXPECT_TRUE (allFinite (i, 512));
          } },
        { "longer than the prepared slices", [] (Instance& i)
          {
              i.activate();
              // 8193 goes past the slice length the case name points at, and the run of 1 between
              // the two maxFrames runs checks that a long block leaves no state that breaks a
              // short one.
              for (uint32_t n : { 8193u, maxFrames, 1u, maxFrames })
              {
                  i.fillOutputs (untouched);
                  i.runSignal (n, 0);
                  EXPECT_TRUE (allFinite (i, n)) << n;
              }
          } },
        { "a port index past the last is ignored", [] (Instance& i)
          {
              std::vector<float> guard (maxFrames, untouched);
              // Every index here is at or past numPorts(), including the largest uint32_t, and all
              // of them point at the same guard buffer.
              for (uint32_t index : { i.numPorts(), i.numPorts() + 1, 1000u, UINT32_MAX })
                  lilv_instance_connect_port (i.instance, index, guard.data());
              i.activate();
              i.runSignal (4096, 0);
              i.controls[masterGain] = 1.0f;
              i.runSignal (4096, 4096);
              // The guard keeps its sentinel in every slot, so no out-of-range index was stored
              // and written through.
              EXPECT_TRUE (std::all_of (guard.begin(), guard.end(), [] (float s) { return s == untouched; }));
              EXPECT_TRUE (allFinite (i, 4096));
          } },
    };

    // Each case gets a fresh instance for each layout, so one case's calls never carry into
    // another.
    for (const auto& layout : layouts)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (layout.name) + ": " + c.name);
            Instance lv2 (layout, rate);
            ASSERT_TRUE (lv2.ok());
            c.call (lv2);
        }
}

TEST (Lv2HostileCalls, UnconnectedPorts)
{
    // An input left out is silence; an output left out means no processing, and the outputs that
    // are connected get zeros; a control port left out keeps its parameter as it is.
    for (const auto& layout : layouts)
    {
        // The ports tested are two control ports, the latency port, and every audio port, inputs
        // then outputs, which follow one another from firstAudioPort.
        std::vector<uint32_t> ports { compressorAmount, masterGain, latencyPort };
        for (uint32_t p = firstAudioPort; p < firstAudioPort + layout.in + layout.out; ++p)
            ports.push_back (p);

        for (const uint32_t port : ports)
            for (const bool connectNull : { true, false })
            {
                SCOPED_TRACE (std::string (layout.name) + ", port " + std::to_string (port)
                              + (connectNull ? " connected to NULL" : " never connected"));
                // In the never-connected case the port is passed to the constructor; in the NULL
                // case UINT32_MAX is passed and the port is then connected to NULL explicitly on
                // the next lines.
                Instance lv2 (layout, rate, {}, connectNull ? UINT32_MAX : port), reference (layout, rate);
                ASSERT_TRUE (lv2.ok() && reference.ok());
                quietVinyl (lv2);
                quietVinyl (reference);
                if (connectNull)
                    lilv_instance_connect_port (lv2.instance, port, nullptr);

                const bool isInput = port >= firstAudioPort && port < firstAudioPort + layout.in;
                const bool isOutput = port >= firstAudioPort + layout.in;
                const std::vector<float> silence (maxFrames, 0.0f);
                // The reference gets real silence on that input, so it plays what the plug-in
                // should play with the input missing.
                if (isInput)
                    lilv_instance_connect_port (reference.instance, port, const_cast<float*> (silence.data()));

                lv2.activate();
                reference.activate();
                // Twenty blocks of 480 samples, 9600 in all, which is 0.2 s at 48 kHz.
                for (uint64_t offset = 0; offset < 9600; offset += 480)
                {
                    lv2.fillOutputs (untouched);
                    lv2.runSignal (480, offset);
                    reference.runSignal (480, offset);
                    for (uint32_t c = 0; c < layout.out; ++c)
                    {
                        // The output that is not connected has no buffer of its own to check.
                        if (isOutput && lv2.outPort (c) == port)
                            continue;
                        const std::vector<float> got (lv2.outputs[c].begin(), lv2.outputs[c].begin() + 480);
                        // With an output missing, every output that is still connected must hold
                        // zeros; in every other case each output must match the reference bit for
                        // bit.
                        if (isOutput)
                            ASSERT_TRUE (allZero (got, 480)) << "output " << c << " from sample " << offset;
                        else
                            ASSERT_EQ (got, std::vector<float> (reference.outputs[c].begin(), reference.outputs[c].begin() + 480))
                                << "output " << c << " from sample " << offset;
                    }
                }
            }
    }
}

TEST (Lv2HostileCalls, InputsAndOutputsSharingMemory)
{
    // Hosts process in place unless a plug-in says it cannot: each output on its input's memory
    // plays what separate buffers play.
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        Instance lv2 (layout, rate), reference (layout, rate);
        ASSERT_TRUE (lv2.ok() && reference.ok());
        quietVinyl (lv2);
        quietVinyl (reference);
        std::vector<std::vector<float>> shared (layout.out, std::vector<float> (maxFrames));
        for (uint32_t c = 0; c < layout.out; ++c)
        {
            lilv_instance_connect_port (lv2.instance, lv2.outPort (c), shared[c].data());
            // Only output channels that have a matching input share its buffer; any output past
            // the last input keeps a buffer of its own.
            if (c < layout.in)
                lilv_instance_connect_port (lv2.instance, lv2.inPort (c), shared[c].data());
        }
        lv2.activate();
        reference.activate();
        for (uint64_t offset = 0; offset < 9600; offset += 480)
        {
            // lilv_instance_run is called directly here, bypassing runSignal, so the shared
            // buffers are filled with the same signal runSignal gives the reference at this
            // offset.
            for (uint32_t c = 0; c < layout.in; ++c)
                for (uint32_t i = 0; i < 480; ++i)
                    shared[c][i] = signalAt (c, offset + i);
            lilv_instance_run (lv2.instance, 480);
            reference.runSignal (480, offset);
            for (uint32_t c = 0; c < layout.out; ++c)
                ASSERT_EQ (std::vector<float> (shared[c].begin(), shared[c].begin() + 480),
                           std::vector<float> (reference.outputs[c].begin(), reference.outputs[c].begin() + 480))
                    << "output " << c << " from sample " << offset;
        }
    }
}

TEST (Lv2HostileCalls, RunMakesNoHeapCallFromItsFirstCallOnAFreshThread)
{
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        Instance lv2 (layout, rate);
        ASSERT_TRUE (lv2.ok());
        lv2.activate();

        // Starts at -1, so the test fails if the thread ends without reaching the count.
        int count = -1;
        // A new thread, so any lazy per-thread setup inside run() would be counted as well.
        std::thread audio ([&]
        {
            allocationcounter::CountedHeapScope counted;
            lv2.controls[masterGain] = 0.25f;
            lv2.runSignal (512, 0);
            lv2.controls[eqTilt] = 6.0f;
            lv2.controls[reverbBypass] = 0.0f;
            lv2.runSignal (maxFrames, 512);
            // Disconnecting an input mid-stream is also a path that must not allocate.
            lilv_instance_connect_port (lv2.instance, lv2.inPort (0), nullptr);
            lv2.runSignal (64, 0);
            count = counted.count();
        });
        // Joined before count is read, so the thread's write is visible.
        audio.join();
        EXPECT_EQ (count, 0) << "heap calls on the audio thread";
    }
}
