#include "SafeFile.h"

#include "vellum/PresetPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <fcntl.h>
 #include <io.h>
 #include <sys/stat.h>
#else
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
using Failure = SafeFile::Failure;

constexpr int namingAttempts = 16;
// As many links as the kernel follows in one path (SYMLOOP_MAX on Linux).
constexpr int maximumLinkHops = 40;

Failure failureOfErrno (int error)
{
    switch (error)
    {
        case ENAMETOOLONG: return Failure::nameTooLong;
        case ENOSPC:
       #ifdef EDQUOT
        case EDQUOT:
       #endif
        case EFBIG:        return Failure::diskFull;
        case EACCES:
        case EPERM:
        case EROFS:        return Failure::noPermission;
        case ENOENT:
        case ENOTDIR:      return Failure::folderGone;
        case EISDIR:       return Failure::isFolder;
        default:           return Failure::other;
    }
}

#if JUCE_WINDOWS
int openNew (const std::filesystem::path& path)
{
    return _wopen (path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int writeSome (int fd, const char* data, size_t numBytes)
{
    return _write (fd, data, (unsigned int) juce::jmin (numBytes, (size_t) (1 << 30)));
}

// The new file takes the folder's defaults; a read-only preset is refused before it gets here.
void keepPermissionsOf (const std::filesystem::path&, int) {}

int flushToDisk (int fd) { return _commit (fd); }
int closeFile (int fd)   { return _close (fd); }

Failure failureOfLastError()
{
    switch (GetLastError())
    {
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:   return Failure::nameTooLong;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:  return Failure::diskFull;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:     return Failure::noPermission;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:    return Failure::folderGone;
        default:                      return Failure::other;
    }
}

Failure moveOver (const std::filesystem::path& from, const std::filesystem::path& to)
{
    return MoveFileExW (from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? Failure::none
                                                                                                       : failureOfLastError();
}

Failure removeEntry (const std::filesystem::path& file)
{
    return DeleteFileW (file.c_str()) ? Failure::none : failureOfLastError();
}

// The read-only attribute, which the system honours for every user.
bool isWriteProtected (const std::filesystem::path& file)
{
    const auto attributes = GetFileAttributesW (file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
        && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}
#else
int openNew (const std::filesystem::path& path)
{
    return ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

int writeSome (int fd, const char* data, size_t numBytes)
{
    return (int) ::write (fd, data, juce::jmin (numBytes, (size_t) (1 << 30)));
}

// A file saved over keeps who may read and write it (a private preset stays private, a shared
// one stays writable for its group); a new one gets the usual mode.
void keepPermissionsOf (const std::filesystem::path& target, int fd)
{
    struct stat info {};
    if (::stat (target.c_str(), &info) == 0 && S_ISREG (info.st_mode))
        ::fchmod (fd, info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
}

int flushToDisk (int fd) { return ::fsync (fd); }
int closeFile (int fd)   { return ::close (fd); }

Failure moveOver (const std::filesystem::path& from, const std::filesystem::path& to)
{
    return std::rename (from.c_str(), to.c_str()) == 0 ? Failure::none : failureOfErrno (errno);
}

Failure removeEntry (const std::filesystem::path& file)
{
    return ::unlink (file.c_str()) == 0 ? Failure::none : failureOfErrno (errno);
}

// A rename replaces a file whatever its own permissions say, so they are asked first: a file
// without any write permission (0444, the read-only attribute's counterpart, which holds for root
// as well), or one this process may not write.
bool isWriteProtected (const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat (file.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    // Only a plain refusal counts: a sandbox that forbids the call itself says EPERM or ENOSYS.
    return ::faccessat (AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}
#endif

// The file a link leads to, through every link on the way; the path itself when it is no link.
// A relative target is taken from the link's own folder, as the system takes it.
bool followLinks (std::filesystem::path& file)
{
    namespace fs = std::filesystem;
    for (int hop = 0; hop <= maximumLinkHops; ++hop)
    {
        std::error_code error;
        if (! fs::is_symlink (fs::symlink_status (file, error)))
            return true;

        const auto target = fs::read_symlink (file, error);
        if (error || target.empty())
            return false;
        file = target.is_relative() ? file.parent_path() / target : target;
    }
    return false;
}

// Every byte written and flushed, and the file closed before it is measured, so what is measured is
// what the file system holds, and no handle stays open on the file that is to be moved (Windows
// cannot move it then).
Failure writeWhole (int fd, const std::filesystem::path& path, const void* data, size_t numBytes)
{
    auto failure = Failure::none;
    auto left = numBytes;
    for (auto* next = static_cast<const char*> (data); left > 0 && failure == Failure::none;)
    {
        const auto written = writeSome (fd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failure = written < 0 ? failureOfErrno (errno) : Failure::diskFull;
        else
        {
            next += written;
            left -= (size_t) written;
        }
    }

    if (failure == Failure::none && flushToDisk (fd) != 0)
        failure = failureOfErrno (errno);
    if (closeFile (fd) != 0 && failure == Failure::none)
        failure = failureOfErrno (errno);
    if (failure != Failure::none)
        return failure;

    std::error_code error;
    return std::filesystem::file_size (path, error) == numBytes && ! error ? Failure::none : Failure::other;
}
} // namespace

SafeFile::Failure SafeFile::replaceExactly (const std::filesystem::path& target, const void* data, size_t numBytes)
{
    if (target.empty() || ! target.has_filename())
        return Failure::other;

    // A short hidden name of its own in the target's folder, so the move stays on one file system.
    juce::Random random;
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < namingAttempts && fd < 0; ++attempt)
    {
        const auto name = ".grainfold-" + juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16) + ".tmp";
        temporary = target.parent_path() / std::filesystem::path (name.toStdString());
        fd = openNew (temporary);
        if (fd < 0 && errno != EEXIST)
            return failureOfErrno (errno);
    }
    if (fd < 0)
        return Failure::other;

    keepPermissionsOf (target, fd);
    auto failure = writeWhole (fd, temporary, data, numBytes);
    if (failure == Failure::none)
        failure = moveOver (temporary, target);

    if (failure != Failure::none)
    {
        std::error_code ignored;
        std::filesystem::remove (temporary, ignored);
    }
    return failure;
}

SafeFile::Failure SafeFile::replaceNamedFile (const std::filesystem::path& target, const void* data, size_t numBytes)
{
    auto file = target;
    if (! followLinks (file))
        return Failure::other;

    std::error_code error;
    if (std::filesystem::is_directory (file, error))
        return Failure::isFolder;
    if (isWriteProtected (file))
        return Failure::writeProtected;

    return replaceExactly (file, data, numBytes);
}

SafeFile::Failure SafeFile::removeFile (const std::filesystem::path& file)
{
    std::error_code error;
    const auto status = std::filesystem::status (file, error);
    if (std::filesystem::is_directory (status))
        return Failure::isFolder;
    if (! std::filesystem::is_regular_file (status))
        return std::filesystem::exists (status) ? Failure::other : Failure::fileGone;

    return removeEntry (file);
}

bool SafeFile::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File())
        return false;

    return replaceExactly (vellum::PresetPaths::nativeOf (target.getFullPathName()), data, numBytes) == Failure::none;
}

bool SafeFile::replaceWithText (const juce::File& target, const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return replaceWithData (target, bytes, std::strlen (bytes));
}

juce::String SafeFile::describe (Failure failure)
{
    switch (failure)
    {
        case Failure::none:           return {};
        case Failure::nameTooLong:    return TRANS ("the name is too long");
        case Failure::diskFull:       return TRANS ("the disk is full");
        case Failure::noPermission:   return TRANS ("there is no permission to write there");
        case Failure::folderGone:     return TRANS ("the folder does not exist");
        case Failure::isFolder:       return TRANS ("there is a folder of that name");
        case Failure::writeProtected: return TRANS ("the file is write-protected");
        case Failure::fileGone:       return TRANS ("the file does not exist");
        case Failure::other:          break;
    }
    return TRANS ("the file could not be written");
}
