// Shared main of the JUCE test binaries: a message manager, and a temporary settings root so no
// test reads or writes the real documents folder.
#include "common/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    grainfold::test::TemporarySettingsRoot settingsRoot;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
