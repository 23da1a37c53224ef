// Files named by their native paths, for the preset tests that build folders byte by byte.
#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace editortest
{
inline std::string bytesOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** Writes the bytes, making the file's folder first. */
inline void put (const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories (file.parent_path());
    std::ofstream (file, std::ios::binary) << bytes;
}

#if ! JUCE_WINDOWS
/** A file as a dialog would hand it over: its path's bytes exactly as they stand. */
inline juce::File dialogFileOf (const std::filesystem::path& path)
{
    const auto& bytes = path.native();
    return juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
}
#endif
} // namespace editortest
