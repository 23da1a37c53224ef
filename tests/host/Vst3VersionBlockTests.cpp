// The Windows module's version block, read as Explorer and hosts read it.
#include "HostedPlugin.h"

#if JUCE_WINDOWS
 #include <windows.h>

namespace
{
// Returns an empty string when the query fails or finds an empty value, so a missing field shows
// up as a failed comparison with its expected text.
juce::String versionString (const std::vector<char>& block, const wchar_t* name)
{
    // The path selects a single string table in the block, so a field stored only under another
    // table reads as empty here.
    const auto path = juce::String ("\\StringFileInfo\\040904E4\\") + juce::String (name);
    void* value = nullptr;
    UINT length = 0;
    if (! VerQueryValueW (block.data(), path.toWideCharPointer(), &value, &length) || length == 0)
        return {};
    return juce::String (static_cast<const wchar_t*> (value));
}
} // namespace

TEST (Vst3Module, CarriesItsVersionBlock)
{
    const auto file = juce::File (grainfold::test::vst3Path()).getFullPathName();
    const auto size = GetFileVersionInfoSizeW (file.toWideCharPointer(), nullptr);
    ASSERT_GT (size, 0u) << file;
    std::vector<char> block (size);
    ASSERT_TRUE (GetFileVersionInfoW (file.toWideCharPointer(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // L"\\" asks for the fixed-size root record. The high word of each DWORD holds the first
    // number, so MAKELONG (6, 1) reads as 1.6 and MAKELONG (0, 2) as .2.0, which together form
    // "1.6.2".
    ASSERT_TRUE (VerQueryValueW (block.data(), L"\\", (void**) &fixed, &length));
    EXPECT_EQ (fixed->dwFileVersionMS, (DWORD) MAKELONG (6, 1));
    EXPECT_EQ (fixed->dwFileVersionLS, (DWORD) MAKELONG (0, 2));

    const std::pair<const wchar_t*, const char*> strings[] {
        { L"FileVersion", "1.6.2" }, { L"ProductVersion", "1.6.2" }, { L"CompanyName", "Morrowtone" },
        { L"FileDescription", "Grainfold" }, { L"ProductName", "Grainfold" },
    };
    for (const auto& [name, expected] : strings)
        EXPECT_EQ (versionString (block, name), juce::String (expected)) << juce::String (name);
}
#endif
