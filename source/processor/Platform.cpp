/*
 * Gives the processor its operating-system services: the folder settings live under, whether a
 * path exists, is a link or is a regular file, where a link leads, and a text clipboard. Windows
 * asks the shell and the file attributes; elsewhere lstat, stat and std::filesystem answer, and an
 * environment override is checked for strict UTF-8. clipboard() returns the system clipboard
 * unless setClipboard has stored a replacement, and it reads that override anew on each call.
 */
#include "Platform.h"

#include "vellum/PresetPaths.h"
#include "vellum/StrictUtf8.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <shlobj.h>
#else
 #include <sys/stat.h>
 #include <cstdlib>
#endif

namespace platform
{
#if JUCE_WINDOWS
juce::File getCommonDocumentsFolder()
{
    WCHAR buffer[MAX_PATH] = {};

    if (! SHGetSpecialFolderPathW (nullptr, buffer, CSIDL_COMMON_DOCUMENTS, FALSE))
        return {};

    return juce::File (juce::String (buffer));
}

bool pathExists (const juce::File& path)
{
    return GetFileAttributesW (path.getFullPathName().toWideCharPointer()) != INVALID_FILE_ATTRIBUTES;
}

bool isLink (const juce::File& path)
{
    const auto attributes = GetFileAttributesW (path.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

juce::File linkTargetOf (const juce::File& link)
{
    return link.getLinkedTarget();
}

bool isRegularFile (const juce::File& path)
{
    const auto attributes = GetFileAttributesW (path.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}
#else
juce::File getCommonDocumentsFolder()
{
    // Per user rather than per machine here: the shared documents folder JUCE offers on Linux is
    // root-owned, so nobody else could save there.
    if (const char* override = std::getenv ("MORROWTONE_DOCUMENTS"))
    {
        const juce::String path = juce::String::fromUTF8 (override);
        // Both checks must pass; an override that is relative or not strict UTF-8 falls through to
        // the user's documents folder instead of failing.
        if (vellum::StrictUtf8::isValid (override, std::strlen (override)) && juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

bool pathExists (const juce::File& path)
{
    struct stat info {};
    // lstat does not follow the final link, so a dangling link still counts as present; the
    // empty-path check keeps an invalid File from reaching lstat.
    return path.getFullPathName().isNotEmpty() && lstat (path.getFullPathName().toRawUTF8(), &info) == 0;
}

bool isLink (const juce::File& path)
{
    return path.getFullPathName().isNotEmpty() && path.isSymbolicLink();
}

juce::File linkTargetOf (const juce::File& link)
{
    // Read here, not by JUCE, whose parsing of the target's path can loop when it is no UTF-8.
    namespace PresetPaths = vellum::PresetPaths;
    const auto native = PresetPaths::nativeOf (link.getFullPathName());
    std::error_code error;
    // The error_code overload means a missing link or an unreadable target returns the link itself
    // instead of throwing.
    auto target = std::filesystem::read_symlink (native, error);
    if (error || target.empty())
        return link;

    if (target.is_relative())
        target = native.parent_path() / target;
    target = target.lexically_normal();

    const auto text = PresetPaths::textOf (target);
    // The text must convert back to the very same native path; if it does not, the link is
    // returned.
    return PresetPaths::nativeOf (text) == target ? juce::File (text) : link;
}

bool isRegularFile (const juce::File& path)
{
    struct stat info {};
    // stat follows links, so a link to a regular file counts and a dangling link gives false.
    return path.getFullPathName().isNotEmpty() && stat (path.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}
#endif

namespace
{
struct SystemClipboard final : Clipboard
{
    void copyText (const juce::String& text) override { juce::SystemClipboard::copyTextToClipboard (text); }
    juce::String getText() override                   { return juce::SystemClipboard::getTextFromClipboard(); }
};

// Atomic so it can be swapped on one thread while another reads it; the pointer is never deleted
// here, so the caller keeps ownership.
std::atomic<Clipboard*> clipboardOverride { nullptr };
} // namespace

Clipboard& clipboard()
{
    if (auto* replacement = clipboardOverride.load())
        return *replacement;

    // Built on first use, and only when no override is set.
    static SystemClipboard system;
    return system;
}

void setClipboard (Clipboard* replacement) noexcept
{
    clipboardOverride.store (replacement);
}
} // namespace platform
