// Pure helpers on preset paths in the platform's native form: the name a path shows, the order in
// which the preset menu lists paths, and the form a named path takes before it is compared.
#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>

namespace vellum::PresetPaths
{
/** A path exactly as the file system holds it: on Linux any bytes, on Windows any UTF-16 units,
    unpaired surrogates included. JUCE's String holds only well-formed text, and its path parsing
    loops on some byte sequences and reads overlong ones as "/", so a file listed from a folder is
    kept in this form and every action on it uses this form. */
using NativePath = std::filesystem::path;

/** The text of a native path: the path itself when its name is well-formed (strict UTF-8 on Linux,
    paired UTF-16 on Windows); otherwise every stray byte or unpaired surrogate reads as U+FFFD, a
    text to show and to carry that may name another file. */
juce::String textOf (const NativePath& path);

/** The native path a text names: its bytes as they stand on Linux, its UTF-16 on Windows. */
NativePath nativeOf (const juce::String& path);

/** True when the name ends in the preset extension, in any case: ".mwp", ".MWP" and ".Mwp" are one
    extension on every platform, so whatever a save takes for a preset the menu lists. */
bool hasPresetExtension (const NativePath& path);

/** The text after the last separator, up to (not including) its last dot; the whole text after the
    separator when no dot follows it; the whole path in place of that text when it has no separator. */
juce::String presetNameOf (const juce::String& path, juce::juce_wchar separator = juce::File::getSeparatorChar());

/** A path as the preset list holds it: on a backslash platform every '/' becomes '\\'; elsewhere
    the text stays as it is. */
juce::String normalise (const juce::String& path, juce::juce_wchar separator = juce::File::getSeparatorChar());

/** The file an absolute path names; none for any other text. A path that is no strict UTF-8 is
    taken exactly as it stands: JUCE's path parsing reads such text two ways that disagree (it can
    loop for ever merging separators) and reads an overlong "/" as a separator. */
juce::File fileOf (const juce::String& path);

/** Natural, case-insensitive order of the names after the last separator (extension included). */
int compare (const juce::String& a, const juce::String& b, juce::juce_wchar separator = juce::File::getSeparatorChar());
} // namespace vellum::PresetPaths
