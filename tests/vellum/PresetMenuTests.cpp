// The preset menu over a temporary presets folder: order, ids, sub-folders, naming, stepping,
// links, and the path helpers in both path forms.
#include "KnobTestSupport.h"

#include "vellum/ComboboxSubmenu.h"
#include "vellum/PresetPaths.h"

#include "common/Watchdog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace widgettest;
using vellum::ComboboxSubmenu;

namespace
{
struct RevealRecorder : vellum::FolderRevealer
{
    void reveal (const juce::File& folder) override { revealed.add (folder.getFullPathName()); }
    juce::StringArray revealed;
};

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

struct PresetMenu : ::testing::Test
{
    PresetMenu()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("presets-", {}, false);
        root.createDirectory();
        menu.addChangeListener (&changes);
    }

    ~PresetMenu() override
    {
        menu.removeChangeListener (&changes);
        root.deleteRecursively (false);
    }

    juce::File preset (const juce::String& relativePath)
    {
        auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<Grainfold_SETTINGS/>");
        return file;
    }

    juce::String menuText() { return describeMenu (menu.getMenu()).joinIntoString ("|"); }

    /** Delivers the asynchronous change messages and returns how many arrived. */
    int deliveredChanges()
    {
        runFor (30);
        const auto n = changes.changes;
        changes.changes = 0;
        return n;
    }

    juce::File root;
    RevealRecorder revealer;
    ChangeCounter changes;
    ComboboxSubmenu menu { [this] { return root; }, &revealer };
};
} // namespace

TEST (PresetPaths, NamesOrderAndNormalisedFormOnBothPlatforms)
{
    using namespace vellum::PresetPaths;

    const struct { const char* path; juce::juce_wchar separator; const char* name; } names[] = {
        { "/p/Warm Tape.mwp", '/', "Warm Tape" },
        { "/p/v1.2/Old.Tape.mwp", '/', "Old.Tape" },
        { "/p/v1.2/NoExtension", '/', "NoExtension" },
        { "Bare.mwp", '/', "Bare" },
        { "", '/', "" },
        { "C:\\Presets\\Sub\\Dusty.mwp", '\\', "Dusty" },
        { "C:\\Pre.sets\\Plain", '\\', "Plain" },
    };
    for (const auto& c : names)
        EXPECT_EQ (presetNameOf (c.path, c.separator), c.name) << c.path;

    EXPECT_EQ (normalise ("C:/Presets/a.mwp", '\\'), "C:\\Presets\\a.mwp");
    EXPECT_EQ (normalise ("/home/u/a\\b.mwp", '/'), "/home/u/a\\b.mwp");

    juce::StringArray sorted { "/x/B.mwp", "/y/a10.mwp", "/a/a2.mwp", "/z/a.mwp" };
    std::sort (sorted.begin(), sorted.end(), [] (const juce::String& a, const juce::String& b) { return compare (a, b) < 0; });
    EXPECT_EQ (sorted.joinIntoString (","), "/z/a.mwp,/a/a2.mwp,/y/a10.mwp,/x/B.mwp") << "by file name, naturally, any case";
    EXPECT_LT (compare ("C:\\z\\a.mwp", "C:\\a\\b.mwp", '\\'), 0);
}

TEST_F (PresetMenu, ListsNaturallySortedPresetsAndTheFolderItem)
{
    for (auto name : { "B", "a", "a10", "a2" })
        preset (juce::String (name) + ".mwp");
    preset ("notes.txt");

    menu.rebuildMenu (false);
    EXPECT_EQ (menuText(), "1:a|2:a2|3:a10|4:B|-|99999:Open presets folder");
    EXPECT_EQ (menu.getNextItemId(), 5);
    EXPECT_EQ (menu.getPresetPaths()[0], root.getChildFile ("a.mwp").getFullPathName());
}

TEST_F (PresetMenu, SubFoldersComeFirstAndIdsRunDepthFirst)
{
    preset ("Init.mwp");
    preset ("Tapes/Worn.mwp");
    preset ("Tapes/Deep/Sunk.mwp");
    preset ("Tapes/Clean.mwp");
    preset ("Drums/Kick.mwp");
    root.getChildFile ("Empty").createDirectory();
    preset (".hidden/Secret.mwp");

    menu.rebuildMenu (false);
    EXPECT_EQ (menuText(), ">.hidden|  1:Secret|"
                           ">Drums|  2:Kick|"
                           ">Empty|"
                           ">Tapes|  >Deep|    3:Sunk|  4:Clean|  5:Worn|"
                           "6:Init|-|99999:Open presets folder");

    menu.menuItemChosen (3);
    EXPECT_EQ (menu.getPresetPath(), root.getChildFile ("Tapes/Deep/Sunk.mwp").getFullPathName());
}

TEST_F (PresetMenu, NamingFindsTheListedIdAndTicksIt)
{
    preset ("One.mwp");
    const auto two = preset ("Sub/Two.mwp");

    // Named before any build: looked up in the empty list, so nothing is current or ticked.
    menu.setPresetName (two.getFullPathName(), false);
    EXPECT_EQ (menu.getShownName(), "Two");
    EXPECT_EQ (menu.getCurrentItemId(), 0);
    EXPECT_TRUE (menu.isMenuBuilt());
    EXPECT_EQ (menuText(), ">Sub|  1:Two|2:One|-|99999:Open presets folder");

    menu.setPresetName (two.getFullPathName(), false);
    EXPECT_EQ (menu.getCurrentItemId(), 1);
    EXPECT_EQ (menuText(), ">Sub|  1:Two*|2:One|-|99999:Open presets folder");

    // A path that does not exist shows its name and keeps the id.
    menu.setPresetName (root.getChildFile ("Gone.mwp").getFullPathName(), true);
    EXPECT_EQ (menu.getShownName(), "Gone");
    EXPECT_EQ (menu.getCurrentItemId(), 1);

    // "Init" is id 1 whatever id 1 is.
    menu.menuItemChosen (2);
    menu.setPresetName ("Init", false);
    EXPECT_EQ (menu.getShownName(), "Init");
    EXPECT_EQ (menu.getCurrentItemId(), 1);

    // A preset saved into a new folder is listed, ticked, after the save's rebuild.
    const auto saved = preset ("New/Fresh.mwp");
    menu.setPresetName (saved.getFullPathName(), true);
    EXPECT_EQ (menuText(), ">New|  1:Fresh*|>Sub|  2:Two|3:One|-|99999:Open presets folder");
    EXPECT_EQ (menu.getPresetPath(), saved.getFullPathName());

    // Relative or empty texts name nothing listed.
    menu.setPresetName ("Fresh.mwp", false);
    EXPECT_EQ (menu.getShownName(), "Fresh");
    EXPECT_EQ (menu.getCurrentItemId(), 1);
    EXPECT_EQ (deliveredChanges(), 1) << "only the choice above sent a message";
}

TEST_F (PresetMenu, ChoosingSendsAChangeButOpeningTheFolderDoesNot)
{
    preset ("A.mwp");
    preset ("B.mwp");
    menu.rebuildMenu (false);

    menu.menuItemChosen (2);
    EXPECT_EQ (menu.getShownName(), "B");
    EXPECT_EQ (deliveredChanges(), 1);

    menu.menuItemChosen (ComboboxSubmenu::openFolderItemId);
    EXPECT_EQ (deliveredChanges(), 0);
    EXPECT_EQ (menu.getCurrentItemId(), 2);
    EXPECT_EQ (revealer.revealed.joinIntoString (","), root.getFullPathName());
}

TEST_F (PresetMenu, NextAndPreviousWrapAround)
{
    preset ("A.mwp");
    preset ("B.mwp");
    preset ("C.mwp");
    menu.rebuildMenu (false);

    // Change messages coalesce until delivered, so each step is delivered on its own.
    juce::StringArray names;
    int messages = 0;
    for (int i = 0; i < 5; ++i)
    {
        menu.nextPreset();
        names.add (menu.getShownName());
        messages += deliveredChanges();
    }
    EXPECT_EQ (names.joinIntoString (","), "A,B,C,A,B");
    EXPECT_EQ (messages, 5);

    names.clear();
    messages = 0;
    for (int i = 0; i < 4; ++i)
    {
        menu.previousPreset();
        names.add (menu.getShownName());
        messages += deliveredChanges();
    }
    EXPECT_EQ (names.joinIntoString (","), "A,C,B,A");
    EXPECT_EQ (messages, 4);
}

TEST_F (PresetMenu, DeferredRebuildForgetsTheCurrentPreset)
{
    preset ("A.mwp");
    preset ("B.mwp");
    menu.menuItemChosen (2);
    deliveredChanges();

    preset ("0 First.mwp");
    menu.rebuildMenu (true);
    EXPECT_EQ (menu.getCurrentItemId(), -1);
    EXPECT_EQ (menu.getPresetPath(), "");

    // The first step names nothing (and still tells), the next one goes to id 1.
    menu.nextPreset();
    EXPECT_EQ (menu.getCurrentItemId(), 0);
    EXPECT_EQ (menu.getShownName(), "");
    EXPECT_EQ (deliveredChanges(), 1);
    menu.nextPreset();
    EXPECT_EQ (menu.getShownName(), "0 First");

    // The timer rebuilds after a second on its own.
    preset ("Z.mwp");
    menu.rebuildMenu (true);
    runUntil ([this] { return menu.getNextItemId() == 5; });
    EXPECT_EQ (menu.getNextItemId(), 5);
    EXPECT_EQ (menu.getCurrentItemId(), -1);
}

TEST_F (PresetMenu, AnEmptyOrMissingFolderListsOnlyTheFolderItem)
{
    menu.nextPreset();
    EXPECT_EQ (menu.getShownName(), "");
    EXPECT_EQ (menu.getPresetPath(), "");
    EXPECT_EQ (deliveredChanges(), 1) << "the message goes out even with nothing to name";
    EXPECT_EQ (menuText(), "99999:Open presets folder");

    root.deleteRecursively();
    menu.rebuildMenu (false);
    EXPECT_EQ (menuText(), "99999:Open presets folder");
    menu.previousPreset();
    EXPECT_EQ (menu.getPresetPath(), "");
}

TEST_F (PresetMenu, FolderLinksAreFollowedOnceAndNeverBackUp)
{
    preset ("Real/Kept.mwp");
    preset ("Elsewhere/Far.mwp");
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("linked-", {}, false);
    outside.getChildFile ("Shared.mwp").create();

    // A loop to the presets folder, a loop to the enclosing folder, a link to the file-system
    // root, two links to one folder outside, and a link to a folder that is also listed itself.
    ASSERT_EQ (symlink (root.getFullPathName().toRawUTF8(), root.getChildFile ("Real/Loop").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("..", root.getChildFile ("Real/Up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("/", root.getChildFile ("Real/Disk").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), root.getChildFile ("Out1").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), root.getChildFile ("Out2").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("Elsewhere", root.getChildFile ("AliasOfElsewhere").getFullPathName().toRawUTF8()), 0);

    menu.rebuildMenu (false);
    outside.deleteRecursively();

    const auto linked = outside.getFileName();
    EXPECT_EQ (menuText(), ">Elsewhere|  1:Far|"       // the alias, under its target's name
                           ">Elsewhere|  2:Far|"       // the folder itself
                           ">" + linked + "|  3:Shared|"  // Out1; Out2 leads to the same folder
                           ">Real|  4:Kept|"
                           "-|99999:Open presets folder");
}

TEST_F (PresetMenu, DeepFoldersStopAtTheDepthLimit)
{
    juce::String path;
    for (int level = 0; level < ComboboxSubmenu::maximumFolderDepth + 3; ++level)
        path << "d" << level << "/";
    preset (path + "Deepest.mwp");
    preset ("d0/Shallow.mwp");

    menu.rebuildMenu (false);
    EXPECT_EQ (menu.getPresetPaths().joinIntoString (","), root.getChildFile ("d0/Shallow.mwp").getFullPathName());
}

TEST_F (PresetMenu, AFileNameOfBytesThatAreNoUtf8IsListedChosenAndNamed)
{
    // Latin-1 bytes in a file name: JUCE's path parsing reads such text two ways that disagree and
    // could loop for ever. The menu lists the file, and choosing it names it without hanging.
    const auto name = std::string (root.getFullPathName().toRawUTF8()) + "/\xff\xff~\xaf\xaf.mwp";
    const int fd = ::open (name.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE (fd, 0);
    ::close (fd);
    preset ("One.mwp");

    const Watchdog watchdog ("choosing a preset whose name is no UTF-8", std::chrono::seconds (20));
    menu.setPresetName ({}, true);
    ASSERT_EQ (describeMenu (menu.getMenu()).size(), 4) << menuText();
    for (int id : { 1, 2 })
    {
        menu.menuItemChosen (id);
        EXPECT_EQ (menu.getCurrentItemId(), id);
        EXPECT_EQ (deliveredChanges(), 1);
        menu.setPresetName (menu.getPresetPath(), false);
        EXPECT_EQ (menu.getCurrentItemId(), id);
    }
}

TEST_F (PresetMenu, ListsEveryCaseOfTheExtensionAndOnlyPresetsThatCanBeRead)
{
    // Listed: the extension in any case, and a link to a preset.
    for (auto name : { "a.mwp", "b.MWP", "c.Mwp", "real/d.mwp" })
        preset (name);
    ASSERT_EQ (symlink ("real/d.mwp", root.getChildFile ("link.mwp").getFullPathName().toRawUTF8()), 0);

    // Not listed: other endings, a link that leads nowhere, a pipe, and a folder of a preset's name
    // (listed as a folder).
    for (auto name : { "e.mwpx", "f.mw", "mwp", "g.m\xc3\xbcp" })
        preset (name);
    ASSERT_EQ (symlink ("gone.mwp", root.getChildFile ("dangling.mwp").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (mkfifo (root.getChildFile ("pipe.mwp").getFullPathName().toRawUTF8(), 0600), 0);
    root.getChildFile ("folder.mwp").createDirectory();

    menu.rebuildMenu (false);
    EXPECT_EQ (menuText(), ">folder.mwp|>real|  1:d|2:a|3:b|4:c|5:link|-|99999:Open presets folder");
}
