// Preset files, the Init preset and the clipboard.
#include "SettingsTestSupport.h"

#include "common/FileSizeLimit.h"
#include "common/WithoutFileOverride.h"
#include "processor/SafeXml.h"
#include "vellum/PresetPaths.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

using namespace settingstest;

namespace
{
// Adds nothing of its own, so each preset test starts from what SettingsRootTest arranges.
struct Presets : SettingsRootTest {};

// Plants hand-made or damaged preset text where the processor looks for presets, creating only the
// immediate parent folder.
juce::File writePreset (const char* name, const juce::String& text)
{
    auto file = presetsFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

// Reads the whole file as raw bytes, so comparisons are exact down to line endings.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}
} // namespace

// A fresh processor saves the same bytes as the golden Init.mwp, and the clipboard receives that
// same text, so the file and the clipboard share one format.
TEST_F (Presets, SavedPresetAndClipboardTextAreGolden)
{
    GrainfoldProcessor p;
    const auto file = presetsFolder().getChildFile ("Saved.mwp");
    ASSERT_TRUE (p.savePresetFile (file).wasOk());
    EXPECT_EQ (bytesOf (file), bytesOf (golden ("Init.mwp"))) << file.loadFileAsString();

    // The recording clipboard exists before the copy so that its text member captures what
    // copySettingsToClipboard writes.
    RecordingClipboard clipboard;
    p.copySettingsToClipboard();
    EXPECT_EQ (clipboard.text, golden ("Init.mwp").loadFileAsString());
}

TEST_F (Presets, SaveAndLoadReproduceValuesAndOrder)
{
    GrainfoldProcessor source;
    setAll (source, 0.62f);
    // This permutation of the six module indices differs from the default order 0 to 5, so a load
    // that ignored the order would fail.
    source.setModuleOrder ({ 4, 2, 0, 1, 3, 5 });
    // The name has a subfolder and a space, so the save and the load must both handle a nested
    // path.
    const auto file = presetsFolder().getChildFile ("sub/Round Trip.mwp");
    ASSERT_TRUE (source.savePresetFile (file).wasOk());

    GrainfoldProcessor target;
    target.loadPresetFile (file.getFullPathName());
    EXPECT_EQ (valuesOf (target), valuesOf (source));
    EXPECT_EQ (target.getModuleOrder(), source.getModuleOrder());
    // After a load, the preset name is the full path that was given, not the bare file name.
    EXPECT_EQ (target.getPresetName(), file.getFullPathName());
}

// A file name may hold what XML cannot: the name becomes what a state can carry, and the state saved
// after the preset was loaded, or saved under that name, loads into a fresh instance in full.
TEST_F (Presets, FileNamesXmlCannotHoldStillSaveAStateThatLoads)
{
    // Windows names are UTF-16 without control characters: only U+FFFF is a name there.
    struct Case { const char* what; const char* file; const char* name; bool windowsAllows; };
    // Each row pairs a file name with the name the preset is expected to show after replacement;
    // windowsAllows marks the rows Windows can create.
    const Case cases[] = {
        { "escape sequence", "a\x1b[1mb.mwp", "a\xef\xbf\xbd[1mb.mwp", false },
        { "U+FFFF", "a\xef\xbf\xbf b.mwp", "a\xef\xbf\xbd b.mwp", true },
        { "stray 0xFF byte", "a\xff b.mwp", "a\xef\xbf\xbd b.mwp", false },
        { "tab, kept", "a\tb.mwp", "a\tb.mwp", false },
    };

    for (const auto& c : cases)
    {
       #if JUCE_WINDOWS
        if (! c.windowsAllows)
            continue;
       #endif
        SCOPED_TRACE (c.what);
        GrainfoldProcessor source;
        setAll (source, 0.41f);
        const auto file = presetsFolder().getChildFile (juce::String (juce::CharPointer_UTF8 (c.file)));
        ASSERT_TRUE (source.savePresetFile (file).wasOk());
        source.setPresetName (file.getFullPathName());   // as the window does after a save

        GrainfoldProcessor loader;
        // Loading by the raw full path must still reach the file, even though the name shown
        // afterwards is the replaced one.
        loader.loadPresetFile (file.getFullPathName());
        EXPECT_EQ (valuesOf (loader), valuesOf (source)) << "the path still names the file";

        // Only the file-name part changes: the expected name is the folder path, the separator,
        // and the row's replaced name.
        const auto expectedName = presetsFolder().getFullPathName() + juce::File::getSeparatorString()
                                  + juce::String (juce::CharPointer_UTF8 (c.name));
        // The saver and the loader are both checked, because each must hold the replaced name and
        // give a state that a fresh instance takes.
        for (auto* p : { &source, &loader })
        {
            EXPECT_TRUE (p->getPresetName() == expectedName) << p->getPresetName();

            juce::MemoryBlock state;
            p->getStateInformation (state);
            GrainfoldProcessor fresh;
            // loadOwnState reports whether the bytes were accepted; the name inside them is the
            // replaced one, so acceptance shows the replacement reached the saved state.
            EXPECT_TRUE (fresh.loadOwnState (state.getData(), (int) state.getSize())) << state.getSize() << " bytes";
            EXPECT_EQ (valuesOf (fresh), valuesOf (source));
            EXPECT_TRUE (fresh.getPresetName() == expectedName) << fresh.getPresetName();
        }
    }
}

// Latin-1 bytes that JUCE's path parsing, merging separators, once looped on for ever: "\xaf" read
// loosely is a '/'. The name is written here with the C library, which takes the bytes as they are.
TEST_F (Presets, FileNameOfLatin1BytesLoads)
{
   #if JUCE_WINDOWS
    GTEST_SKIP() << "Windows names are UTF-16: no name is bytes that are no UTF-8";
   #endif
    GrainfoldProcessor source;
    setAll (source, 0.23f);
    // The preset is saved under a plain name first and then renamed with the C library, so the odd
    // bytes reach the file system unchanged.
    const auto plain = presetsFolder().getChildFile ("plain.mwp");
    ASSERT_TRUE (source.savePresetFile (plain).wasOk());

    const auto path = presetsFolder().getFullPathName() + "/" + juce::String (juce::CharPointer_UTF8 ("\xff\xff~\xaf\xaf.mwp"));
    // rename returns 0 on success; any other result stops the test before the load is tried.
    ASSERT_EQ (std::rename (plain.getFullPathName().toRawUTF8(), path.toRawUTF8()), 0);

    GrainfoldProcessor loader;
    // The loader must reach the renamed file from this text path and restore every saved value.
    loader.loadPresetFile (path);
    EXPECT_EQ (valuesOf (loader), valuesOf (source));
    // Only the tail is compared because the folder part depends on the fixture; the four odd bytes
    // are expected to give four identical replacement sequences.
    EXPECT_TRUE (loader.getPresetName().endsWith (juce::CharPointer_UTF8 ("/\xef\xbf\xbd\xef\xbf\xbd~\xef\xbf\xbd\xef\xbf\xbd.mwp")))
        << loader.getPresetName();
}

// A plain TEST with no fixture, since carriableText and isAcceptable need no files.
TEST (CarriableText, ReplacesWhatXmlCannotHoldAndKeepsTheRest)
{
    // Input is on the left and expected output on the right. Tab, CR, LF and 0x7f pass through
    // while 0x01 and 0x1f are replaced, and each byte of an ill-formed sequence gets its own
    // replacement: the three-byte surrogate gives three, the four-byte sequence gives four.
    const std::pair<const char*, const char*> cases[] = {
        { "plain / path.mwp", "plain / path.mwp" },
        { "tab\t cr\r lf\n", "tab\t cr\r lf\n" },
        { "\xc3\xa9 \xef\xbf\xbd \xf0\x9f\x8e\xb5 \xf4\x8f\xbf\xbd", "\xc3\xa9 \xef\xbf\xbd \xf0\x9f\x8e\xb5 \xf4\x8f\xbf\xbd" },
        { "\x01\x1f\x7f", "\xef\xbf\xbd\xef\xbf\xbd\x7f" },
        { "\xef\xbf\xbe\xef\xbf\xbf", "\xef\xbf\xbd\xef\xbf\xbd" },                   // U+FFFE, U+FFFF
        { "a\xc0\x80", "a\xef\xbf\xbd\xef\xbf\xbd" },                                    // overlong NUL
        { "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },                    // a surrogate
        { "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // beyond U+10FFFF
        { "x\xe2\x82", "x\xef\xbf\xbd\xef\xbf\xbd" },                                    // cut short
        { "\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd" },
    };

    for (const auto& [in, out] : cases)
    {
        const auto text = SafeXml::carriableText (juce::String (juce::CharPointer_UTF8 (in)));
        EXPECT_EQ (std::string (text.toRawUTF8()), std::string (out)) << in;

        // Beyond the byte check, whatever carriableText returns must pass SafeXml::isAcceptable
        // once written into an XML attribute and serialised.
        juce::XmlElement element ("e");
        element.setAttribute ("Preset", text);
        EXPECT_TRUE (SafeXml::isAcceptable (element.toString(), {})) << in;
    }
}

TEST_F (Presets, PresetLoadKeepsLockedParametersWhilePasteDoesNot)
{
    GrainfoldProcessor source;
    setAll (source, 0.9f);
    const auto file = presetsFolder().getChildFile ("Locked.mwp");
    ASSERT_TRUE (source.savePresetFile (file).wasOk());

    GrainfoldProcessor target;
    // Lock text is parameter names joined by '|'; these two are expected to name reverbSize and
    // masterGain.
    target.setParameterLockText ("Reverb Size|Master Gain");
    // These values are set after locking and differ from the preset's 0.9, so a load that ignored
    // the lock would be seen.
    target.getParameterAt (FloatParameter::reverbSize)->setValue (0.11f);
    target.getParameterAt (FloatParameter::masterGain)->setValue (0.22f);

    target.loadPresetFile (file.getFullPathName());
    for (int i = 0; i < FloatParameter::numParameters; ++i)
    {
        const bool locked = i == FloatParameter::reverbSize || i == FloatParameter::masterGain;
        // Locked parameters keep 0.11 and 0.22; every other parameter takes the saved value read
        // back from source.
        const float expected = locked ? (i == FloatParameter::reverbSize ? 0.11f : 0.22f)
                                      : source.getParameterAt (i)->getValue();
        EXPECT_EQ (target.getParameterAt (i)->getValue(), expected) << FloatParameter::nameOf (i);
    }

    RecordingClipboard clipboard;
    source.copySettingsToClipboard();
    // The name is set just before the paste so the paste can be shown to leave it alone.
    target.setPresetName ("kept");
    // Paste applies every value, the locked ones included, but keeps the preset name and the lock
    // text as they were.
    target.pasteSettingsFromClipboard();
    EXPECT_EQ (valuesOf (target), valuesOf (source));
    EXPECT_EQ (target.getPresetName(), "kept");
    EXPECT_EQ (target.getParameterLockText(), "Reverb Size|Master Gain");
}

TEST_F (Presets, PasteCarriesOrderOnlyWhenModulesMayMove)
{
    RecordingClipboard clipboard;
    GrainfoldProcessor source, target;
    source.setModuleOrder ({ 1, 0, 2, 3, 4, 5 });
    source.copySettingsToClipboard();

    // With moving off, the pasted order 1, 0, 2, 3, 4, 5 is dropped and the default 0 to 5 stays.
    target.allowModulesToMove = false;
    target.pasteSettingsFromClipboard();
    EXPECT_EQ (target.getModuleOrder(), (GrainfoldProcessor::ModuleOrder { 0, 1, 2, 3, 4, 5 }));

    target.allowModulesToMove = true;
    target.pasteSettingsFromClipboard();
    EXPECT_EQ (target.getModuleOrder(), source.getModuleOrder());

    // Empty text, text that is not XML, and XML under another product's tag must each leave every
    // value unchanged.
    for (const auto* junk : { "", "not xml", "<Other_SETTINGS MasterGain=\"0.1\"/>" })
    {
        clipboard.text = junk;
        const auto before = valuesOf (target);
        target.pasteSettingsFromClipboard();
        EXPECT_EQ (valuesOf (target), before) << junk;
    }
}

TEST_F (Presets, MissingOrUnmarkedFileSetsOnlyTheName)
{
    GrainfoldProcessor p;
    const auto before = valuesOf (p);

    const auto missing = presetsFolder().getChildFile ("Nowhere.mwp").getFullPathName();
    // A missing file still sets the name to its full path, while every value stays as it was.
    p.loadPresetFile (missing);
    EXPECT_EQ (p.getPresetName(), missing);

    // Valid settings, but the load marker is not in the first 4096 bytes: a lower-case tag, or
    // the root tag pushed beyond the first 4096 bytes by a comment.
    const auto changed = settingsText (p, { { "MasterGain", "0.9" } });
    // Lower-casing the tag removes the marker text from the file while the settings themselves
    // stay valid.
    const auto lowerCase = writePreset ("lower.mwp", changed.replace ("Grainfold_SETTINGS", "grainfold_settings"));
    // The comment is 4096 x's plus its "<!--" and "-->", so the settings tag starts at byte 4103,
    // past the first 4096.
    const auto late = writePreset ("late.mwp", "<!--" + juce::String::repeatedString ("x", 4096) + "-->" + changed);
    // An empty file holds no marker at all and must change nothing.
    const auto empty = writePreset ("empty.mwp", "");

    for (const auto& file : { lowerCase, late, empty })
    {
        p.loadPresetFile (file.getFullPathName());
        EXPECT_EQ (valuesOf (p), before) << file.getFileName();
        EXPECT_EQ (p.getPresetName(), file.getFullPathName());
    }

    // The same text with its tag in the first bytes loads.
    p.loadPresetFile (writePreset ("marked.mwp", changed).getFullPathName());
    // Only the position of the marker differs from the refused files, so this shows the refusals
    // came from the marker.
    EXPECT_EQ (p.getParameterAt (FloatParameter::masterGain)->getValue(), 0.9f);
}

TEST_F (Presets, MarkerTestWritesBytesWithoutLeadingZeros)
{
    // Bytes 05 0f 53 45 54 give "5" "f" "53" "45" "54", the load marker, without "_SET" in the
    // file; trailing bytes after the document are ignored by the parser.
    GrainfoldProcessor p;
    // The tag is lower-cased so the marker cannot come from the tag itself.
    const auto text = settingsText (p, { { "MasterGain", "0.9" } }).replace ("Grainfold_SETTINGS", "grainfold_settings");

    juce::MemoryOutputStream out;
    out << text;
    // The length 5 is given explicitly so the appended bytes, including the leading 0x05, go out
    // exactly as listed.
    out.write ("\x05\x0fSET", 5);
    auto file = presetsFolder().getChildFile ("digits.mwp");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (out.getData(), out.getDataSize());

    p.loadPresetFile (file.getFullPathName());
    // A value of 0.9 shows that the tag-less document was parsed and applied once the marker was
    // found.
    EXPECT_EQ (p.getParameterAt (FloatParameter::masterGain)->getValue(), 0.9f);
}

TEST_F (Presets, FailedSaveIsReportedAndLeavesNoFile)
{
    GrainfoldProcessor p;
    const auto blocker = presetsFolder().getChildFile ("file");
    presetsFolder().createDirectory();
    // A regular file stands where a folder is needed, so the save beneath it has no folder to
    // write into.
    blocker.replaceWithText ("a file where a folder should be");

    const auto result = p.savePresetFile (blocker.getChildFile ("New.mwp"));
    EXPECT_TRUE (result.failed());
    // The message is the fixed prefix, then the reason, then a full stop.
    EXPECT_EQ (result.getErrorMessage(), "The preset was not saved: the folder does not exist.");
    // A refused save must leave no file at the requested name.
    EXPECT_FALSE (blocker.getChildFile ("New.mwp").exists());
}

TEST_F (Presets, InitPresetDefinesTheDefaults)
{
    {
        // The authoring instance writes Init.mwp inside its own scope; p is built only after the
        // file exists, so p's construction reads it.
        GrainfoldProcessor author;
        // The value "-" leaves VinylWOW out of the text, so that parameter's default must stay
        // built in.
        writePreset ("Init.mwp", settingsText (author, { { "MasterGain", "0.8" }, { "VinylWOW", "-" },
                                                          { "ReverbSize", "0.3" } }));
    }

    GrainfoldProcessor p;
    auto* gain = p.getParameterAt (FloatParameter::masterGain);
    EXPECT_EQ (gain->getValue(), 0.8f);
    // The Init value becomes both the starting value and the default.
    EXPECT_EQ (gain->getDefaultValue(), 0.8f);
    EXPECT_EQ (p.getParameterAt (FloatParameter::reverbSize)->getDefaultValue(), 0.3f);
    EXPECT_EQ (p.getParameterAt (FloatParameter::vinylWow)->getDefaultValue(), FloatParameter::builtInDefaultOf (FloatParameter::vinylWow));
    // With an Init file, the name after construction is its full path; without one it is the bare
    // word "Init".
    EXPECT_EQ (p.getPresetName(), presetsFolder().getChildFile ("Init.mwp").getFullPathName());

    // A later state or preset without the attribute gives the Init value.
    gain->setValue (0.1f);
    // frameState wraps the settings text as a state block; "-" drops MasterGain from it.
    const auto block = frameState (settingsText (p, { { "MasterGain", "-" } }));
    p.setStateInformation (block.getData(), (int) block.getSize());
    // A missing attribute restores the Init value 0.8, not the built-in default, and not the 0.1
    // set just before.
    EXPECT_EQ (gain->getValue(), 0.8f);
}

TEST_F (Presets, RefusedInitPresetKeepsBuiltInDefaults)
{
    {
        GrainfoldProcessor author;
        // The lower-case tag hides the marker, so the Init file is refused and both the defaults
        // and the values stay built in.
        writePreset ("Init.mwp", settingsText (author, { { "MasterGain", "0.8" } })
                                     .replace ("Grainfold_SETTINGS", "grainfold_settings"));
    }

    GrainfoldProcessor p;
    for (int i = 0; i < FloatParameter::numParameters; ++i)
    {
        EXPECT_EQ (p.getParameterAt (i)->getDefaultValue(), FloatParameter::builtInDefaultOf (i));
        EXPECT_EQ (p.getParameterAt (i)->getValue(), FloatParameter::builtInDefaultOf (i));
    }
}

TEST_F (Presets, WithoutInitEveryParameterStartsAtItsBuiltInDefault)
{
    GrainfoldProcessor p;
    for (int i = 0; i < FloatParameter::numParameters; ++i)
        EXPECT_EQ (p.getParameterAt (i)->getValue(), FloatParameter::builtInDefaultOf (i)) << FloatParameter::nameOf (i);
    // With no Init file, the name is the literal "Init".
    EXPECT_EQ (p.getPresetName(), "Init");
}

#if ! JUCE_WINDOWS
// A disk that fills up while a preset is written: the save reports the failure, an existing preset
// keeps every byte it had, and a new name leaves no file (nor a temporary one) for the menu to list.
TEST_F (Presets, SaveOnAFullDiskFailsAndKeepsTheOldFile)
{
    GrainfoldProcessor p;
    const auto existing = presetsFolder().getChildFile ("Mine.mwp");
    ASSERT_TRUE (p.savePresetFile (existing).wasOk());
    const auto before = bytesOf (existing);
    // The values change after the first save, so a saved-over file would differ from before.
    setAll (p, 0.3f);

    // Separate codes mean that a failure with any other message does not count as the expected
    // one.
    enum { saved = 1, failedWithMessage = 2, failedOtherwise = 3 };
    struct Case { const char* name; rlim_t limit; bool newName; int result; };
    const Case cases[] = {
        { "nothing can be written", 0, false, failedWithMessage },
        { "cut short after 512 bytes", 512, false, failedWithMessage },
        { "one byte short", (rlim_t) before.getSize() - 1, false, failedWithMessage },
        { "cut short, new name", 512, true, failedWithMessage },
        { "room enough", 1 << 20, false, saved },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the old bytes and no New.mwp, so no case sees another's output.
        ASSERT_TRUE (existing.replaceWithData (before.getData(), before.getSize()));
        presetsFolder().getChildFile ("New.mwp").deleteFile();
        const auto file = c.newName ? presetsFolder().getChildFile ("New.mwp") : existing;

        // The save runs inside filesizelimit::runWithLimit with the case's limit; the lambda turns
        // the Result into one of the three codes.
        const auto result = filesizelimit::runWithLimit (c.limit, [&]
        {
            const auto r = p.savePresetFile (file);
            return r.wasOk() ? saved
                   : r.getErrorMessage() == "The preset was not saved: the disk is full." ? failedWithMessage
                                                                                        : failedOtherwise;
        });
        EXPECT_EQ (result, c.result);

        if (c.result == saved)
        {
            GrainfoldProcessor reader;
            reader.loadPresetFile (file.getFullPathName());
            EXPECT_EQ (valuesOf (reader), valuesOf (p));
        }
        else
        {
            // Whether the failed save used the old name or a new one, the old preset must keep
            // every byte.
            EXPECT_EQ (bytesOf (existing), before) << "now " << existing.getSize() << " bytes";
            EXPECT_FALSE (presetsFolder().getChildFile ("New.mwp").exists());
        }

        // Only Mine.mwp may remain, so a leftover temporary file or New.mwp raises the count above
        // one; the last name found is printed.
        const auto names = presetsFolder().findChildFiles (juce::File::findFiles, false, "*");
        EXPECT_EQ (names.size(), 1) << names[names.size() - 1].getFileName();
    }
}
#endif

#if ! JUCE_WINDOWS
// What can stand at a preset's place when it is saved over: a link is written through to the file
// it names and stays a link, wherever that file lies; a write-protected file, a folder, or a file
// in a folder that may not be written is refused with the reason, and every byte stays as it was.
TEST_F (Presets, SavingOverALinkWritesItsTargetAndProtectedPlacesAreRefused)
{
    namespace fs = std::filesystem;
    const auto presets = vellum::PresetPaths::nativeOf (presetsFolder().getFullPathName());
    // Shared and Other sit beside the presets folder, so links can point outside it.
    const auto shared = presets.parent_path() / "Shared";
    const auto other = presets.parent_path() / "Other";

    GrainfoldProcessor p;
    // The save only captures a valid preset's bytes; the file is then removed so each case can
    // place those bytes where it needs them.
    ASSERT_TRUE (p.savePresetFile (presetsFolder().getChildFile ("old.mwp")).wasOk());
    const auto oldBytes = bytesOf (presetsFolder().getChildFile ("old.mwp"));
    fs::remove (presets / "old.mwp");
    const auto putOld = [&] (const fs::path& file)
    {
        fs::create_directories (file.parent_path());
        juce::File (file.string()).replaceWithData (oldBytes.getData(), oldBytes.getSize());
    };

    struct Case
    {
        const char* what;
        std::function<void()> make;     // builds what stands at presets/P.mwp and around it
        const char* writes;             // the file that must hold the new preset; empty when refused
        const char* reason;             // the refusal's reason; empty when saved
        bool withoutOverride = false;   // the check runs without root's file permission override
    };
    // Rows that save give the written file relative to the presets folder's parent; refused rows
    // give the reason that follows the fixed prefix.
    const Case cases[] = {
        { "a link to a preset in the folder", [&] { putOld (presets / "Real.mwp"); fs::create_symlink (presets / "Real.mwp", presets / "P.mwp"); },
          "Grainfold/Real.mwp", "" },
        { "a link to a shared preset outside the folder", [&] { putOld (shared / "S.mwp"); fs::create_symlink (shared / "S.mwp", presets / "P.mwp"); },
          "Shared/S.mwp", "" },
        { "a relative link to a link", [&] { putOld (shared / "S.mwp"); fs::create_symlink ("../Shared/S.mwp", shared / "L.mwp");
                                             // Relative targets resolve from the link's own
                                             // folder, so both hops must be followed to reach
                                             // S.mwp.
                                             fs::create_symlink ("../Shared/L.mwp", presets / "P.mwp"); },
          "Shared/S.mwp", "" },
        { "a link to a preset not there yet", [&] { fs::create_directories (shared); fs::create_symlink (shared / "New.mwp", presets / "P.mwp"); },
          "Shared/New.mwp", "" },
        { "a group's preset keeps its mode", [&] { putOld (presets / "P.mwp"); fs::permissions (presets / "P.mwp", fs::perms (0660)); },
          "Grainfold/P.mwp", "" },
        { "a private preset keeps its mode", [&] { putOld (shared / "S.mwp"); fs::permissions (shared / "S.mwp", fs::perms (0600));
                                                   // Mode 0600 on the linked target must survive a save
                                                   // made through the link.
                                                   fs::create_symlink (shared / "S.mwp", presets / "P.mwp"); },
          "Shared/S.mwp", "" },
        { "a write-protected preset", [&] { putOld (presets / "P.mwp"); fs::permissions (presets / "P.mwp", fs::perms (0444)); },
          "", "the file is write-protected" },
        { "a write-protected preset, without root's override", [&] { putOld (presets / "P.mwp"); fs::permissions (presets / "P.mwp", fs::perms (0444)); },
          "", "the file is write-protected", true },
        { "a link to a write-protected preset", [&] { putOld (shared / "S.mwp"); fs::permissions (shared / "S.mwp", fs::perms (0444));
                                                      // The protection is on the target, not the link, so
                                                      // the refusal must come from following the link.
                                                      fs::create_symlink (shared / "S.mwp", presets / "P.mwp"); },
          "", "the file is write-protected" },
        { "a folder in the preset's place", [&] { fs::create_directories (presets / "P.mwp"); },
          "", "there is a folder of that name" },
        { "a link to a folder", [&] { fs::create_directories (shared); fs::create_directory_symlink (shared, presets / "P.mwp"); },
          "", "there is a folder of that name" },
        { "a link into a read-only folder", [&] { putOld (shared / "S.mwp"); fs::permissions (shared, fs::perms (0555));
                                                  // The folder is made 0555 after the file is put in
                                                  // it, so nothing new can be created beside S.mwp;
                                                  // the row runs without the override.
                                                  fs::create_symlink (shared / "S.mwp", presets / "P.mwp"); },
          "", "there is no permission to write there", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Owner rights are added back before removal because an earlier case may have left Shared
        // read-only; errors are ignored since a folder may be absent.
        for (const auto& folder : { presets, shared, other })
        {
            std::error_code ignored;
            fs::permissions (folder, fs::perms::owner_all, fs::perm_options::add, ignored);
            fs::remove_all (folder, ignored);
        }
        fs::create_directories (presets);
        c.make();

        const auto target = presets / "P.mwp";
        const auto wasLink = fs::is_symlink (target);
        std::error_code noFile;
        // If nothing stands at P.mwp, status with an error code gives unknown permissions, which
        // skips the mode check below.
        const auto modeBefore = fs::status (target, noFile).permissions();
        // Every regular file except links, in both folders, is snapshotted so a change to any file
        // other than the one meant to be written is seen afterwards.
        std::map<fs::path, std::string> before;
        for (const auto& folder : { presets, shared })
            if (fs::exists (folder))
                for (const auto& entry : fs::recursive_directory_iterator (folder))
                    if (entry.is_regular_file() && ! entry.is_symlink())
                        before[entry.path()] = bytesOf (juce::File (entry.path().string())).toString().toStdString();

        setAll (p, 0.4f);
        juce::Result result = juce::Result::ok();
        {
            // The lowered override lives only for the save, held in an optional so rows without
            // the flag run with the process's normal rights.
            std::optional<WithoutFileOverride> lowered;
            if (c.withoutOverride)
                lowered.emplace();
            result = p.saveExactPresetFile (target);
        }

        EXPECT_EQ (fs::is_symlink (target), wasLink) << "the link was replaced";
        if (modeBefore != fs::perms::unknown)
            EXPECT_EQ (fs::status (target, noFile).permissions(), modeBefore) << "the mode changed";
        // An empty reason marks a row that must save.
        if (*c.reason == 0)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            GrainfoldProcessor reader;
            // The written file is found from the presets folder's parent plus the row's relative
            // path.
            reader.loadPresetFile (presetsFolder().getParentDirectory().getChildFile (c.writes).getFullPathName());
            EXPECT_EQ (valuesOf (reader), valuesOf (p)) << c.writes << " does not hold the new preset";
        }
        else
        {
            EXPECT_EQ (result.getErrorMessage(), juce::String ("The preset was not saved: ") + c.reason + ".");
        }

        // Nothing else changed, nothing was left behind.
        for (const auto& [file, bytes] : before)
            if (*c.writes == 0 || file != presets.parent_path() / c.writes)
                EXPECT_EQ (bytesOf (juce::File (file.string())).toString().toStdString(), bytes) << file;
        // Temporary files begin with ".grainfold-", and none may remain in either folder.
        for (const auto& folder : { presets, shared })
            if (fs::exists (folder))
                for (const auto& entry : fs::directory_iterator (folder))
                    EXPECT_FALSE (entry.path().filename().string().rfind (".grainfold-", 0) == 0) << "left " << entry.path();
    }

    // The last case leaves Shared read-only, so owner rights are restored before it is removed.
    std::error_code ignored;
    fs::permissions (shared, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all (shared, ignored);
}

// A preset another user owns and lets this user only read: the rename would replace it all the same.
TEST_F (Presets, APresetThisUserMayNotWriteIsNotReplaced)
{
    namespace fs = std::filesystem;
    GrainfoldProcessor p;
    const auto file = presetsFolder().getChildFile ("Theirs.mwp");
    ASSERT_TRUE (p.savePresetFile (file).wasOk());
    // Giving the file to another user id succeeds only with privilege; otherwise the test is
    // skipped.
    if (::chown (file.getFullPathName().toRawUTF8(), 65534, 65534) != 0)
        GTEST_SKIP() << "only root can give the preset to another user";
    const auto before = bytesOf (file);

    setAll (p, 0.4f);
    // With the override lowered for the rest of the test, the now foreign-owned preset cannot be
    // written, so a refusal is expected.
    const WithoutFileOverride lowered;
    // The plain savePresetFile, not only the exact variant, must refuse and leave every byte as it
    // was.
    const auto result = p.savePresetFile (file);
    EXPECT_EQ (result.getErrorMessage(), "The preset was not saved: the file is write-protected.");
    EXPECT_EQ (bytesOf (file), before);
}
#endif
