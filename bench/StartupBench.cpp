// What a host scan and the first instance of a session pay: a processor built and destroyed with
// no other instance alive (notifications off, and on against a silent server on this machine), a
// processor destroyed while the skin is being decoded, the editor opened (built and painted once)
// with the skin ready, and the decode of each skin image on its own.
#include "BenchSupport.h"

#include "editor/GrainfoldEditor.h"
#include "processor/GrainfoldProcessor.h"
#include "vellum/SharedData.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int midFilmstripMs = 20;

void constructAndDestroy (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool notificationsOn = state.range (0) != 0;
    benchsupport::writeMakerSettings (notificationsOn);
    std::unique_ptr<benchsupport::SilentServer> server;
    if (notificationsOn)
    {
        server = std::make_unique<benchsupport::SilentServer>();
        if (! server->isListening())
        {
            state.SkipWithError ("the notification port on 127.0.0.1 is taken");
            return;
        }
    }

    for (auto _ : state)
    {
        auto processor = std::make_unique<GrainfoldProcessor>();
        benchmark::DoNotOptimize (processor.get());
        processor.reset();
    }
    benchsupport::writeMakerSettings (false);
}
BENCHMARK (constructAndDestroy)->ArgName ("notifications")->Arg (0)->Arg (1)
    ->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true)->Iterations (10);

// Needs a display (xvfb-run).
void openEditorWithSkinReady (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    GrainfoldProcessor processor;
    benchsupport::waitForSkin (processor);

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds()));
        state.PauseTiming();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (openEditorWithSkinReady)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// The decode is caught inside the first knob filmstrip, the longest single image.
void destroyMidDecode (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::WaitableEvent inFilmstrip;
    SharedData::useImageSourceForNewInstances ([&inFilmstrip] (SharedData::Role role)
    {
        if (role == SharedData::knobGrey)
            inFilmstrip.signal();
        return SharedData::decodeEmbedded (role);
    });

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<GrainfoldProcessor>();
        inFilmstrip.wait (-1);
        juce::Thread::sleep (midFilmstripMs);
        state.ResumeTiming();
        processor.reset();
    }
    SharedData::useImageSourceForNewInstances ({});
}
BENCHMARK (destroyMidDecode)->Unit (benchmark::kMillisecond)->Iterations (20)->Repetitions (5)->ReportAggregatesOnly (true);

void decodeOneRole (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto role = (SharedData::Role) state.range (0);
    state.SetLabel (SharedData::resourceNameFor (role));
    for (auto _ : state)
        benchmark::DoNotOptimize (SharedData::decodeEmbedded (role));
}
BENCHMARK (decodeOneRole)->DenseRange (0, SharedData::numRoles - 1)->Unit (benchmark::kMillisecond);
} // namespace
