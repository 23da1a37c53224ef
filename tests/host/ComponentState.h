// A hosted Grainfold.vst3's component state as bytes: the host's stream it is written to and read
// from, and the framing around the settings chunk inside it.
#pragma once

#include "HostedPlugin.h"

#include "common/Watchdog.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstring>
#include <string>

namespace grainfold::test
{
using Bytes = std::string;

/** A host's stream over a byte string: with or without a size to ask for, and handing out at most
    maxRead bytes per read. */
class HostStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    // By default the stream is empty and sizeable, with reads capped at 1 << 30 bytes. Only a
    // smaller maxReadBytes makes the plug-in see short reads.
    explicit HostStream (Bytes b = {}, bool isSizeable = true, int maxReadBytes = 1 << 30)
        : bytes (std::move (b)), sizeable (isSizeable), maxRead (maxReadBytes) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        using namespace Steinberg;
        // A request for FUnknown gets the IBStream face as well.
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }
        // A stream built as not sizeable answers kNoInterface for ISizeableStream, so the plug-in
        // cannot ask it for its size.
        if (sizeable && FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // No reference count is kept. Each stream lives on the caller's stack in stateOf or setState,
    // for the length of the one call.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        // Reads the smallest of the asked count (a negative count counts as 0), the bytes left
        // after position, and maxRead. With 10 asked and 4 left it gives 4. At the end it gives 0
        // and still answers kResultOk.
        const auto n = std::min ({ (size_t) std::max (numBytes, 0), bytes.size() - position, (size_t) maxRead });
        std::memcpy (buffer, bytes.data() + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) n;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        // Writes append whatever the position is, and then move the position to the end, so a seek
        // before a write never overwrites bytes.
        bytes.append (static_cast<const char*> (buffer), (size_t) std::max (numBytes, 0));
        position = bytes.size();
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        // Any mode other than kIBSeekSet or kIBSeekCur counts from the end. A target before 0 or
        // past the end answers kResultFalse and leaves the position where it was.
        const Steinberg::int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (Steinberg::int64) position
                                                                                   : (Steinberg::int64) bytes.size();
        if (base + pos < 0 || base + pos > (Steinberg::int64) bytes.size())
            return Steinberg::kResultFalse;
        position = (size_t) (base + pos);
        if (result != nullptr)
            *result = (Steinberg::int64) position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        *pos = (Steinberg::int64) position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = (Steinberg::int64) bytes.size();
        return Steinberg::kResultOk;
    }
    // The size can be asked for but never set.
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

    // Public so that stateOf can return what getState wrote.
    Bytes bytes;

private:
    bool sizeable;
    int maxRead;
    // The cursor for reads and seeks; each write leaves it at the end.
    size_t position = 0;
};

// Reaches the plug-in's raw IComponent through JUCE's extensions visitor. It stays null when the
// instance is not a VST3 client.
inline Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    plugin.getExtensions (visitor);
    return visitor.component;
}

inline Bytes stateOf (juce::AudioPluginInstance& plugin)
{
    HostStream out;
    // EXPECT rather than ASSERT, so a failed getState still returns whatever bytes were written.
    EXPECT_EQ (componentOf (plugin)->getState (&out), Steinberg::kResultOk);
    return out.bytes;
}

inline Steinberg::tresult setState (juce::AudioPluginInstance& plugin, const Bytes& bytes, bool sizeable = true,
                                    int maxRead = 1 << 30)
{
    // A fresh stream per call, so every setState reads from byte 0 with the chosen sizeability and
    // read cap.
    HostStream in (bytes, sizeable, maxRead);
    const Watchdog watchdog ("IComponent::setState");
    return componentOf (plugin)->setState (&in);
}

// Writes the four bytes most significant first on any host byte order; littleEndian32 and
// littleEndian64 write them least significant first.
inline Bytes bigEndian (juce::uint32 v)
{
    const auto be = juce::ByteOrder::swapIfLittleEndian (v);
    return Bytes (reinterpret_cast<const char*> (&be), 4);
}

inline Bytes littleEndian32 (juce::uint32 v)
{
    const auto le = juce::ByteOrder::swapIfBigEndian (v);
    return Bytes (reinterpret_cast<const char*> (&le), 4);
}

inline Bytes littleEndian64 (juce::uint64 v)
{
    const auto le = juce::ByteOrder::swapIfBigEndian (v);
    return Bytes (reinterpret_cast<const char*> (&le), 8);
}

// Our component state: a 16-byte "VstW" header, the 160-byte "CcnK"/"FBCh" bank record whose last
// field is the chunk size, then the chunk (the host-state framing of the settings element).
constexpr size_t bankStart = 16;
// 172 and 176: the chunk size is the last 4 bytes of the 160-byte bank record that begins at byte
// 16.
constexpr size_t chunkSizeAt = bankStart + 156;
constexpr size_t chunkStart = bankStart + 160;

inline Bytes withField (Bytes b, size_t at, const Bytes& field)
{
    // Overwrites field.size() bytes starting at at, keeping the length whenever the string already
    // reaches that far.
    return b.replace (at, field.size(), field);
}

/** The component state's header and bank around another chunk, sizes set to fit it. */
inline Bytes framed (const Bytes& state, const Bytes& chunk)
{
    // Keeps the first 176 bytes of the given state and swaps in the new chunk. It then sets the
    // bank's field at byte 20 to 152 + the chunk size and the field at byte 172 to the chunk size:
    // a 100-byte chunk gives 252 and 100.
    auto b = state.substr (0, chunkStart) + chunk;
    b = withField (b, bankStart + 4, bigEndian ((juce::uint32) (152 + chunk.size())));
    return withField (b, chunkSizeAt, bigEndian ((juce::uint32) chunk.size()));
}

/** A chunk as the processor frames its settings text: magic, length, text, NUL. */
inline Bytes settingsChunk (const Bytes& text)
{
    // For the text "abc" this gives the 4-byte magic, a length of 4 (text plus NUL) in
    // little-endian order, the three bytes, and a NUL, 12 bytes in all.
    return littleEndian32 (0x21324356) + littleEndian32 ((juce::uint32) text.size() + 1) + text + Bytes (1, '\0');
}
} // namespace grainfold::test
