/*
 * Makes a temporary settings root that lasts as long as the object: the constructor creates a
 * fresh folder and points MORROWTONE_DOCUMENTS at it, and the destructor deletes it.
 */
#include "common/TestEnvironment.h"

#include <cstdlib>

namespace grainfold::test
{
TemporarySettingsRoot::TemporarySettingsRoot()
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("grainfold-test-root", "", false))
{
    root.createDirectory();
    setenv ("MORROWTONE_DOCUMENTS", root.getFullPathName().toRawUTF8(), 1);
}

TemporarySettingsRoot::~TemporarySettingsRoot()
{
    root.deleteRecursively();
}
} // namespace grainfold::test
