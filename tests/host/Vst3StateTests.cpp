// State through the built VST3 as a host stores it: JUCE's host wraps the component state, which
// our wrapper frames with its own header and the bank record around the settings element.
#include "HostedPlugin.h"

using namespace grainfold::test;

namespace
{
// Unwraps the component state from the host's state: JUCE's host stores binary-framed XML whose
// IComponent child holds the component bytes as base64. If the XML cannot be read or lacks that
// child, the result is empty, and settingsOf on it then gives null.
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    if (xml != nullptr)
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

// There is no bounds check, so the caller must know the block holds offset + 4 bytes.
// WrapperFraming does this by asserting more than 176 bytes before it reads at 172.
juce::uint32 bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset);
}

/** The settings element inside a component state: after 16 bytes of header and the 160-byte bank. */
std::unique_ptr<juce::XmlElement> settingsOf (const juce::MemoryBlock& component)
{
    constexpr int chunkStart = 16 + 160;
    // Header and bank take the first 176 bytes, so a block of 176 or fewer holds no chunk and
    // there is no element to read.
    if (component.getSize() <= (size_t) chunkStart)
        return {};
    // The rest of the block goes to getXmlFromBinary, which expects the magic-and-length framing
    // that copyXmlToBinary and chunkOf write.
    return juce::AudioProcessor::getXmlFromBinary (static_cast<const char*> (component.getData()) + chunkStart,
                                                  (int) component.getSize() - chunkStart);
}

/** A host state for our plug-in carrying the given processor chunk, framed as our wrapper frames it. */
juce::MemoryBlock hostStateWith (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    auto component = componentStateOf (plugin);
    // Keeps only the 16-byte header and the 160-byte bank record of the current state and puts the
    // new chunk after them. The two size fields below then have to be rewritten to match.
    component.setSize (16 + 160);
    component.append (chunk.getData(), chunk.getSize());
    const auto chunkSize = (juce::uint32) chunk.getSize();
    auto putBigEndian = [&] (size_t offset, juce::uint32 v)
    {
        // The wrapper's fields are big-endian, so the value is byte-swapped on little-endian
        // machines before its four bytes are copied in.
        const juce::uint32 be = juce::ByteOrder::swapIfLittleEndian (v);
        component.copyFrom (&be, (int) offset, 4);
    };
    // The bank size counts the bytes after its own field at offset 20, from 24 to the end: 176 −
    // 24 = 152 bytes of bank plus the chunk. A 1000-byte chunk gives 1152 here and 1000 at offset
    // 172, in a component of 1176 bytes.
    putBigEndian (16 + 4, 152 + chunkSize);  // bank byte size
    putBigEndian (16 + 156, chunkSize);      // chunk size, last field of the bank record

    // A fresh host state from the same plugin supplies the rest of the XML wrapper, so only the
    // IComponent text differs from what the host itself stores.
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    // The old base64 text is removed first; without that, both encodings would sit in the element
    // and getAllSubText would join them into one bad decode.
    xml->getChildByName ("IComponent")->deleteAllTextElements();
    xml->getChildByName ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

/** The same, carrying the given settings element. */
juce::MemoryBlock hostStateWith (juce::AudioPluginInstance& plugin, const juce::XmlElement& settings)
{
    juce::MemoryBlock chunk;
    // Serialises the element with copyXmlToBinary, the same form settingsOf reads back with
    // getXmlFromBinary.
    juce::AudioProcessor::copyXmlToBinary (settings, chunk);
    return hostStateWith (plugin, chunk);
}

/** The processor's chunk framing around a settings text as it stands: magic, length, text, NUL. */
juce::MemoryBlock chunkOf (const juce::String& text)
{
    // Frames the text without reparsing or reserialising it, so characters a save would escape
    // reach the processor exactly as written. writeInt stores the magic and length little-endian,
    // unlike the big-endian wrapper fields, and the length is in UTF-8 bytes: an e-acute counts 2.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // The trailing NUL follows the text but is not counted in the length.
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST (Vst3HostState, WrapperFraming)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto component = componentStateOf (*plugin);
    // More than 176 bytes means a chunk follows the header and bank, and it keeps every read
    // below, up to offset 172, inside the block.
    ASSERT_GT (component.getSize(), (size_t) 176);

    EXPECT_EQ (bigEndianAt (component, 0), juce::ByteOrder::bigEndianInt ("VstW"));
    EXPECT_EQ (bigEndianAt (component, 4), 8u);
    EXPECT_EQ (bigEndianAt (component, 8), 1u);
    EXPECT_EQ (bigEndianAt (component, 12), 0u) << "wrapper bypass off";
    EXPECT_EQ (bigEndianAt (component, 16), juce::ByteOrder::bigEndianInt ("CcnK"));
    const auto chunkSize = (juce::uint32) component.getSize() - 176;
    // Same rule as in hostStateWith: the bank size counts from offset 24, which is 152 bytes of
    // bank plus the chunk.
    EXPECT_EQ (bigEndianAt (component, 20), chunkSize + 152);
    EXPECT_EQ (bigEndianAt (component, 24), juce::ByteOrder::bigEndianInt ("FBCh"));
    EXPECT_EQ (bigEndianAt (component, 28), 2u);
    EXPECT_EQ (bigEndianAt (component, 32), juce::ByteOrder::bigEndianInt ("Grfd"));
    EXPECT_EQ (bigEndianAt (component, 36), 0x10602u);
    EXPECT_EQ (bigEndianAt (component, 172), chunkSize);

    auto settings = settingsOf (component);
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getTagName(), juce::String ("Grainfold_SETTINGS"));
    EXPECT_EQ (settings->getStringAttribute ("Version"), juce::String ("1.6.2"));
}

TEST (Vst3HostState, RoundTripRestoresValuesOrderPresetAndLocks)
{
    auto source = loadPlugin();
    ASSERT_NE (source, nullptr);

    auto settings = settingsOf (componentStateOf (*source));
    ASSERT_NE (settings, nullptr);
    settings->setAttribute ("ReverbSize", 0.125);
    settings->setAttribute ("MasterGain", 0.75);
    settings->setAttribute ("VinylBypass", 0.0);
    // A permutation of the six modules, stored as Module0 to Module5 and read back slot by slot
    // below.
    const int order[] = { 5, 3, 1, 0, 4, 2 };
    for (int slot = 0; slot < 6; ++slot)
        settings->setAttribute ("Module" + juce::String (slot), order[slot]);
    // A path inside a folder named not-there; the test expects the string back exactly as written.
    const auto presetPath = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("not-there/Warm.mwp").getFullPathName();
    settings->setAttribute ("Preset", presetPath);
    settings->setAttribute ("ParameterLock", "Reverb Size|Master Gain");

    auto target = loadPlugin();
    ASSERT_NE (target, nullptr);
    // Both temporaries from hostStateWith live until the statement ends, so the data pointer is
    // still valid when it is read. The size comes from a second, identical build.
    target->setStateInformation (hostStateWith (*target, *settings).getData(),
                                 (int) hostStateWith (*target, *settings).getSize());

    const auto& params = target->getParameters();
    // Parameters 7, 24 and 19 are checked against the ReverbSize, MasterGain and VinylBypass
    // values written into the settings above.
    EXPECT_FLOAT_EQ (params[7]->getValue(), 0.125f);
    EXPECT_FLOAT_EQ (params[24]->getValue(), 0.75f);
    EXPECT_FLOAT_EQ (params[19]->getValue(), 0.0f);

    // A fresh instance given the target's state reports the same settings again.
    auto restored = settingsOf (componentStateOf (*target));
    ASSERT_NE (restored, nullptr);
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ (restored->getIntAttribute ("Module" + juce::String (slot)), order[slot]) << "slot " << slot;
    EXPECT_EQ (restored->getStringAttribute ("Preset"), presetPath);
    EXPECT_EQ (restored->getStringAttribute ("ParameterLock"), juce::String ("Reverb Size|Master Gain"));
    EXPECT_DOUBLE_EQ (restored->getDoubleAttribute ("ReverbSize"), 0.125);

    juce::MemoryBlock hostState;
    target->getStateInformation (hostState);
    auto third = loadPlugin();
    third->setStateInformation (hostState.getData(), (int) hostState.getSize());
    // Comparing component bytes rather than parsed values also catches any change in framing,
    // attribute order or formatting between saves.
    EXPECT_EQ (componentStateOf (*third), componentStateOf (*target)) << "state survives a second round trip byte for byte";
}

TEST (Vst3HostState, HostileStatesLeaveThePluginWorking)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto before = componentStateOf (*plugin);

    juce::XmlElement wrongRoot ("Something_SETTINGS");
    wrongRoot.setAttribute ("ReverbSize", 0.9);
    juce::XmlElement badOrder ("Grainfold_SETTINGS");
    for (int slot = 0; slot < 6; ++slot)
        badOrder.setAttribute ("Module" + juce::String (slot), slot == 3 ? 99999999 : 0);

    for (const auto* settings : { &wrongRoot, &badOrder })
    {
        const auto state = hostStateWith (*plugin, *settings);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }

    auto after = settingsOf (componentStateOf (*plugin));
    ASSERT_NE (after, nullptr);
    // Neither state's order may apply: each slot must still hold its own index, 0 to 5.
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ (after->getIntAttribute ("Module" + juce::String (slot)), slot) << "a broken order is refused";

    // The second argument zero-fills the block, so this is 1000 zero bytes as a host state. The
    // plugin must still prepare and process finite audio after it.
    juce::MemoryBlock junk (1000, true);
    plugin->setStateInformation (junk.getData(), (int) junk.getSize());
    plugin->prepareToPlay (44100.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    fillSignal (buffer, 0);
    plugin->processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
    (void) before;
}

TEST (Vst3HostState, AudioRunsThroughTheStoredModuleOrder)
{
    // Every module but the vinyl one (which draws random numbers) clearly audible; each instance
    // gets the same values and a stored order. The same order sounds the same in two instances,
    // and every other order sounds different.
    auto renderWithOrder = [] (std::array<int, 6> order)
    {
        std::vector<float> out;
        auto plugin = loadPlugin (48000.0, 256);
        if (plugin == nullptr)
            return out;

        auto settings = settingsOf (componentStateOf (*plugin));
        if (settings == nullptr)
            return out;
        // Every render gets these same values, so the stored order is the only thing that differs
        // between calls.
        for (const auto& [name, value] : { std::pair { "CompressorAmount", 1.0 }, std::pair { "DistortionDrive", 0.8 },
                                           std::pair { "ReverbAmount", 0.6 }, std::pair { "EQTilt", 0.9 },
                                           std::pair { "SamplerBits", 0.3 }, std::pair { "SamplerRate", 0.4 },
                                           std::pair { "VinylBypass", 0.0 }, std::pair { "MasterGain", 1.0 } })
            settings->setAttribute (name, value);
        for (int slot = 0; slot < 6; ++slot)
            settings->setAttribute ("Module" + juce::String (slot), order[(size_t) slot]);
        const auto state = hostStateWith (*plugin, *settings);
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        plugin->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // 120 blocks of 256 at 48 kHz, of which blocks 60 to 119 are kept: 15,360 samples of
        // channel 0, starting at 0.32 s.
        for (int k = 0; k < 120; ++k)
        {
            fillSignal (buffer, k * 256);
            plugin->processBlock (buffer, midi);
            if (k >= 60) // past the modules' fade-in
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }
        plugin->releaseResources();
        return out;
    };

    auto rmsOfDifference = [] (const std::vector<float>& a, const std::vector<float>& b)
    {
        double sum = 0;
        for (size_t k = 0; k < a.size(); ++k)
            sum += ((double) a[k] - b[k]) * ((double) a[k] - b[k]);
        // The mean is taken over a's length. Against a vector of zeros this is a's own RMS, which
        // is how level is found below.
        return std::sqrt (sum / (double) a.size());
    };

    const std::array<int, 6> stored { 5, 3, 1, 0, 4, 2 };
    const auto first = renderWithOrder (stored);
    const auto again = renderWithOrder (stored);
    ASSERT_FALSE (first.empty());
    ASSERT_EQ (first.size(), again.size());
    // The same order rendered in two fresh instances must match to within 1e-6 RMS.
    EXPECT_LT (rmsOfDifference (first, again), 1.0e-6) << "one order, one sound";

    const std::vector<float> silence (first.size(), 0.0f);
    const double level = rmsOfDifference (first, silence);
    // Each other order must differ by more than 5% of the first render's RMS; a level of 0.2 needs
    // a difference above 0.01. The message prints the order's first three slots.
    for (const auto other : { std::array<int, 6> { 0, 1, 2, 3, 4, 5 }, std::array<int, 6> { 2, 4, 0, 1, 3, 5 } })
        EXPECT_GT (rmsOfDifference (first, renderWithOrder (other)), 0.05 * level) << other[0] << other[1] << other[2];
}

TEST (Vst3HostState, AStateThatGrowsWhenSavedLoadsAgainInAnotherInstance)
{
    // A state may hold characters that a save writes as references: an e-acute as "&#233;", '>' as
    // "&gt;", a tab as "&#9;". About 25 kB of them as they stand saves to well over 64 KiB.
    const auto unit = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9>\t"));
    // 3000 units of 4 UTF-8 bytes (the e-acute takes 2) come to 12,000 bytes as written. As
    // references, at 6 + 4 + 4 = 14 bytes each, they grow to 42,000.
    const auto preset = juce::String::repeatedString (unit, 3000);
    // 12 + 2800 × 4 = 11,212 bytes as written and 12 + 2800 × 14 = 39,212 saved. With the preset
    // that is about 81 kB, past 64 KiB.
    const auto locks = "Reverb Size|" + juce::String::repeatedString (unit, 2800);

    auto source = loadPlugin();
    ASSERT_NE (source, nullptr);
    auto settings = settingsOf (componentStateOf (*source));
    ASSERT_NE (settings, nullptr);
    settings->setAttribute ("ReverbSize", 0.125);
    settings->removeAttribute ("Preset");
    settings->removeAttribute ("ParameterLock");
    // The attributes are spliced into the text rather than set on the element, so the chunk
    // carries the characters unescaped. chunkOf then frames that text as it stands.
    const auto text = settings->toString (juce::XmlElement::TextFormat().singleLine()).replace (
        "/>", " Preset=\"" + preset + "\" ParameterLock=\"" + locks + "\"/>");
    // Checks the as-written size: the preset and lock list take 23,212 bytes, which leaves under
    // 2.8 kB for the other settings.
    ASSERT_LT (text.getNumBytesAsUTF8(), 26000u);

    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    const auto state = hostStateWith (*first, chunkOf (text));
    first->setStateInformation (state.getData(), (int) state.getSize());

    // What the first instance saves is the grown form, and the second instance must load it back
    // to the same strings.
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto* plugin : { first.get(), second.get() })
    {
        const auto* which = plugin == first.get() ? "first instance" : "second instance";
        const auto restored = settingsOf (componentStateOf (*plugin));
        ASSERT_NE (restored, nullptr) << which;
        EXPECT_TRUE (restored->getStringAttribute ("Preset") == preset)
            << which << ": preset name of " << restored->getStringAttribute ("Preset").length() << " characters";
        EXPECT_TRUE (restored->getStringAttribute ("ParameterLock") == locks)
            << which << ": lock list of " << restored->getStringAttribute ("ParameterLock").length() << " characters";
        EXPECT_DOUBLE_EQ (restored->getDoubleAttribute ("ReverbSize"), 0.125) << which;
    }
}
