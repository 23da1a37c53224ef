// Component states handed straight to the built Grainfold.vst3's IComponent::setState, as a host
// restoring a project does: a framing whose lengths or offsets do not fit its bytes is refused
// (kResultFalse) and leaves the plug-in as it was; a well-framed state still loads, however the
// host's stream hands out its bytes.
#include "ComponentState.h"

#include <cstdint>
#include <vector>

using namespace grainfold::test;

namespace
{
/** A .vstpreset file as some hosts pass it whole: 48-byte header, the chunk list at 48 with one
    "Comp" entry per (offset, size), then the data. */
struct Entry { juce::uint64 offset, size; };

// A preset file has a 48-byte header, then "List" and a 4-byte count, then 20 bytes for each entry
// ("Comp", an 8-byte offset and an 8-byte size). The data follows the entries, so one entry puts
// it at 76, two at 96 and 1000 at 20056.
constexpr juce::uint64 dataStartAfter (size_t numEntries) { return 48 + 8 + 20 * (juce::uint64) numEntries; }
constexpr juce::uint64 presetDataStart = dataStartAfter (1);

Bytes presetFile (const std::vector<Entry>& entries, const Bytes& data)
{
    // "VST3" (4 bytes), a 4-byte version, 32 filler bytes and the 8-byte list offset make the
    // 48-byte header, so the list begins right after it at 48.
    auto file = "VST3" + littleEndian32 (1) + Bytes (32, '0') + littleEndian64 (48)
              + "List" + littleEndian32 ((juce::uint32) entries.size());
    // Offsets and sizes are written as given and never checked against the data, so a case can
    // frame the bytes wrongly on purpose.
    for (const auto& e : entries)
        file += "Comp" + littleEndian64 (e.offset) + littleEndian64 (e.size);
    // The data is appended after the entries, so a correct offset is dataStartAfter of the entry
    // count.
    return file + data;
}

Bytes presetFile (const Bytes& component, juce::uint64 offset, juce::uint64 size)
{
    // A list with one entry, pointing at the component bytes.
    return presetFile ({ { offset, size } }, component);
}

/** How many XML documents the loaded module has read so far, from the count it exports. */
std::uint64_t documentsCheckedByThePlugin()
{
    juce::DynamicLibrary module;
    // The module is opened again on each call, and the exported counter is read. If the export is
    // missing, the check fails and 0 is returned.
    const auto counter = module.open (moduleFile())
                             ? reinterpret_cast<std::uint64_t (*)()> (module.getFunction ("grainfoldDocumentsChecked"))
                             : nullptr;
    EXPECT_NE (counter, nullptr) << "the module exports its count of documents read";
    return counter != nullptr ? counter() : 0;
}

// Each test gets two fresh instances. The source has parameters 7 and 24 moved, and its state
// becomes the well-framed bytes in valid. The target has only parameter 7 moved, to a third value,
// so a load, a reset or no change can each be told apart. valid must extend past chunkStart,
// because the settings test reads the XML from there.
struct FramingFixture : ::testing::Test
{
    void SetUp() override
    {
        source = loadPlugin();
        target = loadPlugin();
        ASSERT_NE (source, nullptr);
        ASSERT_NE (target, nullptr);
        ASSERT_NE (componentOf (*target), nullptr);

        // The two instances differ, so a state that loads shows, and so does one that resets.
        source->getParameters()[7]->setValue (0.125f);
        source->getParameters()[24]->setValue (0.75f);
        target->getParameters()[7]->setValue (0.5f);
        valid = stateOf (*source);
        ASSERT_GT (valid.size(), chunkStart);
    }

    std::unique_ptr<juce::AudioPluginInstance> source, target;
    Bytes valid;
};
} // namespace

TEST_F (FramingFixture, MalformedFramingIsRefusedAndChangesNothing)
{
    // Read as a signed 32-bit length, this value is negative. The next value is a large positive
    // length far past any case's bytes.
    const auto negative = bigEndian (0xfffffff0u);
    const auto past = bigEndian (0x7ffffff0u);
    const auto privateTail = littleEndian64 (0) + littleEndian64 (0x7fffffffffffull) + "JUCEPrivateData";

    // Each case breaks one framing rule. Some headers are cut short. Some lengths or offsets are
    // negative or run past the end. One bank is of another kind. Some preset lists are broken. In
    // one case the first entry fits but the second entry runs one byte past the end, and the whole
    // state must still be refused. The last cases are private-data trailers whose sizes the state
    // cannot hold.
    const std::pair<const char*, Bytes> cases[] = {
        { "4-byte VstW", "VstW" },
        { "VstW, header length past the end", "VstW" + past + bigEndian (1) + bigEndian (0) },
        { "VstW, negative header length", "VstW" + negative + bigEndian (1) + bigEndian (0) + Bytes (36, 'x') },
        { "VstW, header without its fields", "VstW" + bigEndian (8) },
        { "4-byte CcnK", "CcnK" },
        { "CcnK, record cut short", valid.substr (bankStart, 52) },
        { "chunk size past the end", withField (valid, chunkSizeAt, past) },
        { "chunk size negative", withField (valid, chunkSizeAt, negative) },
        { "state cut short inside the chunk", valid.substr (0, valid.size() - 1) },
        { "bank of another kind", withField (valid, bankStart + 8, "FxBk") },
        { "VST3 file, list offset past the end", "VST3" + littleEndian32 (1) + Bytes (32, '0') + littleEndian32 (0x7fffff00) + Bytes (4, '\0') },
        { "VST3 file, list offset negative", "VST3" + littleEndian32 (1) + Bytes (32, '0') + littleEndian32 (0xfffffff8u) + Bytes (8, '\0') },
        { "VST3 file, entry count past the end", "VST3" + littleEndian32 (1) + Bytes (32, '0') + littleEndian64 (48) + "List" + littleEndian32 (0x7fffffff) },
        { "VST3 file, chunk offset past the end", presetFile (valid, 1ull << 40, valid.size()) },
        { "VST3 file, chunk size past the end", presetFile (valid, presetDataStart, valid.size() + 1) },
        { "VST3 file, chunk offset negative", presetFile (valid, ~0ull - 7, 16) },
        { "VST3 file, second entry past the end", presetFile ({ { dataStartAfter (2), valid.size() },
                                                                { dataStartAfter (2), valid.size() + 1 } }, valid) },
        { "private-data size larger than the state", framed (valid, settingsChunk ("<a/>") + privateTail) },
        { "private-data size alone", privateTail },
        { "private-data trailer longer than the state", "VV" + littleEndian64 (0x30f70509530100ull) + "JUCEPrivateData" },
    };

    // Captured once, before any case runs, so every case must also leave behind nothing that a
    // later case inherits.
    const auto before = stateOf (*target);
    for (const auto& [name, bytes] : cases)
    {
        EXPECT_EQ (setState (*target, bytes), Steinberg::kResultFalse) << name;
        // The same bytes arrive through a stream that reports no size, so the refusal cannot
        // depend on knowing the length in advance.
        EXPECT_EQ (setState (*target, bytes, false), Steinberg::kResultFalse) << name << " (stream without a size)";
        EXPECT_TRUE (stateOf (*target) == before) << name << ": the state changed";
    }
}

TEST_F (FramingFixture, WellFramedStatesLoadFromEveryKindOfStream)
{
    struct Stream { const char* name; bool sizeable; int maxRead; };
    // With 1 << 30 a single read returns everything. With 7 bytes a read, the reader must loop
    // over many short reads, including across the preset header.
    const Stream streams[] = { { "sized", true, 1 << 30 }, { "unsized", false, 1 << 30 }, { "sized, 7 bytes a read", true, 7 } };
    const std::pair<const char*, Bytes> states[] = {
        { "component state", valid },
        { "VST3 file around it", presetFile (valid, presetDataStart, valid.size()) },
    };

    for (const auto& stream : streams)
    {
        for (const auto& [name, bytes] : states)
        {
            // A fresh instance for each pair keeps a state loaded by an earlier pair from hiding a
            // failed load.
            auto fresh = loadPlugin();
            ASSERT_NE (fresh, nullptr);
            EXPECT_EQ (setState (*fresh, bytes, stream.sizeable, stream.maxRead), Steinberg::kResultTrue) << name << ", " << stream.name;
            // The load must round-trip exactly. The state read back equals the source's bytes,
            // with or without the preset wrapper.
            EXPECT_EQ (stateOf (*fresh), valid) << name << ", " << stream.name;
        }
    }
}

TEST_F (FramingFixture, HostileSettingsInsideAGoodFrameChangeNothing)
{
    // The settings XML that valid carries after chunkStart is turned back into text, so each case
    // can change one thing in it.
    const auto settings = juce::AudioProcessor::getXmlFromBinary (valid.data() + chunkStart, (int) (valid.size() - chunkStart));
    ASSERT_NE (settings, nullptr);
    const auto text = settings->toString().toStdString();
    // Points just after `MasterGain="`, which is 12 characters, so the cut-short UTF-8 case ends
    // inside that attribute's value.
    const auto cut = text.find ("MasterGain=\"") + 12;

    // The first case puts a processing instruction inside the root element. The second ends on a
    // lone lead byte. The third swaps the XML declaration for a DOCTYPE with an entity.
    const std::pair<const char*, Bytes> cases[] = {
        { "processing instruction inside the root", text.substr (0, text.rfind ("/>")) + "><?p?>y</Grainfold_SETTINGS>" },
        { "UTF-8 sequence cut short at the end", text.substr (0, cut) + "\xe2" },
        { "DOCTYPE", "<!DOCTYPE x [<!ENTITY e \"0.9\">]>" + text.substr (text.find ("?>") + 2) },
    };

    const auto before = stateOf (*target);
    for (const auto& [name, chunkText] : cases)
    {
        // The result of setState is not checked. The frame itself is good, so the test only
        // requires that the hostile XML inside it changes nothing.
        setState (*target, framed (valid, settingsChunk (chunkText)));
        EXPECT_EQ (stateOf (*target), before) << name;
    }
}

TEST_F (FramingFixture, AChunkListLoadsOneStateHoweverManyEntriesNameIt)
{
    // A list may name one state any number of times; it is read once, not once per entry.
    const size_t entries = 1000;
    // All 1000 entries point at the same bytes, which start at dataStartAfter(1000).
    const auto repeated = presetFile (std::vector<Entry> (entries, { dataStartAfter (entries), valid.size() }), valid);
    const auto before = documentsCheckedByThePlugin();
    EXPECT_EQ (setState (*target, repeated), Steinberg::kResultTrue);
    // Reading the counter before and after turns it into a count for this single setState, so a
    // loader that parsed once per entry would show 1000 here.
    EXPECT_EQ (documentsCheckedByThePlugin() - before, 1u) << "documents read for one setState";
    EXPECT_TRUE (stateOf (*target) == valid) << "the named state is loaded";

    // Of two states in one list, the first component entry is the one applied.
    source->getParameters()[7]->setValue (0.875f);
    const auto other = stateOf (*source);
    // The first entry starts at 96 with other's bytes, and the second starts at 96 + other.size()
    // with valid's bytes.
    const auto both = presetFile ({ { dataStartAfter (2), other.size() }, { dataStartAfter (2) + other.size(), valid.size() } },
                                  other + valid);
    EXPECT_EQ (setState (*target, both), Steinberg::kResultTrue);
    EXPECT_TRUE (stateOf (*target) == other) << "the first entry's state is loaded";
}
