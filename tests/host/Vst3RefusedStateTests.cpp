// A component state whose plug-in part the processor refuses, though JUCE's private data after it
// (the host bypass) is well formed: IComponent::setState answers kResultFalse and applies nothing,
// the bypass included.
#include "HostedPlugin.h"

#include "common/Watchdog.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#pragma GCC diagnostic pop

#include <cstring>
#include <string>

using namespace grainfold::test;
using namespace Steinberg;

namespace
{
using Bytes = std::string;

/** A sized stream over a byte string, as a host hands a saved state. */
class ByteStream final : public IBStream, public ISizeableStream
{
public:
    explicit ByteStream (Bytes b = {}) : bytes (std::move (b)) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *obj = static_cast<IBStream*> (this);
        else if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
            *obj = static_cast<ISizeableStream*> (this);
        else
            *obj = nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = std::min ((size_t) std::max (numBytes, 0), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        bytes.append (static_cast<const char*> (buffer), (size_t) std::max (numBytes, 0));
        position = bytes.size();
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
        if (base + pos < 0 || base + pos > (int64) bytes.size())
            return kResultFalse;
        position = (size_t) (base + pos);
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override { *pos = (int64) position; return kResultOk; }
    tresult PLUGIN_API getStreamSize (int64& size) override { size = (int64) bytes.size(); return kResultOk; }
    tresult PLUGIN_API setStreamSize (int64) override { return kNotImplemented; }

    Bytes bytes;

private:
    size_t position = 0;
};

Vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;

    plugin.getExtensions (visitor);
    return visitor.component;
}

Bytes stateOf (juce::AudioPluginInstance& plugin)
{
    ByteStream out;
    EXPECT_EQ (componentOf (plugin)->getState (&out), kResultOk);
    return out.bytes;
}

tresult setState (juce::AudioPluginInstance& plugin, const Bytes& bytes)
{
    ByteStream in (bytes);
    const Watchdog watchdog ("IComponent::setState");
    return componentOf (plugin)->setState (&in);
}

Bytes littleEndian32 (juce::uint32 v)
{
    const auto le = juce::ByteOrder::swapIfBigEndian (v);
    return Bytes (reinterpret_cast<const char*> (&le), 4);
}

Bytes bigEndian32 (juce::uint32 v)
{
    const auto be = juce::ByteOrder::swapIfLittleEndian (v);
    return Bytes (reinterpret_cast<const char*> (&be), 4);
}

// Our component state: a 16-byte "VstW" header and the 160-byte bank record (its last field the
// chunk size), then the chunk: the settings text framed by the processor (magic, text length,
// text, NUL), an int64 0, JUCE's private data, its int64 size and "JUCEPrivateData".
constexpr size_t bankStart = 16, chunkStart = bankStart + 160;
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
    auto b = parts.frame + chunk;
    b.replace (bankStart + 4, 4, bigEndian32 ((juce::uint32) (152 + chunk.size())));
    b.replace (bankStart + 156, 4, bigEndian32 ((juce::uint32) chunk.size()));
    return b;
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
        (setState (*probe, joined (bypassed, withLockList (bypassed.settingsText, middle))) == kResultTrue ? taken : refusedAt) = middle;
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
        EXPECT_EQ (setState (*target, joined (bypassed, settings)), kResultFalse) << name;
        EXPECT_TRUE (stateOf (*target) == before) << name << ": the state changed (its private data holds the bypass)";
    }

    // The same private data after a plug-in part that is taken still switches the bypass on.
    ASSERT_NE (split (before).privateTrailer, bypassed.privateTrailer);
    EXPECT_EQ (setState (*target, joined (bypassed, withLockList (text, taken))), kResultTrue);
    EXPECT_EQ (split (stateOf (*target)).privateTrailer, bypassed.privateTrailer);
}
