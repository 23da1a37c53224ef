// Cost of the whole processor: one second of 48 kHz stereo audio in blocks of 512, so the time of one
// iteration divided by 10 ms is the share of one core in percent.
#include "processor/GrainfoldProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void processOneSecond (benchmark::State& state, bool moving)
{
    juce::ScopedJuceInitialiser_GUI juce;
    GrainfoldProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (1);
    constexpr int blocksPerSecond = 48000 / 512;

    for (auto _ : state)
    {
        for (int k = 0; k < blocksPerSecond; ++k)
        {
            if (moving)
                for (int i = 0; i < FloatParameter::numParameters; ++i)
                    if (i != FloatParameter::masterBypass)
                        processor.getParameterAt (i)->setValue (random.nextFloat());

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
            processor.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

void BM_ProcessOneSecondStatic (benchmark::State& state) { processOneSecond (state, false); }
void BM_ProcessOneSecondMoving (benchmark::State& state) { processOneSecond (state, true); }
} // namespace

BENCHMARK (BM_ProcessOneSecondStatic)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessOneSecondMoving)->Unit (benchmark::kMillisecond);
