// The preset actions of the top bar, with the save dialog and the alert boxes played by a
// recorder: what each answer does to the preset files, the preset menu and the preset name.
#include "EditorFixture.h"
#include "PlatformRecorders.h"

#include "vellum/PresetPaths.h"

using namespace editortest;

namespace
{
// Gain is index 24; each preset is written with its own gain so a later load can be recognised by
// that value.
constexpr int gainParameter = 24;

// The dialogs member is built before SetUp runs and stays registered for the whole test, so every
// dialog the editor opens is recorded.
struct PresetActions : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        presets = processor->identity.getPresetsFolder();
        // Every test writes its presets here, so the folder must exist before the test body runs.
        ASSERT_TRUE (presets.isDirectory());
    }

    /** A preset file saved by the processor with GAIN at `gain`. */
    juce::File writePreset (const juce::String& relativePath, float gain = 0.5f)
    {
        // The processor's gain is set before saving, so the file records it, and the processor is
        // left at that gain afterwards.
        const auto file = presets.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        processor->getParameterAt (gainParameter)->setValue (gain);
        EXPECT_TRUE (processor->savePresetFile (file).wasOk()) << relativePath;
        return file;
    }

    // A menu item's id is its path's position in getPresetPaths plus one, so the third path has id
    // 3; the second iterator argument also walks submenus, which reaches presets in subfolders.
    bool isTicked (const juce::String& path)
    {
        auto& box = window().presetBox;
        const int id = box.getPresetPaths().indexOf (path) + 1;
        for (juce::PopupMenu::MenuItemIterator it (box.getMenu(), true); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isTicked;
        return false;
    }

    RecordingDialogs dialogs;
    juce::File presets;
};
} // namespace

// Prev from A wraps to C and Next from C wraps back to A; the gains 0.3 and 0.1 show which file
// was actually loaded.
TEST_F (PresetActions, PrevAndNextWrapAndLoadThePreset)
{
    const auto a = writePreset ("A.mwp", 0.1f);
    writePreset ("B.mwp", 0.2f);
    const auto c = writePreset ("C.mwp", 0.3f);
    openEditor();
    window().presetBox.setPresetName (a.getFullPathName(), true);

    window().prevButton.onClick();
    pump (50);
    EXPECT_EQ (processor->getPresetName(), c.getFullPathName());
    EXPECT_FLOAT_EQ (processor->getParameterAt (gainParameter)->getValue(), 0.3f);

    window().nextButton.onClick();
    pump (50);
    EXPECT_EQ (processor->getPresetName(), a.getFullPathName());
    EXPECT_FLOAT_EQ (processor->getParameterAt (gainParameter)->getValue(), 0.1f);
}

TEST_F (PresetActions, SaveDialogOpensWhereTheCurrentPresetSuggests)
{
    const auto own = writePreset ("Mine/Warm.mwp");
    const auto factory = writePreset ("Factory/Bright.mwp");
    openEditor();

    struct Case { juce::String current; juce::File expectedStart; };
    const Case cases[] = {
        { {}, presets },                                            // nothing current: the folder
        { own.getFullPathName(), own },                             // a preset of the user's own
        { factory.getFullPathName(), presets.getChildFile ("Bright.mwp") }, // a factory one: its name, in the folder
    };

    for (const auto& c : cases)
    {
        if (c.current.isEmpty())
            window().presetBox.rebuildMenu (true);
        else
            window().presetBox.setPresetName (c.current, true);
        // Each click overwrites the recorded start, title and pattern, so every case is checked on
        // its own.
        window().saveButton.onClick();
        EXPECT_EQ (dialogs.saveStart.getFullPathName(), c.expectedStart.getFullPathName()) << c.current;
        EXPECT_EQ (dialogs.saveTitle, "Save Preset");
        EXPECT_EQ (dialogs.savePattern, "*.mwp");
    }
}

TEST_F (PresetActions, CancellingTheSaveDialogChangesNothing)
{
    openEditor();
    const auto nameBefore = processor->getPresetName();
    window().savePresetAs();
    ASSERT_TRUE (dialogs.chosen != nullptr);

    // An empty File is what the recorder's completion receives when the dialog is cancelled.
    dialogs.chosen (juce::File());

    // The folder started empty in this test, so a recursive search finding nothing means no file
    // or folder was written.
    EXPECT_TRUE (presets.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    EXPECT_EQ (processor->getPresetName(), nameBefore);
    EXPECT_TRUE (dialogs.messages.empty());
    EXPECT_TRUE (dialogs.questions.empty());
}

TEST_F (PresetActions, ASaveListsAndTicksTheFileAndSetsThePresetName)
{
    struct Case { const char* typed; const char* saved; };
    const Case cases[] = {
        { "Warm.mwp", "Warm.mwp" },
        { "Dusty", "Dusty.mwp" },             // the dialog gave no extension
        { "Tape.v2", "Tape.v2.mwp" },         // a dot in the name is no preset extension
    };

    openEditor();
    for (const auto& c : cases)
    {
        window().savePresetAs();
        // No file by these names exists yet, so each save goes through without a question.
        dialogs.chosen (presets.getChildFile (c.typed));

        const auto saved = presets.getChildFile (c.saved).getFullPathName();
        EXPECT_TRUE (juce::File (saved).existsAsFile()) << c.typed;
        EXPECT_TRUE (window().presetBox.getPresetPaths().contains (saved)) << c.typed;
        EXPECT_EQ (window().presetBox.getPresetPath(), saved);
        EXPECT_TRUE (isTicked (saved)) << c.typed;
        EXPECT_EQ (processor->getPresetName(), saved);
    }
    EXPECT_TRUE (dialogs.questions.empty());
}

TEST_F (PresetActions, ACompletedNameThatExistsIsReplacedOnlyAfterAsking)
{
    const auto existing = writePreset ("Warm.mwp", 0.1f);
    const auto before = existing.loadFileAsString();
    openEditor();
    // The gain differs from the 0.1 stored in Warm.mwp, so a replaced file no longer matches its
    // old contents.
    processor->getParameterAt (gainParameter)->setValue (0.9f);

    for (int answer : { 0, 1 })
    {
        window().savePresetAs();
        dialogs.chosen (presets.getChildFile ("Warm"));
        // Each round adds one question, so there is one after the first answer and two after the
        // second.
        ASSERT_EQ (dialogs.questions.size(), (size_t) answer + 1);
        EXPECT_TRUE (dialogs.questions.back().second.contains ("Warm?"));

        // Answer 0 leaves the file and the preset name alone; answer 1 rewrites the file and makes
        // it the current preset.
        dialogs.answer (answer);
        EXPECT_EQ (existing.loadFileAsString() == before, answer == 0);
        EXPECT_EQ (processor->getPresetName() == existing.getFullPathName(), answer == 1);
    }
    // Neither round leaves a file under the name as typed, without its completion.
    EXPECT_FALSE (presets.getChildFile ("Warm").exists());
}

TEST_F (PresetActions, AFailedSaveShowsTheAlertAndKeepsTheMenu)
{
    // A plain file where a folder is needed makes the save into it fail.
    const auto blocker = presets.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    openEditor();
    const auto nameBefore = processor->getPresetName();
    const auto pathsBefore = window().presetBox.getPresetPaths();

    window().savePresetAs();
    dialogs.chosen (blocker.getChildFile ("Lost.mwp"));

    ASSERT_EQ (dialogs.messages.size(), 1u);
    EXPECT_EQ (dialogs.messages[0].first, "Preset Not Saved");
    EXPECT_TRUE (dialogs.messages[0].second.isNotEmpty());
    EXPECT_EQ (processor->getPresetName(), nameBefore);
    EXPECT_EQ (window().presetBox.getPresetPaths(), pathsBefore);
}

TEST_F (PresetActions, DeleteRemovesOnlyThePresetAskedAbout)
{
    const auto a = writePreset ("A.mwp");
    const auto b = writePreset ("B.mwp");
    openEditor();
    window().presetBox.setPresetName (a.getFullPathName(), true);
    const auto valuesBefore = processor->getParameterAt (gainParameter)->getValue();

    window().deleteButton.onClick();
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].first, "Delete Preset");
    // The question names the preset without its folder or extension.
    EXPECT_TRUE (dialogs.questions[0].second.endsWith (" A?"));

    // The user steps on to B while the question is open, then confirms.
    window().presetBox.setPresetName (b.getFullPathName(), true);
    // The path was taken when the question was asked, so confirming after stepping to B still
    // deletes A.
    dialogs.answer (1);

    EXPECT_FALSE (a.exists());
    EXPECT_TRUE (b.existsAsFile());
    // Deleting loads no other preset: the gain is unchanged.
    EXPECT_FLOAT_EQ (processor->getParameterAt (gainParameter)->getValue(), valuesBefore);

    // The menu forgets its current preset at once and lists the folder again a second later.
    EXPECT_EQ (window().presetBox.getPresetPath(), juce::String());
    EXPECT_TRUE (window().presetBox.getPresetPaths().contains (a.getFullPathName()));
    // Until deferredRebuildMs has passed the list still holds the deleted A; after it only B is
    // listed.
    pump (vellum::ComboboxSubmenu::deferredRebuildMs + 150);
    EXPECT_EQ (window().presetBox.getPresetPaths(), juce::StringArray (b.getFullPathName()));
}

TEST_F (PresetActions, DeleteTouchesNothingButAConfirmedPresetFile)
{
    const auto kept = writePreset ("Kept.mwp");
    const auto folderInPlace = presets.getChildFile ("Swapped.mwp");
    ASSERT_TRUE (folderInPlace.createDirectory());
    const auto notAPreset = presets.getChildFile ("notes.txt");
    ASSERT_TRUE (notAPreset.replaceWithText ("keep me"));
    openEditor();

    struct Case { const char* what; int result; juce::String path; juce::File mustStay; };
    const Case cases[] = {
        { "cancelled", 0, kept.getFullPathName(), kept },
        { "no current preset", 1, {}, kept },
        { "a folder took the file's place", 1, folderInPlace.getFullPathName(), folderInPlace },
        { "not a preset file", 1, notAPreset.getFullPathName(), notAPreset },
    };

    for (const auto& c : cases)
    {
        // The handler is called directly with each result and path; in every case the file checked
        // must survive, as must Kept.mwp.
        window().onDeletePresetConfirmed (c.result, vellum::PresetPaths::nativeOf (c.path));
        EXPECT_TRUE (c.mustStay.exists()) << c.what;
        EXPECT_TRUE (kept.existsAsFile()) << c.what;
    }

    // Even with nothing deleted, a confirmation rebuilds the menu a second later.
    pump (vellum::ComboboxSubmenu::deferredRebuildMs + 150);
    EXPECT_TRUE (window().presetBox.getPresetPaths().contains (kept.getFullPathName()));
}

TEST_F (PresetActions, CompletionsAfterTheEditorClosedDoNothing)
{
    const auto a = writePreset ("A.mwp");
    openEditor();
    window().presetBox.setPresetName (a.getFullPathName(), true);
    // Both completions are copied while the window is still open and run only after it has closed.
    window().deleteCurrentPreset();
    const auto answer = dialogs.answer;
    window().savePresetAs();
    const auto chosen = dialogs.chosen;
    const auto nameBefore = processor->getPresetName();

    closeEditor();
    answer (1);
    // With the window gone, neither the confirmed delete nor the late save may touch the files or
    // the preset name.
    chosen (presets.getChildFile ("Late.mwp"));

    EXPECT_TRUE (a.existsAsFile());
    EXPECT_FALSE (presets.getChildFile ("Late.mwp").exists());
    EXPECT_EQ (processor->getPresetName(), nameBefore);
}

TEST_F (PresetActions, APresetNamedWithWhatXmlCannotHoldShowsTheNameTheStateCarries)
{
    // An escape character in a file name: the state carries a stand-in for it, and so does the label.
    const auto odd = writePreset ("a\x1b[1mb.mwp", 0.3f);
    const auto b = writePreset ("B.mwp", 0.2f);
    openEditor();
    window().presetBox.setPresetName (b.getFullPathName(), true);

    window().prevButton.onClick();
    pump (50);
    // A gain of 0.3 shows that Prev from B landed on the file with the escape character in its
    // name.
    EXPECT_FLOAT_EQ (processor->getParameterAt (gainParameter)->getValue(), 0.3f);
    EXPECT_FALSE (processor->getPresetName().containsChar (0x1b));
    EXPECT_EQ (window().presetBox.getShownName(), vellum::PresetPaths::presetNameOf (processor->getPresetName()));
    // The label follows the name the state holds, but the tick stays on the chosen file's real
    // path.
    EXPECT_TRUE (isTicked (odd.getFullPathName())) << "the file chosen stays the one ticked";
}
