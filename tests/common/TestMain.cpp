// Shared main of the JUCE test binaries: starts JUCE's message system on this thread and runs
// every test against a temporary settings root (see TestEnvironment.h).
#include "TestEnvironment.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
juce::File& rootFolder()
{
    static juce::File root;
    return root;
}

// The maker-wide document with notifications switched off, in the settings files' own format.
void writeMakerSettings()
{
    auto file = testenv::makerSettingsFile();
    file.getParentDirectory().createDirectory();

    juce::XmlElement settings ("MORROWTONE_GLOBAL_SETTINGS");
    settings.setAttribute (juce::Identifier ("MW-pn1"), 0);
    settings.writeTo (file, {});
}

#if JUCE_WINDOWS
// Windows has one settings root, the common documents folder, with no way to move it: the test
// binaries use it (the Wine prefix of the Windows test run is a private one) and remove the maker's
// folder below it on exit.
struct TemporarySettingsRoot
{
    TemporarySettingsRoot()
    {
        rootFolder() = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
        rootFolder().getChildFile ("Morrowtone").deleteRecursively();
        writeMakerSettings();
    }

    ~TemporarySettingsRoot()
    {
        rootFolder().getChildFile ("Morrowtone").deleteRecursively();
    }
};
#else
struct TemporarySettingsRoot
{
    TemporarySettingsRoot()
    {
        // mkdtemp picks the name and creates the folder in one step. Looking for a free name and
        // creating it afterwards lets test binaries started together (ctest -j) pick the same
        // folder, and then one binary's reset or exit deletes the other's settings and cache.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("grainfold-tests-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
        {
            std::fprintf (stderr, "cannot create a temporary settings root from %s\n", pattern.c_str());
            std::exit (1);
        }

        rootFolder() = juce::File (pattern);
        ::setenv ("MORROWTONE_DOCUMENTS", rootFolder().getFullPathName().toRawUTF8(), 1);
        writeMakerSettings();
    }

    ~TemporarySettingsRoot()
    {
        rootFolder().deleteRecursively();
    }
};
#endif
} // namespace

juce::File testenv::documentsRoot()     { return rootFolder(); }
juce::File testenv::makerSettingsFile() { return rootFolder().getChildFile ("Morrowtone/Settings/Morrowtone.mws"); }

void testenv::resetSettingsRoot()
{
    rootFolder().getChildFile ("Morrowtone").deleteRecursively();
    writeMakerSettings();
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    TemporarySettingsRoot settingsRoot;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    return RUN_ALL_TESTS();
}
