// What a host pays to activate an instance: prepareToPlay on a processor that has no engine yet, at
// 48 kHz, for maximum blocks from an ordinary 512 samples to 2^20. The resident memory of the same
// cases: grainfold_memory 1 0 <maximum block>.
#include "processor/GrainfoldProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void activate (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    GrainfoldProcessor keepsSkinAlive; // so no iteration decodes the skin again
    const int maximumBlock = (int) state.range (0);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<GrainfoldProcessor>();
        state.ResumeTiming();

        processor->prepareToPlay (48000.0, maximumBlock);
        benchmark::DoNotOptimize (processor->getEngine());

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (activate)->ArgName ("maximumBlock")->Arg (512)->Arg (8192)->Arg (65536)->Arg (1 << 20)
    ->Unit (benchmark::kMillisecond)->Iterations (3)->Repetitions (3)->ReportAggregatesOnly (true);
} // namespace
