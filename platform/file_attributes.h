#pragma once
// File times and write protection of converted files, file identity, and the path form the file
// calls take. Free functions without state; safe from any thread. Paths are in the file system's
// encoding.

#include <cstdint>
#include <string>

struct stat;

namespace platform {

// Creation and last-write time of a file, in nanoseconds since 1970-01-01 00:00 UTC.
// creation is 0 when the file system does not report a birth time; valid is false when the
// times could not be read at all.
struct FileTimes {
    std::int64_t creation = 0;
    std::int64_t lastWrite = 0;
    bool valid = false;
};

// The form of a path that the file calls below take. Windows file calls need the "\\?\"
// prefix beyond 260 characters; every other system takes the path as it is.
std::string longPathName(const std::string& path);

// The Windows long-path rule on a UTF-16 path: a path of more than 260 code units that does
// not begin with a backslash gets the "\\?\" prefix; every '/' becomes '\'.
std::u16string windowsLongPathName(const std::u16string& path);

// Reads the times of path (symbolic links followed). Never throws.
FileTimes readFileTimes(const std::string& path);

// The two calls below change an output file through its open descriptor, so they never act on
// a name that something else took meanwhile, nor through a symbolic link.

// What setFileTimes did to the file's times.
enum class TimesSet {
    None,               // nothing: the times were not valid, or the file system refused or
                        // kept neither way of setting them
    LastWrite,          // the last-write time; the last-access time left as the system keeps it
    LastWriteAndAccess, // the file system took no change of the last-write time alone: both
                        // were set, the last-access time to now
};

// The result of setFileTimes; true when the last-write time was set.
struct SetTimesResult {
    TimesSet set = TimesSet::None;
    explicit operator bool() const { return set != TimesSet::None; }
};

// Sets the last-write time of the file open as fd to times.lastWrite; the last-access time is
// left as the system keeps it and the creation time cannot be set on this system. Some file
// systems (exFAT through FUSE) answer a change of the last-write time alone with success and
// change nothing: the time is read back, and where it was not taken both times are set, the
// last-access time to now. Reports what it did.
SetTimesResult setFileTimes(int fd, const FileTimes& times);

// Clears every write permission bit (owner, group, others) of the regular file open as fd.
// False when it is not a regular file or its mode cannot be read or changed; the file is then
// left as it was.
bool setReadOnly(int fd);

// True when both describe one file: the same device and inode.
bool isSameFile(const struct stat& first, const struct stat& second);

// True when both paths name one existing file (same device and inode), whatever their text.
bool isSameFile(const std::string& first, const std::string& second);

// 0 when path is a folder (symbolic links followed) that this process may write in; else the
// errno value that says why not: ENOENT gone, ENOTDIR not a folder, EACCES or EPERM no
// permission, EROFS a read-only file system.
int folderWriteError(const std::string& path);

} // namespace platform
