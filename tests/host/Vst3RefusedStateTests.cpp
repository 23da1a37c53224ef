// A component state whose plug-in part the processor refuses, though JUCE's private data after it
// (the host bypass) is well formed: IComponent::setState answers kResultFalse and applies nothing,
// the bypass included.
#include "ComponentState.h"

#include <cstring>
#include <string>

using namespace grainfold::test;

namespace
{
// Our component state: a 16-byte "VstW" header and the 160-byte bank record (its last field the
// chunk size), then the chunk: the settings text framed by the processor (magic, text length,
// text, NUL), an int64 0, JUCE's private data, its int64 size and "JUCEPrivateData".
const Bytes privateTag = "JUCEPrivateData";

struct Parts { Bytes frame, settingsText, privateTrailer; };

Parts split (const Bytes& state)
{
    Parts parts;
    parts.frame = state.substr (0, chunkStart);
    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, state.data() + state.size() - privateTag.size() - 8, 8);
    const auto trailerStart = state.size() - privateTag.size() - 8 - (size_t) privateSize - 8;
    parts.privateTrailer = state.substr (trailerStart);

    const auto textLength = juce::ByteOrder::littleEndianInt (state.data() + chunkStart + 4);
    parts.settingsText = state.substr (chunkStart + 8, textLength);
    return parts;
}

/** A component state around the given settings text, with the given private-data trailer. */
Bytes joined (const Parts& parts, const Bytes& settingsText)
{
    const auto chunk = littleEndian32 (0x21324356) + littleEndian32 ((juce::uint32) settingsText.size())
                     + settingsText + Bytes (1, '\0') + parts.privateTrailer;
    return framed (parts.frame, chunk);
}

Bytes withLockList (const Bytes& text, size_t length)
{
    auto element = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    element->setAttribute ("ParameterLock", juce::String::repeatedString ("a", (int) length));
    return element->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
}
} // namespace

TEST (Vst3RefusedState, ARefusedStateChangesNothingBypassIncluded)
{
    // A state whose private data says Bypass=true: the host bypass switched on before saving.
    auto source = loadPlugin();
    auto target = loadPlugin();
    ASSERT_TRUE (source != nullptr && target != nullptr);
    auto* hostBypass = source->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    hostBypass->setValue (1.0f);
    source->getParameters()[7]->setValue (0.125f);
    const auto bypassed = split (stateOf (*source));
    ASSERT_NE (bypassed.settingsText.find ("Grainfold_SETTINGS"), Bytes::npos);

    // The longest lock list a fresh instance takes, found by asking one; one byte more is refused.
    auto probe = loadPlugin();
    ASSERT_NE (probe, nullptr);
    size_t taken = 0, refusedAt = 1u << 20;
    while (refusedAt - taken > 1)
    {
        const auto middle = (taken + refusedAt) / 2;
        (setState (*probe, joined (bypassed, withLockList (bypassed.settingsText, middle))) == Steinberg::kResultTrue ? taken : refusedAt) = middle;
    }
    ASSERT_GT (taken, 1000u) << "a long lock list loads";

    const auto text = bypassed.settingsText;
    const Bytes refused[] = {
        withLockList (text, refusedAt),
        "<!DOCTYPE x [<!ENTITY e \"0.9\">]>" + text.substr (text.find ("?>") + 2),
        text.substr (0, text.rfind ("/>")) + "><?p?>y</Grainfold_SETTINGS>",
        juce::String (text).replace ("Grainfold_SETTINGS", "Otherfold_SETTINGS").toStdString(),
        "",
    };

    const auto before = stateOf (*target);
    for (const auto& settings : refused)
    {
        const auto name = settings.substr (0, 60) + " (" + std::to_string (settings.size()) + " bytes)";
        EXPECT_EQ (setState (*target, joined (bypassed, settings)), Steinberg::kResultFalse) << name;
        EXPECT_TRUE (stateOf (*target) == before) << name << ": the state changed (its private data holds the bypass)";
    }

    // The same private data after a plug-in part that is taken still switches the bypass on.
    ASSERT_NE (split (before).privateTrailer, bypassed.privateTrailer);
    EXPECT_EQ (setState (*target, joined (bypassed, withLockList (text, taken))), Steinberg::kResultTrue);
    EXPECT_EQ (split (stateOf (*target)).privateTrailer, bypassed.privateTrailer);
}
