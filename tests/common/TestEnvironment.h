// Test helpers shared by the JUCE test binaries.
#pragma once

#include <juce_core/juce_core.h>

namespace grainfold::test
{
/** Points the settings root at a fresh temporary folder for the life of the object. */
class TemporarySettingsRoot
{
public:
    TemporarySettingsRoot();
    ~TemporarySettingsRoot();

    juce::File getRoot() const { return root; }

private:
    juce::File root;
};
} // namespace grainfold::test
