// Cost of the skin: decoding the whole embedded set, and a brightness/contrast re-render of it.
#include <benchmark/benchmark.h>

#include "vellum/SharedData.h"

#include <juce_gui_basics/juce_gui_basics.h>

static void decodeSkin (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (auto _ : state)
    {
        SharedData shared;
        shared.loadImages();
        benchmark::DoNotOptimize (shared.getImage (SharedData::background));
    }
}
BENCHMARK (decodeSkin)->Unit (benchmark::kMillisecond);

static void rerenderSkin (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SharedData shared;
    float brightness = 0.1f;
    for (auto _ : state)
    {
        shared.updateImages (brightness, 0.2f, {});
        brightness = -brightness; // a new value each time, so no render is skipped
    }
}
BENCHMARK (rerenderSkin)->Unit (benchmark::kMillisecond);

static void filterOneFilmstrip (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SharedData shared;
    shared.loadImages();
    const auto strip = shared.getImage (SharedData::knobGrey);
    for (auto _ : state)
        benchmark::DoNotOptimize (SharedData::applyBrightnessContrast (strip, 0.2f, 0.3f));
}
BENCHMARK (filterOneFilmstrip)->Unit (benchmark::kMillisecond);
