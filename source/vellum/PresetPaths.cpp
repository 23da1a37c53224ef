#include "PresetPaths.h"

#include <algorithm>
#include <limits>

namespace vellum::PresetPaths
{
namespace
{
juce::String fileNamePart (const juce::String& path, juce::juce_wchar separator)
{
    const auto at = path.lastIndexOfChar (separator);
    return at < 0 ? path : path.substring (at + 1);
}
} // namespace

juce::File fileOf (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return {};

    return juce::CharPointer_UTF8::isValidString (path.toRawUTF8(), std::numeric_limits<int>::max())
               ? juce::File (path)
               : juce::File::createFileWithoutCheckingPath (path);
}

juce::String presetNameOf (const juce::String& path, juce::juce_wchar separator)
{
    const auto name = fileNamePart (path, separator);
    const auto dot = name.lastIndexOfChar ('.');
    return dot < 0 ? name : name.substring (0, dot);
}

juce::String normalise (const juce::String& path, juce::juce_wchar separator)
{
    return separator == '\\' ? path.replaceCharacter ('/', '\\') : path;
}

int compare (const juce::String& a, const juce::String& b, juce::juce_wchar separator)
{
    return fileNamePart (a, separator).compareNatural (fileNamePart (b, separator), false);
}

void sort (juce::Array<juce::File>& files)
{
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                      { return compare (a.getFullPathName(), b.getFullPathName()) < 0; });
}
} // namespace vellum::PresetPaths
