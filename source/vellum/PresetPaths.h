// Pure helpers on preset paths in the platform's native form: the name a path shows, the order in
// which the preset menu lists paths, and the form a named path takes before it is compared.
#pragma once

#include <juce_core/juce_core.h>

namespace vellum::PresetPaths
{
/** The text after the last separator, up to (not including) its last dot; the whole text after the
    separator when no dot follows it; the whole path in place of that text when it has no separator. */
juce::String presetNameOf (const juce::String& path, juce::juce_wchar separator = juce::File::getSeparatorChar());

/** A path as the preset list holds it: on a backslash platform every '/' becomes '\\'; elsewhere
    the text stays as it is. */
juce::String normalise (const juce::String& path, juce::juce_wchar separator = juce::File::getSeparatorChar());

/** The file an absolute path names; none for any other text. A file name may hold bytes that are no
    UTF-8, which JUCE's path parsing reads two ways that disagree (it can loop for ever merging
    separators), so such a path is taken exactly as it stands. */
juce::File fileOf (const juce::String& path);

/** Natural, case-insensitive order of the names after the last separator (extension included). */
int compare (const juce::String& a, const juce::String& b, juce::juce_wchar separator = juce::File::getSeparatorChar());

/** Sorts files in place by `compare` of their full paths. */
void sort (juce::Array<juce::File>& files);
} // namespace vellum::PresetPaths
