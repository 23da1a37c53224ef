// What the XML guard adds to reading a document from outside: the check alone, and the check with
// JUCE's parse after it, against JUCE's parse alone, for a settings element and for a document at
// the size cap.
#include "processor/SafeXml.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String settingsElement()
{
    juce::XmlElement e ("Grainfold_SETTINGS");
    for (int i = 0; i < 33; ++i)
        e.setAttribute ("Attribute" + juce::String (i), 0.05000000074505806);
    return e.toString();
}

juce::String documentAtTheCap()
{
    juce::XmlElement e ("Grainfold_GLOBAL_SETTINGS");
    e.setAttribute ("Pad", juce::String::repeatedString ("x", (int) SafeXml::documentSizeLimit - 200));
    return e.toString();
}

const juce::String& textFor (int which)
{
    static const juce::String texts[] { settingsElement(), documentAtTheCap() };
    return texts[which];
}
} // namespace

static void guardCheck (benchmark::State& state)
{
    const auto& text = textFor ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (SafeXml::isAcceptable (text, {}));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (guardCheck)->ArgName ("atCap")->Arg (0)->Arg (1);

static void guardedParse (benchmark::State& state)
{
    const auto& text = textFor ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (SafeXml::parse (text, {}));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (guardedParse)->ArgName ("atCap")->Arg (0)->Arg (1);

static void juceParseAlone (benchmark::State& state)
{
    const auto& text = textFor ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::XmlDocument (text).getDocumentElement());
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (juceParseAlone)->ArgName ("atCap")->Arg (0)->Arg (1);
