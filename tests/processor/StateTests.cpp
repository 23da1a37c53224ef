// The settings element and the host state: golden bytes, round trips and how values are applied.
#include "SettingsTestSupport.h"

#include <thread>

using namespace settingstest;

namespace
{
// Adds nothing to SettingsRootTest; the separate name groups the host-state tests under HostState
// in the test output.
struct HostState : SettingsRootTest {};

// Wraps the settings text with frameState and passes the resulting bytes to setStateInformation,
// the same entry point a host's restore uses.
void restore (GrainfoldProcessor& p, const juce::String& text)
{
    const auto block = frameState (text);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The order in which slot n holds module n. Tests expect it when a stored order is ignored or when
// every slot is reset.
const GrainfoldProcessor::ModuleOrder identityOrder { 0, 1, 2, 3, 4, 5 };
} // namespace

// The preset name is cleared and one lock is set explicitly, so the saved bytes depend only on the
// defaults and that lock. They are then compared byte for byte with the stored state.bin.
TEST_F (HostState, DefaultStateBytesAreGolden)
{
    GrainfoldProcessor p;
    p.setPresetName ({});
    p.setParameterLockText ("Master Bypass");

    juce::MemoryBlock state, expected;
    p.getStateInformation (state);
    golden ("state.bin").loadFileAsData (expected);
    // Printing the new bytes on failure lets them be inspected, or written into state.bin if the
    // change was intended.
    EXPECT_EQ (state, expected) << state.toString();
}

TEST_F (HostState, RoundTripRestoresValuesOrderPresetAndLocks)
{
    GrainfoldProcessor source;
    setAll (source, 0.31f);
    // The assertion matters: if the order were refused, source and target would both keep the
    // identity order, and the order check below would pass without testing anything.
    ASSERT_TRUE (source.setModuleOrder ({ 5, 3, 1, 0, 2, 4 }));
    source.setPresetName ("/presets/Warm Tape.mwp");
    source.setParameterLockText ("Reverb Size|Master Gain");

    juce::MemoryBlock state;
    source.getStateInformation (state);

    GrainfoldProcessor target;
    target.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (valuesOf (target), valuesOf (source));
    EXPECT_EQ (target.getModuleOrder(), source.getModuleOrder());
    EXPECT_EQ (target.getPresetName(), "/presets/Warm Tape.mwp");
    EXPECT_EQ (target.getParameterLockText(), "Reverb Size|Master Gain");
    // The lock text is split on '|' into the list, so both forms are checked after the trip.
    EXPECT_EQ (target.getParameterLockList(), juce::StringArray ({ "Reverb Size", "Master Gain" }));
}

TEST_F (HostState, AttributeValuesAreReadDefaultedAndClamped)
{
    // MasterGain's built-in default is 0.5.
    const std::pair<const char*, float> cases[] = {
        { "-", 0.5f }, { "", 0.0f }, { "abc", 0.0f }, { "0.75", 0.75f },
        { "1e300", 0.5f }, { "inf", 0.5f }, { "nan", 0.5f },
        { "-1", 0.0f }, { "1e30", 1.0f },
        // Exponents beyond any double, whose digits once wrapped round to 0 and 1.
        { "0.25e4294967296", 0.5f }, { "0.75e-4294967295", 0.0f },
    };

    // Each case worked through: "1e300" is beyond float range and falls back to the 0.5 default,
    // as "inf" and "nan" do, while "1e30" is within range and clamps to 1. "-1" clamps to 0, and
    // "" and "abc" read as 0.
    for (const auto& [stored, expected] : cases)
    {
        GrainfoldProcessor p;
        // Setting 0.3 first shows that each result comes from the state. For "-" the value becomes
        // the 0.5 default instead of staying at 0.3.
        p.getParameterAt (FloatParameter::masterGain)->setValue (0.3f);
        restore (p, settingsText (p, { { "MasterGain", stored } }));
        EXPECT_EQ (p.getParameterAt (FloatParameter::masterGain)->getValue(), expected) << "\"" << stored << "\"";
    }
}

// Lower-case tags are accepted. With a foreign tag, MasterMix keeps its earlier 0.25 and ignores
// the stored 0.75, while the preset name and the lock list are still taken.
TEST_F (HostState, TagIsComparedIgnoringCaseAndAnotherTagAppliesOnlyNameAndLocks)
{
    GrainfoldProcessor p;
    auto text = settingsText (p, { { "MasterMix", "0.25" }, { "Preset", "lower" } });
    restore (p, text.replace ("Grainfold_SETTINGS", "grainfold_settings"));
    EXPECT_EQ (p.getParameterAt (FloatParameter::masterMix)->getValue(), 0.25f);
    EXPECT_EQ (p.getPresetName(), "lower");

    text = settingsText (p, { { "MasterMix", "0.75" }, { "Preset", "other" }, { "ParameterLock", "Master Mix" } });
    restore (p, text.replace ("Grainfold_SETTINGS", "Another_SETTINGS"));
    EXPECT_EQ (p.getParameterAt (FloatParameter::masterMix)->getValue(), 0.25f);
    EXPECT_EQ (p.getPresetName(), "other");
    EXPECT_EQ (p.getParameterLockList(), juce::StringArray ("Master Mix"));
}

TEST_F (HostState, MissingPresetAndLockEmptyThemAndEmptyLockNamesAreKept)
{
    GrainfoldProcessor p;
    p.setParameterLockText ("Master Gain");
    // "a||b|" splits into "a", "", "b" and "", so empty names, including the trailing one, are
    // kept and counted as 4. The preset name is empty because the state does not set one.
    restore (p, settingsText (p, { { "ParameterLock", "a||b|" } }));
    EXPECT_EQ (p.getParameterLockList().size(), 4);
    EXPECT_EQ (p.getPresetName(), "");

    // Restoring this state clears the four locks the previous restore set, and the preset name
    // stays empty.
    restore (p, settingsText (p));
    EXPECT_TRUE (p.getParameterLockList().isEmpty());
    EXPECT_EQ (p.getParameterLockText(), "");
}

// While allowModulesToMove is false, a stored order is not applied. Once it is true, slots 0 to 2
// take 2, 0 and 1 and slots 3 to 5 keep 3, 4 and 5.
TEST_F (HostState, ModuleOrderFollowsAllowModulesToMoveAndMustBeAPermutation)
{
    GrainfoldProcessor p;
    const auto reordered = settingsText (p, { { "Module0", "2" }, { "Module1", "0" }, { "Module2", "1" } });

    p.allowModulesToMove = false;
    restore (p, reordered);
    EXPECT_EQ (p.getModuleOrder(), identityOrder);

    p.allowModulesToMove = true;
    restore (p, reordered);
    EXPECT_EQ (p.getModuleOrder(), (GrainfoldProcessor::ModuleOrder { 2, 0, 1, 3, 4, 5 }));

    // Each value breaks the permutation of 0 to 5: a 1 repeated in slot 0, a number beyond int,
    // -1, and 6. Any one of them leaves the previous order in place.
    const char* refused[][2] = { { "Module0", "1" }, { "Module0", "99999999999" }, { "Module3", "-1" }, { "Module5", "6" } };
    for (const auto& [key, value] : refused)
    {
        restore (p, settingsText (p, { { key, value } }));
        EXPECT_EQ (p.getModuleOrder(), (GrainfoldProcessor::ModuleOrder { 2, 0, 1, 3, 4, 5 })) << key << "=" << value;
    }

    // With "-" in all six slots the order returns to identity, not to the {2, 0, 1, ...} order
    // held before.
    restore (p, settingsText (p, { { "Module0", "-" }, { "Module1", "-" }, { "Module2", "-" },
                                   { "Module3", "-" }, { "Module4", "-" }, { "Module5", "-" } }));
    EXPECT_EQ (p.getModuleOrder(), identityOrder);
}

// Locks apply only outside host state: the locked Reverb Size and Master Gain still take the
// stored 0.9 and 0.1.
TEST_F (HostState, HostStateIgnoresLocks)
{
    GrainfoldProcessor p;
    p.setParameterLockText ("Reverb Size|Master Gain");
    restore (p, settingsText (p, { { "ReverbSize", "0.9" }, { "MasterGain", "0.1" },
                                   { "ParameterLock", "Reverb Size|Master Gain" } }));
    EXPECT_EQ (p.getParameterAt (FloatParameter::reverbSize)->getValue(), 0.9f);
    EXPECT_EQ (p.getParameterAt (FloatParameter::masterGain)->getValue(), 0.1f);
}

TEST_F (HostState, UnreadableStateChangesNothing)
{
    GrainfoldProcessor p;
    p.setPresetName ("kept");
    p.setParameterLockText ("Master Gain");
    setAll (p, 0.2f);
    const auto before = valuesOf (p);

    // The truncated block is cut from a real framed state, so its first 8 bytes are a genuine
    // header start and not arbitrary bytes.
    auto block = frameState (settingsText (p, { { "Preset", "x" } }));
    const juce::MemoryBlock wrongMagic ("abcdefghijkl", 12);
    const juce::MemoryBlock truncatedHeader (block.getData(), 8);

    for (const auto* state : { &wrongMagic, &truncatedHeader })
        p.setStateInformation (state->getData(), (int) state->getSize());
    // A null pointer with size 0 is also expected to leave the processor untouched.
    p.setStateInformation (nullptr, 0);

    EXPECT_EQ (valuesOf (p), before);
    EXPECT_EQ (p.getPresetName(), "kept");
    EXPECT_EQ (p.getParameterLockText(), "Master Gain");
}

// The longest lock list a state may carry, with no preset name, is taken; a preset loaded from a
// long path afterwards, or from a path longer than any file system allows, still leaves a state
// that a fresh instance takes in full.
TEST_F (HostState, AStateAtTheLimitSavesAStateThatLoadsAfterAPresetLoad)
{
    // A binary search finds the longest lock text a state may carry. That state is then saved
    // again after a preset load, and a fresh processor must take it in full.
    GrainfoldProcessor p;
    auto* mix = p.getParameterAt (FloatParameter::masterMix);
    const auto stateWithLocks = [&] (int length)
    {
        return settingsText (p, { { "MasterMix", "0.25" }, { "Preset", "" },
                                  { "ParameterLock", juce::String::repeatedString ("a", length).toRawUTF8() } });
    };
    const auto takes = [&] (int length)
    {
        // MasterMix is reset to 0.75 before each try, so a reading of 0.25 proves the state was
        // applied and not refused.
        mix->setValue (0.75f);
        restore (p, stateWithLocks (length));
        return mix->getValue() == 0.25f;
    };

    // 0 must be taken and 1 << 20 (1,048,576 characters) must be refused. The loop keeps that rule
    // and stops when the two are adjacent, leaving taken as the largest accepted length.
    int taken = 0, refused = 1 << 20;
    ASSERT_TRUE (takes (taken));
    ASSERT_FALSE (takes (refused));
    while (refused - taken > 1)
    {
        const auto middle = (taken + refused) / 2;
        (takes (middle) ? taken : refused) = middle;
    }

    // A real path of two-byte characters, nearly as long as Linux opens (4,096 bytes), and one
    // beyond any file system, of characters (U+D55C) that each take 8 bytes in a save.
    const auto twoByteName = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 120);
    auto folder = presetsFolder();
    // Each nested folder adds 120 two-byte characters (240 bytes plus a separator) until the path
    // reaches 3,596 bytes.
    while (folder.getFullPathName().getNumBytesAsUTF8() < 4096 - 500)
        folder = folder.getChildFile (twoByteName);
    const auto file = folder.getChildFile (twoByteName.substring (0, 100) + ".mwp");

    GrainfoldProcessor author;
    setAll (author, 0.57f);
    // The path's byte count is printed on failure, because length is what this case tests.
    ASSERT_TRUE (author.savePresetFile (file).wasOk()) << file.getFullPathName().getNumBytesAsUTF8() << " bytes";

    const auto beyondAnyFileSystem = "/" + juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xed\x95\x9c")),
                                                                         VellumProcessor::longestPresetPath + 10);

    for (const auto& path : { file.getFullPathName(), beyondAnyFileSystem })
    {
        SCOPED_TRACE (juce::String (path.getNumBytesAsUTF8()) + " bytes of path");
        // Each pass starts from the state at the limit, so the preset name is added on top of the
        // longest lock list.
        restore (p, stateWithLocks (taken));
        ASSERT_EQ (mix->getValue(), 0.25f);
        p.loadPresetFile (path);
        // Only the real file has values to compare. The overlong path names no readable file.
        if (path == file.getFullPathName())
            EXPECT_EQ (valuesOf (p), valuesOf (author));

        juce::MemoryBlock state;
        p.getStateInformation (state);
        GrainfoldProcessor fresh;
        // loadOwnState reports whether the whole state was accepted. Printing the size shows how
        // large a state failed.
        EXPECT_TRUE (fresh.loadOwnState (state.getData(), (int) state.getSize())) << state.getSize() << " bytes";
        EXPECT_EQ (valuesOf (fresh), valuesOf (p));
        // The lock text keeps its full length, so the added preset name did not push the locks out
        // of the saved state.
        EXPECT_EQ (fresh.getParameterLockText().length(), taken);
        EXPECT_TRUE (fresh.getPresetName() == p.getPresetName());
    }
}

// A writer thread keeps changing the preset name, locks and order while this thread saves 500
// states. Every saved state must hold a whole permutation and a name the writer actually set.
TEST_F (HostState, StateReadWhileAnotherThreadWritesNameLocksAndOrder)
{
    GrainfoldProcessor p;
    p.setPresetName ("preset start");
    std::atomic<bool> stop { false };

    std::thread writer ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            p.setPresetName ("preset " + juce::String (i));
            p.setParameterLockText (i % 2 == 0 ? "Master Gain|Reverb Size" : "");
            p.setModuleOrder (i % 2 == 0 ? GrainfoldProcessor::ModuleOrder { 1, 0, 2, 3, 4, 5 } : identityOrder);
        }
    });

    for (int i = 0; i < 500; ++i)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        GrainfoldProcessor::ModuleOrder order {};
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        for (int slot = 0; slot < 6; ++slot)
            order[(size_t) slot] = xml->getIntAttribute ("Module" + juce::String (slot));
        EXPECT_TRUE (GrainfoldProcessor::isPermutation (order));
        EXPECT_TRUE (xml->getStringAttribute ("Preset").startsWith ("preset "));
    }

    // The writer must be stopped and joined before p goes out of scope, because its loop refers to
    // p.
    stop = true;
    writer.join();
}
