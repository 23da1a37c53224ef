// The files the built Grainfold.vst3 reads while a host creates it (both settings files and the
// notification cache), holding what the XML guard refuses: creating and destroying an instance
// returns, a refused settings file stays as it was byte for byte, and a refused cache is deleted.
#include "HostedPlugin.h"

#include "common/TestEnvironment.h"
#include "common/Watchdog.h"

using namespace grainfold::test;

namespace
{
juce::File productSettingsFile() { return testenv::documentsRoot().getChildFile ("Morrowtone/Settings/Grainfold.mws"); }
// Both files live under the test documents root, so they never touch a real user's folders.
juce::File cacheFile()           { return testenv::documentsRoot().getChildFile ("Morrowtone/Temp/News/Grainfold.mwn"); }

void writeBytes (const juce::File& file, const std::string& bytes)
{
    // The parent folder is created first, since resetSettingsRoot may leave no folders behind.
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    // A missing file leaves the block empty. So a cache deleted by the plug-in compares unequal to
    // the non-empty bytes written before.
    file.loadFileAsData (block);
    return block;
}
} // namespace

TEST (Vst3OutsideFiles, RefusedSettingsAndCacheAreLeftOrDeletedAtCreation)
{
    // Each case is a body that the XML guard must refuse. The last one nests nine elements deep.
    const std::pair<const char*, std::string> refused[] = {
        { "processing instruction inside the root", "<?p?>y" },
        { "UTF-8 sequence cut short at the end", "<a b=\"\xe2" },
        { "nested deeper than any of the formats", "<a><a><a><a><a><a><a><a><a/></a></a></a></a></a></a></a></a>" },
    };

    for (const auto& [name, inside] : refused)
    {
        // Each case starts from an empty settings root, so one case's files cannot affect the
        // next.
        testenv::resetSettingsRoot();
        const auto document = [&, in = inside] (const std::string& tag)
        {
            const auto open = "<" + tag + " Other_Key=\"kept\" version=\"9.9\" cls=\"notify\">" + in;
            // When the body ends on a lone lead byte, the root is left unclosed, so the cut-short
            // sequence stays the last byte of the file.
            return in.back() == '\xe2' ? open : open + "</" + tag + ">";
        };
        writeBytes (testenv::makerSettingsFile(), document ("MORROWTONE_GLOBAL_SETTINGS"));
        writeBytes (productSettingsFile(), document ("Grainfold_GLOBAL_SETTINGS"));
        writeBytes (cacheFile(), document ("MORROWTONE_NOTICES"));
        const auto makerBefore = bytesOf (testenv::makerSettingsFile());
        const auto productBefore = bytesOf (productSettingsFile());
        const auto cacheBefore = bytesOf (cacheFile());

        {
            // The watchdog guards creation and destruction, named for the case, so a hang while
            // reading these files is reported rather than blocking the run.
            const Watchdog watchdog (std::string ("creating and destroying the plug-in: ") + name);
            auto plugin = loadPlugin();
            ASSERT_NE (plugin, nullptr) << name;
            juce::MemoryBlock state;
            // Taking the state shows the instance came up and works despite the refused files.
            plugin->getStateInformation (state);
            EXPECT_GT (state.getSize(), 0u) << name;
        }

        // The two refused settings files must be unchanged byte for byte. The cache only has to
        // differ, since a deleted cache reads back as empty.
        EXPECT_EQ (bytesOf (testenv::makerSettingsFile()), makerBefore) << name;
        EXPECT_EQ (bytesOf (productSettingsFile()), productBefore) << name;
        EXPECT_NE (bytesOf (cacheFile()), cacheBefore) << name << ": the refused cache is gone";
    }

    // Clears the root again so the refused files do not reach later tests.
    testenv::resetSettingsRoot();
}
