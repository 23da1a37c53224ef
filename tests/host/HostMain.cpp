// Loads the built plug-in through JUCE's VST3 hosting code and drives it as a DAW would.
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
