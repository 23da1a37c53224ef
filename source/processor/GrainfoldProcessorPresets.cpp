// Preset files ("*.mwp"), the Init preset whose values become the defaults, and the clipboard.
// A preset file and the clipboard text are the settings element in the settings files' format.
#include "GrainfoldProcessor.h"

#include "Platform.h"
#include "SafeFile.h"
#include "SafeXml.h"
#include "Scrambled.h"

#include "vellum/PresetPaths.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
// Markers looked for in the hex text of a preset's first bytes: "_SET" from the root tag when
// loading, "<?x" from the declaration when a save is read back. Every saved preset holds both.
juce::String loadMarker()  { return scrambled::reveal ("0c061001"); }
juce::String saveMarker()  { return scrambled::reveal ("6f6c2="); }
juce::String saveFailure() { return scrambled::reveal ("Qm`%uw`v`q%rdv%kjq%vds`a"); }

constexpr int markerScanBytes = 4096;

// Each byte as a signed 8-bit value widened to 32 bits, in lower-case hex without leading zeros:
// 0x0f gives "f", 0x7f "7f", 0x80 "ffffff80".
bool containsMarker (const juce::MemoryBlock& bytes, const juce::String& marker)
{
    const auto numRead = juce::jmin ((int) bytes.getSize(), markerScanBytes);
    if (numRead <= 0)
        return false;

    juce::String hex;
    hex.preallocateBytes ((size_t) numRead * 8);
    for (int i = 0; i < numRead; ++i)
        hex << juce::String::toHexString ((int) (juce::int8) bytes[i]);

    return hex.contains (marker);
}

// Up to `limit` bytes from the start of a regular file (links followed), opened by the name the
// file system holds; false for anything else.
bool readStart (const std::filesystem::path& file, size_t limit, juce::MemoryBlock& bytes)
{
    std::error_code error;
    if (! std::filesystem::is_regular_file (file, error))
        return false;

    std::ifstream in (file, std::ios::binary);
    if (! in)
        return false;

    bytes.setSize (limit, false);
    in.read (static_cast<char*> (bytes.getData()), (std::streamsize) limit);
    if (in.bad())
        return false;

    bytes.setSize ((size_t) in.gcount(), false);
    return true;
}

// A path longer than any file system allows names no file; as a name it keeps the length a state
// has room for, counted in UTF-16 units as Windows counts its limit.
juce::String cutToLongestPath (const juce::String& name)
{
    int units = 0;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto start = p;
        units += p.getAndAdvance() > 0xffff ? 2 : 1;
        if (units > VellumProcessor::longestPresetPath)
            return juce::String (name.getCharPointer(), start);
    }
    return name;
}
} // namespace

void GrainfoldProcessor::loadPresetFile (const juce::String& path)
{
    setPresetName (cutToLongestPath (SafeXml::carriableText (path)));

    // A path from a project made elsewhere may not be absolute here; it names no file then.
    if (juce::File::isAbsolutePath (path))
        applyPresetFrom (vellum::PresetPaths::nativeOf (vellum::PresetPaths::fileOf (path).getFullPathName()));
}

void GrainfoldProcessor::loadExactPresetFile (const std::filesystem::path& file)
{
    setPresetFile (file);
    applyPresetFrom (file);
}

void GrainfoldProcessor::applyPresetFrom (const std::filesystem::path& file)
{
    // One byte beyond the size limit, so a file too large for it is refused, not cut short.
    juce::MemoryBlock bytes;
    if (! readStart (file, SafeXml::documentSizeLimit + 1, bytes) || ! containsMarker (bytes, loadMarker())
        || bytes.getSize() > SafeXml::documentSizeLimit)
        return;

    const auto element = SafeXml::parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()), {});
    applySettingsXml (element.get(), true);
}

juce::Result GrainfoldProcessor::savePresetFile (const juce::File& file)
{
    if (file == juce::File())
        return juce::Result::fail (saveFailure());

    return saveExactPresetFile (vellum::PresetPaths::nativeOf (file.getFullPathName()));
}

juce::Result GrainfoldProcessor::saveExactPresetFile (const std::filesystem::path& file)
{
    // A folder the user typed into the dialog is made first.
    std::error_code ignored;
    std::filesystem::create_directories (file.parent_path(), ignored);

    const auto text = createSettingsXml().toString ({});
    const auto* bytes = text.toRawUTF8();

    // Written whole or not at all: a save that fails (a full disk, a folder that cannot be made)
    // leaves an existing preset as it was, and under a new name no file for the menu to list. A
    // preset that is a link (into a shared library, say) is saved where it leads and stays a link;
    // a write-protected preset or a folder of its name is refused.
    const auto failure = SafeFile::replaceNamedFile (file, bytes, std::strlen (bytes));
    if (failure != SafeFile::Failure::none)
        return juce::Result::fail (saveFailure() + ": " + SafeFile::describe (failure) + ".");

    juce::MemoryBlock written;
    return readStart (file, markerScanBytes, written) && containsMarker (written, saveMarker())
               ? juce::Result::ok()
               : juce::Result::fail (saveFailure());
}

void GrainfoldProcessor::loadInitPresetOrDefaults()
{
    const ScopedSuspension suspension (*this);

    const auto presets = identity.getPresetsFolder();
    const auto init = presets == juce::File() ? juce::File() : presets.getChildFile ("Init.mwp");

    if (init != juce::File() && init.existsAsFile())
    {
        loadPresetFile (init.getFullPathName());

        // Init.mwp defines the defaults from now on (still the built-in ones when it was refused).
        for (auto* p : parameters)
            p->setDefaultValue (p->getValue());
        return;
    }

    for (auto* p : parameters)
        p->setValueNotifyingHost (p->getDefaultValue());
}

void GrainfoldProcessor::copySettingsToClipboard()
{
    platform::clipboard().copyText (createSettingsXml().toString());
}

void GrainfoldProcessor::pasteSettingsFromClipboard()
{
    const auto element = SafeXml::parse (platform::clipboard().getText(), {});
    applySettingsXml (element.get(), false);
}
