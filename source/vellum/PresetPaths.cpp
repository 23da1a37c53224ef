/*
 * Converts between native paths and JUCE text, and derives from path text the name a preset shows,
 * the menu's sort order and the separator form the list holds. Only textOf and nativeOf differ by
 * platform; every other helper works on text alone.
 */
#include "PresetPaths.h"

#include "StrictUtf8.h"

#include <cstring>

namespace vellum::PresetPaths
{
namespace
{
juce::String fileNamePart (const juce::String& path, juce::juce_wchar separator)
{
    // No separator gives the whole text; "a/b/Pad.mwp" with '/' gives "Pad.mwp".
    const auto at = path.lastIndexOfChar (separator);
    return at < 0 ? path : path.substring (at + 1);
}
} // namespace

juce::File fileOf (const juce::String& path)
{
    // Relative or empty text gives a default File, which names no file.
    if (! juce::File::isAbsolutePath (path))
        return {};

    const auto* raw = path.toRawUTF8();
    return StrictUtf8::isValid (raw, std::strlen (raw))
               ? juce::File (path)
               : juce::File::createFileWithoutCheckingPath (path);
}

#if JUCE_WINDOWS
juce::String textOf (const NativePath& path)
{
    // An unpaired surrogate becomes U+FFFD; JUCE would pair it with whatever unit follows.
    auto units = path.native();
    for (size_t i = 0; i < units.size(); ++i)
    {
        const auto unit = units[i];
        // A high surrogate is kept only with a low one right after it, and the pair is stepped
        // over as one: D83D DE00 stays, D83D then 'a' becomes FFFD 'a', and a lone DC00 becomes
        // FFFD.
        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff)
            ++i;
        else if (unit >= 0xd800 && unit <= 0xdfff)
            units[i] = 0xfffd;
    }
    return juce::String (units.c_str());
}

NativePath nativeOf (const juce::String& path)
{
    return NativePath (std::wstring (path.toWideCharPointer()));
}
#else
juce::String textOf (const NativePath& path)
{
    const auto& bytes = path.native();
    if (StrictUtf8::isValid (bytes.data(), bytes.size()))
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    std::string shown;
    const auto* data = reinterpret_cast<const unsigned char*> (bytes.data());
    // Walks sequence by sequence: a valid sequence is copied whole, a byte that starts none is
    // replaced and the walk moves on one byte, so "a", 0xFF, "b" reads as "a", U+FFFD, "b".
    for (size_t i = 0; i < bytes.size();)
    {
        std::uint32_t c = 0;
        const auto length = StrictUtf8::decode (data + i, bytes.size() - i, c);
        if (length > 0)
            shown.append (bytes, i, (size_t) length);
        else
            shown += "\xef\xbf\xbd";   // U+FFFD, one for each stray byte
        i += length > 0 ? (size_t) length : 1;
    }
    return juce::String::fromUTF8 (shown.data(), (int) shown.size());
}

NativePath nativeOf (const juce::String& path)
{
    // The bytes as they stand: JUCE's own measures decode invalid UTF-8 loosely.
    return NativePath (std::string (path.toRawUTF8()));
}
#endif

bool hasPresetExtension (const NativePath& path)
{
    // Compared unit by unit in ASCII: no other character may stand in for a letter of it.
    static constexpr char extension[] = ".mwp";
    // Four units, compared against the end of the whole native path: "x.MwP" matches, and a path
    // of fewer than four units never does.
    constexpr size_t length = sizeof (extension) - 1;
    const auto& name = path.native();
    if (name.size() < length)
        return false;

    for (size_t i = 0; i < length; ++i)
    {
        auto unit = name[name.size() - length + i];
        // Only ASCII A to Z are folded to lower case, in the path's own unit type, so no locale
        // rule takes part.
        if (unit >= 'A' && unit <= 'Z')
            unit = (decltype (unit)) (unit - 'A' + 'a');
        if (unit != (decltype (unit)) extension[i])
            return false;
    }
    return true;
}

juce::String presetNameOf (const juce::String& path, juce::juce_wchar separator)
{
    const auto name = fileNamePart (path, separator);
    // Only the last dot of the file name counts: "/p/Bass.v2.mwp" gives "Bass.v2", a dot in a
    // folder name is never used, and "/p/.mwp" gives the empty text.
    const auto dot = name.lastIndexOfChar ('.');
    return dot < 0 ? name : name.substring (0, dot);
}

juce::String normalise (const juce::String& path, juce::juce_wchar separator)
{
    return separator == '\\' ? path.replaceCharacter ('/', '\\') : path;
}

int compare (const juce::String& a, const juce::String& b, juce::juce_wchar separator)
{
    // Folder parts are ignored and digit runs compare as numbers, case-insensitively: "Pad 2.mwp"
    // sorts before "Pad 10.mwp".
    return fileNamePart (a, separator).compareNatural (fileNamePart (b, separator), false);
}
} // namespace vellum::PresetPaths
