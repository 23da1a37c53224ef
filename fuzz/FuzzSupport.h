// What the in-process fuzz targets share: a private settings root for the whole run, JUCE's
// message system on the fuzzing thread, and one processor that every input goes through.
#pragma once

#include "processor/GrainfoldProcessor.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace vellum { class PluginNotifications; }

// The two entry points libFuzzer calls; each target defines them.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fuzzsupport
{
/** Once per process, from LLVMFuzzerInitialize: a temporary settings root named by
    MORROWTONE_DOCUMENTS whose maker-wide file switches notifications off, and JUCE's message
    system. Everything is taken down again, and the folder removed, when the process exits. */
void initialise();

juce::File documentsRoot();
juce::File makerSettingsFile();
juce::File productSettingsFile();
juce::File presetsFolder();

/** Writes the maker-wide file with notifications off, as a fresh install of the tests has it. */
void writeQuietMakerSettings();

/** The processor every input of a target goes through; made on first use. */
GrainfoldProcessor& processor();

/** The notification feed every input of a target goes through; made on first use, never started. */
vellum::PluginNotifications& feed();

/** Where the feed keeps its cache. */
juce::File notificationCacheFile();

/** Delivers whatever the last input left on the message queue, so nothing piles up over a run. */
void dispatchPendingMessages();

/** The bytes as text the way the system hands it over: a terminated UTF-8 buffer, unchecked. */
juce::String textOf (const uint8_t* data, size_t size);

/** The bytes as they stand, for a file. */
juce::MemoryBlock blockOf (const uint8_t* data, size_t size);

/** A file's bytes; empty when it is missing. */
juce::MemoryBlock contentsOf (const juce::File& file);
} // namespace fuzzsupport
