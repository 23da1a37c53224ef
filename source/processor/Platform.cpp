#include "Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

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
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

bool pathExists (const juce::File& path)
{
    struct stat info {};
    return path.getFullPathName().isNotEmpty() && lstat (path.getFullPathName().toRawUTF8(), &info) == 0;
}

bool isLink (const juce::File& path)
{
    return path.getFullPathName().isNotEmpty() && path.isSymbolicLink();
}

bool isRegularFile (const juce::File& path)
{
    struct stat info {};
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

std::atomic<Clipboard*> clipboardOverride { nullptr };
} // namespace

Clipboard& clipboard()
{
    if (auto* replacement = clipboardOverride.load())
        return *replacement;

    static SystemClipboard system;
    return system;
}

void setClipboard (Clipboard* replacement) noexcept
{
    clipboardOverride.store (replacement);
}
} // namespace platform
