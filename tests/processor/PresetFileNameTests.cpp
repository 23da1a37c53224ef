// Preset files and settings folders whose names JUCE's String and File cannot hold as they are:
// the processor loads and saves exactly the file named, touches no other, and nothing hangs.
#include "SettingsTestSupport.h"

#include "processor/SafeXml.h"
#include "vellum/PresetPaths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace settingstest;
namespace fs = std::filesystem;

namespace
{
struct PresetFileNames : SettingsRootTest {};

std::string bytesOf (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

float gainOf (const GrainfoldProcessor& p) { return p.getParameterAt (FloatParameter::masterGain)->getValue(); }

/** Whether the file system takes the name at all, asked without our code: Windows takes any
    UTF-16 name, while Wine's file system, which stores names as UTF-8, refuses unpaired surrogates. */
bool fileSystemTakes (const fs::path& file)
{
#if JUCE_WINDOWS
    const auto handle = CreateFileW (file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle (handle);
    DeleteFileW (file.c_str());
#else
    juce::ignoreUnused (file);
#endif
    return true;
}
} // namespace

// On Windows a name may hold UTF-16 units no text can: unpaired surrogates. On Linux any bytes.
TEST_F (PresetFileNames, TheFileNamedIsTheOneLoadedAndSavedAndNoOther)
{
    struct Row { const char* what; fs::path name; fs::path lookAlike; };
#if JUCE_WINDOWS
    const Row rows[] = {
        { "a lone high surrogate", fs::path (std::wstring (L"a\xd800")), fs::path (std::wstring (L"a\xfffd")) },
        { "a lone low surrogate before a letter", fs::path (std::wstring (L"\xdc00" L"b")), fs::path (std::wstring (L"\xfffd" L"b")) },
        { "reversed pair", fs::path (std::wstring (L"\xdc00\xd800")), fs::path (std::wstring (L"\xfffd\xfffd")) },
        { "U+FFFF", fs::path (std::wstring (L"a\xffff")), fs::path (std::wstring (L"a\xfffd")) },
    };
#else
    const Row rows[] = {
        { "a 0xFF byte", fs::path ("a\xff"), fs::path ("a\xef\xbf\xbd") },
        { "bytes JUCE's path parsing loops on", fs::path ("\xff\xff~\xaf\xaf"), fs::path ("\xef\xbf\xbd\xef\xbf\xbd~\xef\xbf\xbd\xef\xbf\xbd") },
        { "an overlong \"/\"", fs::path ("\xc0\xaf" "b"), fs::path ("b") },
    };
#endif

    const auto folder = vellum::PresetPaths::nativeOf (presetsFolder().getFullPathName());
    GrainfoldProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const Watchdog watchdog (std::string ("loading and saving a preset named with ") + row.what, std::chrono::seconds (60));
        const auto file = folder / fs::path (row.name.native() + fs::path (".mwp").native());
        const auto lookAlike = folder / fs::path (row.lookAlike.native() + fs::path (".mwp").native());

        p.getParameterAt (FloatParameter::masterGain)->setValue (0.7f);
        ASSERT_TRUE (p.saveExactPresetFile (lookAlike).wasOk());
        const auto lookAlikeBytes = bytesOf (lookAlike);

        if (! fileSystemTakes (file))
        {
            // The name shows with U+FFFD for each unit text cannot hold, and nothing can be saved
            // under it: the save says so and leaves no file behind.
            EXPECT_EQ (vellum::PresetPaths::textOf (row.name), vellum::PresetPaths::textOf (row.lookAlike));
            const auto result = p.saveExactPresetFile (file);
            EXPECT_TRUE (result.getErrorMessage().startsWith ("The preset was not saved: ")) << result.getErrorMessage();
            EXPECT_EQ (bytesOf (lookAlike), lookAlikeBytes);
            EXPECT_EQ (std::distance (fs::directory_iterator (folder), fs::directory_iterator()), 1) << "a stray file was left";
            std::printf ("  this file system refuses a name with %s\n", row.what);
            fs::remove (lookAlike);
            continue;
        }

        for (auto gain : { 0.2f, 0.4f })  // saved new, then saved over
        {
            p.getParameterAt (FloatParameter::masterGain)->setValue (gain);
            ASSERT_TRUE (p.saveExactPresetFile (file).wasOk());
            EXPECT_EQ (bytesOf (lookAlike), lookAlikeBytes);

            GrainfoldProcessor reader;
            reader.loadExactPresetFile (file);
            EXPECT_FLOAT_EQ (gainOf (reader), gain);
            EXPECT_EQ (reader.getPresetFile(), file);
            EXPECT_EQ (reader.getPresetName(), SafeXml::carriableText (vellum::PresetPaths::textOf (file)));
        }

        EXPECT_EQ (std::distance (fs::directory_iterator (folder), fs::directory_iterator()), 2) << "a stray file was left";
        fs::remove (file);
        fs::remove (lookAlike);
    }
}

#if ! JUCE_WINDOWS
TEST_F (PresetFileNames, FoldersNamedSoOrLinkedToSuchFoldersDoNotHangConstruction)
{
    const auto root = vellum::PresetPaths::nativeOf (testenv::documentsRoot().getFullPathName());
    const auto odd = root / "\xff\xff~\xaf\xaf";
    fs::create_directories (odd);

    // The product's presets folder is a link to a folder named so: it is used through the link.
    {
        const Watchdog watchdog ("construction with the presets folder linked to a folder that is no UTF-8", std::chrono::seconds (60));
        const auto presets = vellum::PresetPaths::nativeOf (presetsFolder().getFullPathName());
        fs::create_directories (presets.parent_path());
        fs::create_directory_symlink (odd, presets);

        GrainfoldProcessor p;
        const auto folder = vellum::PresetPaths::nativeOf (p.identity.getPresetsFolder().getFullPathName());
        EXPECT_EQ (fs::canonical (folder), fs::canonical (odd));
        p.getParameterAt (FloatParameter::masterGain)->setValue (0.2f);
        ASSERT_TRUE (p.saveExactPresetFile (folder / "Kept.mwp").wasOk());
        EXPECT_TRUE (fs::is_regular_file (odd / "Kept.mwp"));
    }

    // MORROWTONE_DOCUMENTS names such a folder: it is not used, and the user's documents folder is.
    {
        const Watchdog watchdog ("construction with a documents folder that is no UTF-8", std::chrono::seconds (60));
        const auto home = root / "home";
        fs::create_directories (home);
        const std::string savedDocuments = std::getenv ("MORROWTONE_DOCUMENTS");
        const char* savedHome = std::getenv ("HOME");
        const std::string homeBefore = savedHome != nullptr ? savedHome : "";
        ::setenv ("MORROWTONE_DOCUMENTS", odd.c_str(), 1);
        ::setenv ("HOME", home.c_str(), 1);

        {
            GrainfoldProcessor p;
            const auto folder = vellum::PresetPaths::nativeOf (p.identity.getPresetsFolder().getFullPathName());
            EXPECT_EQ (folder.parent_path().parent_path().parent_path(), home / "Documents");
        }

        ::setenv ("MORROWTONE_DOCUMENTS", savedDocuments.c_str(), 1);
        if (savedHome != nullptr)
            ::setenv ("HOME", homeBefore.c_str(), 1);
        else
            ::unsetenv ("HOME");
    }

    fs::remove_all (odd);
}
#endif
