#include "file_attributes.h"

#include "file_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kWindowsMaxPath = 260;
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

std::int64_t toNanoseconds(const struct statx_timestamp& stamp) {
    return static_cast<std::int64_t>(stamp.tv_sec) * kNanosecondsPerSecond +
           static_cast<std::int64_t>(stamp.tv_nsec);
}

} // namespace

std::string longPathName(const std::string& path) {
    return path;
}

std::u16string windowsLongPathName(const std::u16string& path) {
    std::u16string native = path;
    for (char16_t& unit : native) {
        if (unit == u'/')
            unit = u'\\';
    }
    if (native.size() > kWindowsMaxPath && native.front() != u'\\')
        return u"\\\\?\\" + native;
    return native;
}

FileTimes readFileTimes(const std::string& path) {
    FileTimes times;
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0)
        return times;
    if ((info.stx_mask & STATX_MTIME) == 0)
        return times;
    times.lastWrite = toNanoseconds(info.stx_mtime);
    // Not every file system keeps a birth time (ext4 does, tmpfs and NFS do not).
    if ((info.stx_mask & STATX_BTIME) != 0)
        times.creation = toNanoseconds(info.stx_btime);
    times.valid = true;
    return times;
}

namespace {

// The times as futimens takes them: last write set, last access left alone (UTIME_OMIT) or set
// to now (UTIME_NOW).
void writeStamps(const FileTimes& times, long access, struct timespec (&stamps)[2]) {
    stamps[0].tv_sec = 0;
    stamps[0].tv_nsec = access;
    std::int64_t seconds = times.lastWrite / kNanosecondsPerSecond;
    std::int64_t nanoseconds = times.lastWrite % kNanosecondsPerSecond;
    if (nanoseconds < 0) { // times before 1970
        nanoseconds += kNanosecondsPerSecond;
        --seconds;
    }
    stamps[1].tv_sec = static_cast<time_t>(seconds);
    stamps[1].tv_nsec = static_cast<long>(nanoseconds);
}

mode_t withoutWritePermissions(mode_t mode) {
    return mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
}

// Whether the file open as fd shows lastWrite as its last-write time, within the coarsest
// step a file system in use keeps it in (2 s on FAT). A file whose time cannot be read back is
// taken to hold what was set.
bool lastWriteTaken(int fd, std::int64_t lastWrite) {
    constexpr std::int64_t kCoarsestStep = 2 * kNanosecondsPerSecond;
    struct stat info {};
    if (fileCalls().statFile(fd, &info) != 0)
        return true;
    const std::int64_t shown =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosecondsPerSecond +
        static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return shown > lastWrite - kCoarsestStep && shown < lastWrite + kCoarsestStep;
}

} // namespace

SetTimesResult setFileTimes(int fd, const FileTimes& times) {
    if (!times.valid)
        return {};
    struct timespec stamps[2];
    writeStamps(times, UTIME_OMIT, stamps);
    if (fileCalls().setFileTimes(fd, stamps) != 0)
        return {};
    if (lastWriteTaken(fd, times.lastWrite))
        return {TimesSet::LastWrite};
    writeStamps(times, UTIME_NOW, stamps);
    if (fileCalls().setFileTimes(fd, stamps) != 0 || !lastWriteTaken(fd, times.lastWrite))
        return {};
    return {TimesSet::LastWriteAndAccess};
}

bool setReadOnly(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return fchmod(fd, withoutWritePermissions(info.st_mode)) == 0;
}

bool isSameFile(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool isSameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && isSameFile(a, b);
}

int folderWriteError(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    // Asked with the effective ids, as a file would be created: the answer covers the
    // permission bits, a read-only mount (EROFS) and an immutable folder (EPERM).
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

} // namespace platform
