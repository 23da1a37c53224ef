// Hosts call from many threads at once: automation, state saves and loads, order changes and
// re-preparation while the audio thread runs. Nothing may crash, and the audio stays finite.
// Built with -fsanitize=thread this also finds data races.
#include "ProcessorFixture.h"

#include <atomic>
#include <random>
#include <thread>

using namespace grainfold::test;

namespace
{
/** Calls processBlock the way JUCE's wrappers do: under the callback lock, skipped while suspended. */
bool processLikeAWrapper (GrainfoldProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Taking the callback lock, as a wrapper does, serialises this call with anything else the
    // processor runs under getCallbackLock.
    const juce::ScopedLock sl (p.getCallbackLock());
    // A suspended processor outputs silence instead, so the finiteness check below still reads
    // defined samples.
    if (p.isSuspended())
    {
        buffer.clear();
        return true;
    }
    p.processBlock (buffer, midi);
    return true;
}
} // namespace

TEST (Concurrency, EverythingAtOnceWhileAudioRuns)
{
    auto p = makeProcessor (48000.0, 256);
    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int k = 0; running.load(); ++k)
        {
            // Sizes step by 37 modulo 512 within 1..512. For example, k = 1 gives 38 and k = 14
            // gives 1 + 518 % 512 = 7, so tiny and large blocks interleave.
            const int n = 1 + (k * 37) % 512;
            // With avoidReallocating set, the storage allocated for 512 samples is kept while the
            // size changes.
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.01f * (float) (k * 512 + i)));
            processLikeAWrapper (*p, buffer, midi);
            for (int c = 0; c < 2; ++c)
                if (! std::isfinite (buffer.getMagnitude (c, 0, n)))
                    finite.store (false);
        }
    });

    std::vector<std::thread> others;
    for (int t = 0; t < 3; ++t)
        others.emplace_back ([&, t]
        {
            std::mt19937 rng ((unsigned) t);
            // The range reaches past 0..1 on both sides, so out-of-range automation is sent as
            // well.
            std::uniform_real_distribution<float> value (-0.5f, 1.5f);
            while (running.load())
                for (int i = 0; i < FloatParameter::numParameters; ++i)
                    p->getParameterAt (i)->setValueNotifyingHost (value (rng));
        });

    others.emplace_back ([&]
    {
        std::mt19937 rng (11);
        GrainfoldProcessor::ModuleOrder order { 0, 1, 2, 3, 4, 5 };
        juce::MemoryBlock state;
        while (running.load())
        {
            std::shuffle (order.begin(), order.end(), rng);
            p->setModuleOrder (order);
            // The state is saved and reloaded on this thread while audio and automation keep
            // running.
            p->getStateInformation (state);
            p->setStateInformation (state.getData(), (int) state.getSize());
            p->setVinylEnvelope ((rng() & 1) != 0);
        }
    });

    others.emplace_back ([&]
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        for (int k = 0; running.load(); ++k)
        {
            // Rates cycle through three values and block sizes through 64, 128, 256 and 512.
            p->prepareToPlay (rates[k % 3], 64 << (k % 4));
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    });

    std::this_thread::sleep_for (std::chrono::seconds (2));
    // Every loop tests running, so clearing it lets all five threads finish before the joins.
    running.store (false);
    audio.join();
    for (auto& t : others)
        t.join();

    EXPECT_TRUE (finite.load());
    // Concurrent shuffles and state loads must leave no index repeated or missing.
    EXPECT_TRUE (GrainfoldProcessor::isPermutation (p->getModuleOrder()));
}
