// Preset files whose names JUCE's String and File cannot hold as they are, beside the file such a
// name could be taken for: every action of the menu and the top bar acts on the file listed, by the
// name the file system holds, and on no other file; nothing hangs.
#include "EditorFixture.h"
#include "NativeFileSupport.h"
#include "PlatformRecorders.h"

#include "common/Watchdog.h"
#include "vellum/PresetPaths.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#if ! JUCE_WINDOWS

using namespace editortest;
namespace fs = std::filesystem;

namespace
{
constexpr int gainParameter = 24;

/** Every file below the folder (links not followed) with its bytes. */
std::map<fs::path, std::string> contentsOf (const fs::path& folder)
{
    std::map<fs::path, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator (folder))
        if (entry.is_regular_file())
            contents[entry.path()] = bytesOf (entry.path());
    return contents;
}

struct Row
{
    const char* what;
    std::string name;       // without ".mwp"
    std::string lookAlike;  // the name JUCE's reading of it can turn into; empty for none
    bool lookAlikeOutside = false; // one folder up: the name reads as "../" and another name
};

struct PresetFileNames : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        presets = vellum::PresetPaths::nativeOf (processor->identity.getPresetsFolder().getFullPathName());
        ASSERT_TRUE (fs::is_directory (presets));

        // Two preset documents told apart by their gain.
        for (auto gain : { 0.3f, 0.7f })
        {
            const auto file = processor->identity.getPresetsFolder().getChildFile ("template.mwp");
            processor->getParameterAt (gainParameter)->setValue (gain);
            ASSERT_TRUE (processor->savePresetFile (file).wasOk());
            documents.push_back (file.loadFileAsString().toStdString());
            ASSERT_TRUE (file.deleteFile());
        }
        openEditor();
    }

    float gain() { return processor->getParameterAt (gainParameter)->getValue(); }

    bool isTicked (int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (window().presetBox.getMenu(), true); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isTicked;
        return false;
    }

    int listedIdOf (const fs::path& file)
    {
        const auto& files = window().presetBox.getPresetFiles();
        const auto at = std::find (files.begin(), files.end(), file);
        return at == files.end() ? 0 : 1 + (int) (at - files.begin());
    }

    /** A project saved now and opened again: a new instance with its editor, shown the state. Its
        menu ticks the given file or none, never another. */
    void expectReopenedProjectTicksOnly (const fs::path& file)
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        GrainfoldProcessor reopened;
        reopened.setStateInformation (state.getData(), (int) state.getSize());
        std::unique_ptr<juce::AudioProcessorEditor> reopenedEditor (reopened.createEditor());
        auto& box = dynamic_cast<GrainfoldEditor&> (*reopenedEditor).getPluginWindow()->presetBox;
        box.setPresetName (reopened.getPresetName(), true);

        const auto ticked = box.getPresetFile();
        EXPECT_TRUE (ticked.empty() || ticked == file) << "ticks " << ticked;
        EXPECT_EQ (box.getShownName(), vellum::PresetPaths::presetNameOf (reopened.getPresetName()));
        reopened.editorBeingDeleted (reopenedEditor.get());
    }

    RecordingDialogs dialogs;
    fs::path presets;
    std::vector<std::string> documents;
};

std::string nameOfLength (size_t bytes) { return std::string (bytes - 4, 'n'); }
} // namespace

TEST_F (PresetFileNames, EachActionActsOnTheListedFileAndNoOther)
{
    const Row rows[] = {
        { "escape, beside its carried form", "a\x1b", "a\xef\xbf\xbd" },
        { "U+FFFF", "a\xef\xbf\xbf", "a\xef\xbf\xbd" },
        { "a 0xFF byte", "a\xff", "a\xef\xbf\xbd" },
        { "Latin-1", "Caf\xe9 cr\xe8me", "Caf\xef\xbf\xbd cr\xef\xbf\xbdme" },
        { "bytes JUCE's path parsing loops on", "\xff\xff~\xaf\xaf", "\xef\xbf\xbd\xef\xbf\xbd~\xef\xbf\xbd\xef\xbf\xbd" },
        { "overlong \"/\"", "\xc0\xaf" "b", "b" },
        { "overlong \"/\" after \"..\"", "..\xc0\xaf" "b", "b", true },
        { "U+FFFD, beside an escape it carries", "a\xef\xbf\xbd", "a\x1b" },
        { "237 bytes", nameOfLength (237), "" },
        { "238 bytes", nameOfLength (238), "" },
        { "250 bytes", nameOfLength (250), "" },
        { "255 bytes", nameOfLength (255), "" },
        { "NFC", "Caf\xc3\xa9", "Cafe\xcc\x81" },
        { "NFD", "Cafe\xcc\x81", "Caf\xc3\xa9" },
    };

    auto& box = window().presetBox;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const Watchdog watchdog (std::string ("preset actions on a file named with ") + row.what, std::chrono::seconds (60));

        for (const auto& entry : fs::directory_iterator (presets))
            fs::remove_all (entry.path());
        const auto file = presets / (row.name + ".mwp");
        const auto lookAlike = row.lookAlike.empty() ? fs::path()
                                                     : (row.lookAlikeOutside ? presets.parent_path() : presets) / (row.lookAlike + ".mwp");
        put (file, documents[0]);
        if (! lookAlike.empty())
            put (lookAlike, documents[1]);
        const auto lookAlikeBytes = lookAlike.empty() ? std::string() : bytesOf (lookAlike);
        const auto expectOnly = [&] (bool fileExists, const char* after)
        {
            EXPECT_EQ (fs::exists (file), fileExists) << after;
            if (! lookAlike.empty())
                EXPECT_EQ (bytesOf (lookAlike), lookAlikeBytes) << after << ": the look-alike changed";
            EXPECT_EQ (contentsOf (presets).size(), (size_t) fileExists + (lookAlike.empty() || row.lookAlikeOutside ? 0 : 1))
                << after;
        };

        // List
        box.rebuildMenu (false);
        const int id = listedIdOf (file);
        ASSERT_GT (id, 0) << "not listed";
        EXPECT_EQ (box.getPresetFiles().size(), row.lookAlike.empty() || row.lookAlikeOutside ? 1u : 2u);

        // Choose and tick
        box.menuItemChosen (id);
        pump (30);
        EXPECT_FLOAT_EQ (gain(), 0.3f) << "loaded another file";
        EXPECT_EQ (box.getPresetFile(), file);
        EXPECT_TRUE (isTicked (listedIdOf (file)));
        EXPECT_EQ (processor->getPresetFile(), file);
        expectOnly (true, "choosing");

        // Reopen the project
        expectReopenedProjectTicksOnly (file);
        expectOnly (true, "reopening");

        // Save over: the dialog opens on the current preset and the user keeps it
        processor->getParameterAt (gainParameter)->setValue (0.9f);
        window().savePresetAs();
        ASSERT_TRUE (dialogs.chosen != nullptr);
        dialogs.chosen (dialogs.saveStart);
        EXPECT_TRUE (dialogs.messages.empty()) << (dialogs.messages.empty() ? juce::String() : dialogs.messages.back().second);
        EXPECT_NE (bytesOf (file), documents[0]) << "not saved over";
        EXPECT_EQ (box.getPresetFile(), file);
        EXPECT_TRUE (isTicked (listedIdOf (file)));
        expectOnly (true, "saving over");

        // Delete
        window().deleteCurrentPreset();
        ASSERT_TRUE (dialogs.answer != nullptr);
        dialogs.answer (1);
        expectOnly (false, "deleting");

        // Save as new, under the same name as the dialog hands it over
        processor->getParameterAt (gainParameter)->setValue (0.3f);
        window().savePresetAs();
        dialogs.chosen (dialogFileOf (file));
        EXPECT_TRUE (dialogs.messages.empty()) << (dialogs.messages.empty() ? juce::String() : dialogs.messages.back().second);
        EXPECT_EQ (box.getPresetFile(), file);
        EXPECT_TRUE (isTicked (listedIdOf (file)));
        expectOnly (true, "saving as new");

        if (! lookAlike.empty())
            fs::remove (lookAlike);
        dialogs.messages.clear();
    }
}

TEST_F (PresetFileNames, ASaveThatFailsSaysWhy)
{
    struct Case { const char* what; fs::path file; const char* reason; };
    const Case cases[] = {
        { "a name of 256 bytes", presets / (nameOfLength (256) + ".mwp"), "the name is too long" },
        { "a folder that is a file", presets / "file" / "x.mwp", "the folder does not exist" },
    };
    put (presets / "file", "not a folder");

    for (const auto& c : cases)
    {
        window().savePresetAs();
        dialogs.chosen (dialogFileOf (c.file));
        ASSERT_FALSE (dialogs.messages.empty()) << c.what;
        EXPECT_EQ (dialogs.messages.back().second, juce::String ("The preset was not saved: ") + c.reason + ".") << c.what;
        std::error_code error;
        EXPECT_FALSE (fs::exists (c.file, error)) << c.what;
    }
    EXPECT_EQ (contentsOf (presets).size(), 1u) << "a temporary file was left";
}

TEST_F (PresetFileNames, LinksToFoldersWithSuchNamesAreListedAndChosen)
{
    // A folder named with bytes JUCE's path parsing loops on, beside the presets folder, reached
    // through a link in it; the link check and the listing must not hang.
    const auto odd = presets.parent_path() / "\xff\xff~\xaf\xaf";
    fs::create_directories (odd);
    put (odd / "Inside.mwp", documents[0]);
    fs::create_directory_symlink (odd, presets / "link");
    fs::create_directory_symlink (presets.parent_path() / "\xc0\xaf", presets / "overlong");
    fs::create_directories (presets.parent_path() / "\xc0\xaf");

    const Watchdog watchdog ("listing links to folders named with bytes that are no UTF-8", std::chrono::seconds (60));
    closeEditor();
    openEditor();
    auto& box = window().presetBox;
    box.rebuildMenu (false);
    ASSERT_EQ (box.getPresetFiles().size(), 1u);
    EXPECT_EQ (fs::canonical (box.getPresetFiles()[0]), fs::canonical (odd / "Inside.mwp"));

    box.menuItemChosen (1);
    pump (30);
    EXPECT_FLOAT_EQ (gain(), 0.3f);

    fs::remove_all (odd);
    fs::remove_all (presets.parent_path() / "\xc0\xaf");
}
#endif
