// The platform layer's file tests and settings root.
#include "SettingsTestSupport.h"

#include "processor/ProductIdentity.h"

using namespace settingstest;

namespace
{
// Adds nothing of its own, so each test here runs with whatever setup and teardown
// SettingsRootTest provides.
struct PlatformFiles : SettingsRootTest {};
} // namespace

TEST_F (PlatformFiles, AttributeTestsTellEachKindOfPath)
{
    // One path of each kind sits under the test documents root: a regular file, a folder, a link
    // to that folder, and a child name that is never created.
    const auto base = testenv::documentsRoot().getChildFile ("Morrowtone/kinds");
    const auto file = base.getChildFile ("file.txt");
    const auto folder = base.getChildFile ("folder");
    const auto link = base.getChildFile ("link");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("x"));
    ASSERT_TRUE (makeFolderLink (link, folder));

    struct Case { juce::File path; bool exists, isLink, isRegularFile; };
    // A default juce::File has an empty path and is expected to count as nothing: not existing,
    // not a link, not a regular file.
    const Case cases[] {
        { base.getChildFile ("missing"), false, false, false },
        { file,                          true,  false, true  },
        { folder,                        true,  false, false },
        { link,                          true,  true,  false },
        { juce::File(),                  false, false, false },
    };

    for (const auto& c : cases)
    {
        // The full path is streamed into every failure so the failing row can be told apart.
        EXPECT_EQ (platform::pathExists (c.path), c.exists) << c.path.getFullPathName();
        EXPECT_EQ (platform::isLink (c.path), c.isLink) << c.path.getFullPathName();
        EXPECT_EQ (platform::isRegularFile (c.path), c.isRegularFile) << c.path.getFullPathName();
    }

    // The link is taken down with the matching support helper once every row has been checked.
    removeFolderLink (link);
}

#if JUCE_WINDOWS
// The settings live below the machine's common documents folder, not the user's own.
TEST_F (PlatformFiles, SettingsRootIsTheCommonDocumentsFolder)
{
    const auto common = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
    // These two checks guard the premise: if the common and user documents folders were the same,
    // the comparisons below could not tell them apart.
    ASSERT_NE (common, juce::File());
    EXPECT_NE (common, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    EXPECT_EQ (platform::getCommonDocumentsFolder(), common);
    // The settings root is the common folder's child named by ProductIdentity's second argument,
    // not its first.
    EXPECT_EQ (ProductIdentity ("Grainfold", "Morrowtone").getSettingsRoot(), common.getChildFile ("Morrowtone"));
}
#endif
