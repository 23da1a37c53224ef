// What may stand at a preset's place, through the top bar: the extension in any case, links,
// write-protected files, folders, read-only folders. What the save takes for a preset the menu
// lists, ticks and steps to; a save or delete that cannot do what was asked says why and leaves
// everything as it was; a link stays a link.
#include "EditorFixture.h"
#include "NativeFileSupport.h"
#include "PlatformRecorders.h"

#include "common/WithoutFileOverride.h"
#include "vellum/PresetPaths.h"

#include <filesystem>
#include <functional>
#include <optional>

#if ! JUCE_WINDOWS

using namespace editortest;
namespace fs = std::filesystem;

namespace
{
// Index of the one parameter whose value tells the two preset documents apart; it is used both on
// the editor's processor and on the separate reader in gainIn.
constexpr int gainParameter = 24;

// Uses symlink_status, so a link whose target has gone still counts as standing there, where
// fs::exists on the path alone would follow the link and say no; a path that cannot be examined
// reads as absent.
bool standsThere (const fs::path& path)
{
    std::error_code error;
    return fs::exists (fs::symlink_status (path, error));
}

struct PresetFileKinds : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        presets = vellum::PresetPaths::nativeOf (processor->identity.getPresetsFolder().getFullPathName());
        // A sibling of the presets folder, outside it, that holds the targets of the link rows.
        shared = presets.parent_path() / "Shared";

        // Preset documents told apart by their gain.
        for (auto gain : { 0.1f, 0.3f })
        {
            // Each gain is saved to a scratch file whose bytes are kept and the file removed, so
            // documents[0] holds gain 0.1 and documents[1] holds gain 0.3.
            const auto file = presets / "template.mwp";
            processor->getParameterAt (gainParameter)->setValue (gain);
            ASSERT_TRUE (processor->saveExactPresetFile (file).wasOk());
            documents.push_back (bytesOf (file));
            fs::remove (file);
        }
        // Opened after the scratch file is gone, so the editor first lists an empty presets
        // folder.
        openEditor();
    }

    void TearDown() override
    {
        removeFolders();
        EditorFixture::TearDown();
    }

    /** Both folders gone, read-only ones included. */
    void removeFolders()
    {
        for (const auto& folder : { presets, shared })
        {
            // Owner permissions are added before anything is removed, since entries of a 0555
            // folder cannot be unlinked; errors land in ignored, so a folder that does not exist
            // is passed over.
            fs::permissions (folder, fs::perms::owner_all, fs::perm_options::add, ignored);
            for (const auto& entry : fs::recursive_directory_iterator (folder, fs::directory_options::skip_permission_denied, ignored))
                if (entry.is_directory (ignored) && ! entry.is_symlink (ignored))
                    fs::permissions (entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            // remove_all removes a link, not what it points to, so files in shared reached only
            // through links are not touched here.
            fs::remove_all (folder, ignored);
        }
    }

    void clearFolders()
    {
        removeFolders();
        fs::create_directories (presets);
        // Cleared so that lastMessage and the message count see only what the current row
        // produced.
        dialogs.messages.clear();
    }

    float gain() { return processor->getParameterAt (gainParameter)->getValue(); }

    /** The gain the file's preset holds, read by a processor of its own. */
    float gainIn (const fs::path& file)
    {
        GrainfoldProcessor reader;
        // Set to 0 first, so a load that fails reads 0 and cannot pass for an expected value such
        // as 0.9.
        reader.getParameterAt (gainParameter)->setValue (0.0f);
        reader.loadExactPresetFile (file);
        return reader.getParameterAt (gainParameter)->getValue();
    }

    int listedIdOf (const fs::path& file)
    {
        const auto& files = window().presetBox.getPresetFiles();
        const auto at = std::find (files.begin(), files.end(), file);
        // Ids are 1-based positions in the box's file list, the same ids choose passes to
        // menuItemChosen; for example the second listed file gets 2, and an unlisted one gets 0.
        return at == files.end() ? 0 : 1 + (int) (at - files.begin());
    }

    bool isTicked (const fs::path& file)
    {
        const int id = listedIdOf (file);
        // The true argument also walks submenus; an id of 0 is never reported as ticked even if
        // some item carries it.
        for (juce::PopupMenu::MenuItemIterator it (window().presetBox.getMenu(), true); it.next();)
            if (it.getItem().itemID == id)
                return id > 0 && it.getItem().isTicked;
        return false;
    }

    /** Lists the folder again and makes the file the current preset, as a user's choice does. */
    void choose (const fs::path& file)
    {
        // The folder is listed again first so files put there since the last listing get ids; a
        // failing ASSERT_GT only returns from this helper, not from the test.
        window().presetBox.rebuildMenu (false);
        const int id = listedIdOf (file);
        ASSERT_GT (id, 0) << file << " is not listed";
        window().presetBox.menuItemChosen (id);
        // Gives the chosen preset time to load before callers check the gain or the tick.
        pump (30);
    }

    /** presets/P.mwp as `make` builds it, listed and chosen; then `afterListing` changes the folder. */
    void listAndChange (const std::function<void()>& make, const std::function<void()>& afterListing)
    {
        // Order matters: the box lists and chooses P.mwp as made, and only then does afterListing
        // change the folder behind its back, so the action runs on a stale listing.
        clearFolders();
        make();
        choose (current());
        afterListing();
    }

    fs::path current() const { return presets / "P.mwp"; }

    // Each recorded message is a pair of title and text; both read as empty when none was shown.
    juce::String lastMessage() const { return dialogs.messages.empty() ? juce::String() : dialogs.messages.back().second; }
    juce::String lastTitle() const   { return dialogs.messages.empty() ? juce::String() : dialogs.messages.back().first; }

    RecordingDialogs dialogs;
    fs::path presets, shared;
    std::vector<std::string> documents;
    std::error_code ignored;
};
} // namespace

TEST_F (PresetFileKinds, TheExtensionInAnyCaseIsSavedListedTickedSteppedAndDeleted)
{
    auto& box = window().presetBox;
    for (const std::string extension : { ".MWP", ".Mwp", ".mwp" })
    {
        SCOPED_TRACE (extension);
        clearFolders();
        const auto a = presets / "A.mwp";
        // A.mwp sorts before the e file in every case tried, so e is the second and last listed
        // file.
        const auto e = presets / ("e" + extension);
        put (a, documents[0]);
        put (e, documents[1]);

        // An existing file is listed, and Previous/Next reach it, load it and tick it.
        choose (a);
        window().nextButton.onClick();
        pump (30);
        EXPECT_EQ (box.getPresetFile(), e);
        EXPECT_FLOAT_EQ (gain(), 0.3f);
        EXPECT_TRUE (isTicked (e));
        EXPECT_EQ (box.getShownName(), "e");
        // With two files, Next from e wraps round to A and Previous comes back to e.
        window().nextButton.onClick();
        window().prevButton.onClick();
        pump (30);
        EXPECT_EQ (box.getPresetFile(), e) << "Previous after wrapping";

        // Saved over under its own name, never under a completed one.
        processor->getParameterAt (gainParameter)->setValue (0.9f);
        window().savePresetAs();
        // Accepting the file the dialog opened on, which is the current preset e.
        dialogs.chosen (dialogs.saveStart);
        EXPECT_EQ (lastMessage(), "");
        EXPECT_FLOAT_EQ (gainIn (e), 0.9f);
        // The name keeps its own extension in whatever case; no ".mwp" is appended.
        EXPECT_FALSE (standsThere (presets / ("e" + extension + ".mwp")));

        // A new name with the extension typed: saved as typed, listed, ticked, named, and deleted.
        const auto loud = presets / ("Loud" + extension);
        window().savePresetAs();
        dialogs.chosen (dialogFileOf (loud));
        EXPECT_EQ (lastMessage(), "");
        EXPECT_TRUE (fs::is_regular_file (loud));
        EXPECT_FALSE (standsThere (presets / ("Loud" + extension + ".mwp")));
        EXPECT_EQ (box.getPresetFile(), loud);
        EXPECT_TRUE (isTicked (loud));
        EXPECT_EQ (box.getShownName(), "Loud");

        window().deleteCurrentPreset();
        // Answer 1 confirms the delete.
        dialogs.answer (1);
        EXPECT_EQ (lastMessage(), "");
        EXPECT_FALSE (standsThere (loud));
    }
}

TEST_F (PresetFileKinds, ADeleteThatRemovesNothingSaysWhyAndTheListFollowsTheFolder)
{
    struct Row
    {
        const char* what;
        std::function<void()> make;            // what is listed as presets/P.mwp
        std::function<void()> afterListing;    // what changes before the delete is confirmed
        // Compared against with *row.reason == 0 below, so only the empty string means success.
        const char* reason;                    // empty: removed without a word
        bool withoutOverride;
        bool listedAfter;
    };
    const auto p = [this] { return current(); };
    const Row rows[] = {
        { "a preset", [&] { put (p(), documents[0]); }, [] {}, "", false, false },
        { "a link to a preset: only the link goes", [&] { put (shared / "S.mwp", documents[0]); fs::create_symlink (shared / "S.mwp", p()); },
          [] {}, "", false, false },
        { "a preset in a read-only folder", [&] { put (p(), documents[0]); },
          [&] { fs::permissions (presets, fs::perms (0555)); }, "there is no permission to write there", true, true },
        { "a link whose preset has gone", [&] { put (shared / "S.mwp", documents[0]); fs::create_symlink (shared / "S.mwp", p()); },
          [&] { fs::remove (shared / "S.mwp"); }, "the file does not exist", false, false },
        { "a folder that took the preset's place", [&] { put (p(), documents[0]); },
          [&] { fs::remove (p()); fs::create_directory (p()); }, "there is a folder of that name", false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        listAndChange (row.make, row.afterListing);

        window().deleteCurrentPreset();
        {
            // Only the confirmed delete runs with WithoutFileOverride in place; it leaves scope
            // before any check.
            std::optional<WithoutFileOverride> lowered;
            if (row.withoutOverride)
                lowered.emplace();
            dialogs.answer (1);
        }

        if (*row.reason == 0)
        {
            EXPECT_TRUE (dialogs.messages.empty()) << lastMessage();
            EXPECT_FALSE (standsThere (p()));
            // In rows with no shared folder both sides are false; in the link row the target must
            // survive while the link alone is removed.
            EXPECT_EQ (fs::exists (shared / "S.mwp"), fs::exists (shared)) << "the linked preset went";
        }
        else
        {
            EXPECT_EQ (dialogs.messages.size(), 1u);
            EXPECT_EQ (lastMessage(), juce::String ("The preset was not deleted: ") + row.reason + ".");
            EXPECT_EQ (lastTitle(), "Preset Not Deleted");
            EXPECT_TRUE (standsThere (p()));
        }

        // Write permission is restored so the read-only row does not stop the next row's
        // clearFolders.
        fs::permissions (presets, fs::perms::owner_all, fs::perm_options::add);
        // Waits past the box's deferred rebuild, so the list reflects the folder after the delete:
        // only the read-only row still lists P.mwp.
        pump (vellum::ComboboxSubmenu::deferredRebuildMs + 150);
        EXPECT_EQ (listedIdOf (p()) > 0, row.listedAfter);
    }
}

TEST_F (PresetFileKinds, SavingOverALinkWritesItsPresetAndAProtectedPlaceSaysWhy)
{
    struct Row
    {
        const char* what;
        std::function<void()> make;            // what is listed as presets/P.mwp
        std::function<void()> afterListing;
        fs::path writes;                       // the file that then holds the save; empty when refused
        const char* reason;
    };
    const auto p = [this] { return current(); };
    const Row rows[] = {
        { "a link to a preset in the folder", [&] { put (presets / "Real.mwp", documents[0]); fs::create_symlink ("Real.mwp", p()); },
          [] {}, presets / "Real.mwp", "" },
        { "a link to a shared preset outside it", [&] { put (shared / "S.mwp", documents[0]); fs::create_symlink (shared / "S.mwp", p()); },
          [] {}, shared / "S.mwp", "" },
        { "a write-protected preset", [&] { put (p(), documents[0]); fs::permissions (p(), fs::perms (0444)); },
          [] {}, {}, "the file is write-protected" },
        { "a folder that took the preset's place", [&] { put (p(), documents[0]); },
          [&] { fs::remove (p()); fs::create_directory (p()); }, {}, "there is a folder of that name" },
    };

    auto& box = window().presetBox;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        listAndChange (row.make, row.afterListing);
        const auto wasLink = fs::is_symlink (p());
        // fs::status follows links, so for the link rows this is the target's mode.
        const auto modeBefore = fs::status (p()).permissions();

        processor->getParameterAt (gainParameter)->setValue (0.9f);
        window().savePresetAs();
        // Saves over the current preset by accepting the file the dialog opens on.
        dialogs.chosen (dialogs.saveStart);

        EXPECT_EQ (fs::is_symlink (p()), wasLink) << "the link was replaced";
        EXPECT_EQ (fs::status (p()).permissions(), modeBefore);
        if (row.writes.empty())
        {
            EXPECT_EQ (dialogs.messages.size(), 1u);
            EXPECT_EQ (lastMessage(), juce::String ("The preset was not saved: ") + row.reason + ".");
            EXPECT_EQ (lastTitle(), "Preset Not Saved");
            // Skipped when a folder stands at P.mwp; otherwise the refused save must leave the
            // original bytes.
            if (fs::is_regular_file (p()))
                EXPECT_EQ (bytesOf (p()), documents[0]);
        }
        else
        {
            EXPECT_TRUE (dialogs.messages.empty()) << lastMessage();
            // The new gain is read from the file the link points to, while the box below still
            // names and ticks the link P.mwp.
            EXPECT_FLOAT_EQ (gainIn (row.writes), 0.9f);
            EXPECT_EQ (box.getPresetFile(), p());
            EXPECT_TRUE (isTicked (p()));
            EXPECT_EQ (box.getShownName(), "P");
        }
    }
}
#endif
