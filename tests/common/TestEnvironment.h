// The environment every JUCE test binary runs in: a fresh settings root in a temporary folder,
// named by MORROWTONE_DOCUMENTS, whose maker-wide settings switch notifications off, so no test
// writes into the real documents folder or starts a fetch. Removed when the binary exits.
#pragma once

#include <juce_core/juce_core.h>

namespace testenv
{
/** The temporary documents folder that MORROWTONE_DOCUMENTS names for this test binary. */
juce::File documentsRoot();

/** The maker-wide settings file below the root. */
juce::File makerSettingsFile();

/** Deletes everything below the root and writes the maker-wide file again with notifications
    off, so a test starts from a settings root as a fresh install would have it. */
void resetSettingsRoot();
} // namespace testenv
