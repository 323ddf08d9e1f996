#pragma once
// The system calls through which output files are locked, given their times, flushed and
// published, and the clock by which the sweep ages leftover temporaries, as one table that tests
// may replace: to record the order of the calls, to make one of them fail, to model a file
// system without some of them or to let time pass. The table is process-wide and read without
// a lock: replace it only while no output file is being written, published or swept.
// Also here: which answers of these calls mean that the file system does not offer them.

#include <ctime>

struct flock;
struct stat;

namespace platform {

struct FileCalls {
    // fcntl(fd, F_OFD_SETLK, lock): a lock of the open file description, never waiting.
    int (*setLock)(int fd, struct flock* lock);
    // flock(fd, operation) on an open folder: LOCK_EX waits until the lock is taken, LOCK_UN
    // releases it.
    int (*lockFolder)(int fd, int operation);
    // fsync of a file: its data, its size and its times reach the disk.
    int (*syncFile)(int fd);
    // fsync of an open folder: its entries (a name just given) reach the disk.
    int (*syncFolder)(int fd);
    // renameat2; flags 0 replaces an existing name, RENAME_NOREPLACE never does.
    int (*renameAt)(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
    // linkat without flags: a second name for a file, never for a link's target.
    int (*linkAt)(int fromFolder, const char* from, int toFolder, const char* to);
    // fstatat with AT_SYMLINK_NOFOLLOW: what has a name, a link as a link.
    int (*statAt)(int folder, const char* name, struct stat* info);
    // time(nullptr): the current time, in seconds since 1970.
    std::time_t (*currentTime)();
    // futimens: the last-access and last-write times of an open file (UTIME_OMIT leaves one).
    int (*setFileTimes)(int fd, const struct timespec times[2]);
    // fstat of an open file: its times as the file system keeps them.
    int (*statFile)(int fd, struct stat* info);
};

// The table in use.
FileCalls& fileCalls();

// The system's own calls, to put back and for replacements that pass a call on.
const FileCalls& systemFileCalls();

// The calls that some file systems do not offer at all.
enum class OptionalCall {
    Flush,           // fsync of a file or a folder (some shares and FUSE file systems)
    NoReplaceRename, // renameat2 with RENAME_NOREPLACE (FAT and exFAT through FUSE, shares)
    HardLink         // linkat (FAT and exFAT, also through FUSE)
};

// Whether error, the errno of a failed call, says that the file system does not offer call
// (nothing better can be done there), rather than that the call failed (a failing or full disk,
// a refused permission, a signal).
bool notOffered(OptionalCall call, int error);

} // namespace platform
