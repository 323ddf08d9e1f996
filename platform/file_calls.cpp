#include "file_calls.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int systemSetLock(int fd, struct flock* lock) { return fcntl(fd, F_OFD_SETLK, lock); }

int systemSync(int fd) { return fsync(fd); }

int systemRenameAt(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    if (flags == 0)
        return renameat(fromFolder, from, toFolder, to);
    return renameat2(fromFolder, from, toFolder, to, flags);
}

int systemLinkAt(int fromFolder, const char* from, int toFolder, const char* to) {
    return linkat(fromFolder, from, toFolder, to, 0);
}

int systemStatAt(int folder, const char* name, struct stat* info) {
    return fstatat(folder, name, info, AT_SYMLINK_NOFOLLOW);
}

std::time_t systemTime() { return std::time(nullptr); }

int systemSetFileTimes(int fd, const struct timespec times[2]) { return futimens(fd, times); }

int systemStatFile(int fd, struct stat* info) { return fstat(fd, info); }

const FileCalls kSystemCalls{systemSetLock,  systemSync,         systemSync,    systemRenameAt,
                             systemLinkAt,   systemStatAt,       systemTime,    systemSetFileTimes,
                             systemStatFile};
FileCalls gCalls = kSystemCalls;

} // namespace

FileCalls& fileCalls() { return gCalls; }

const FileCalls& systemFileCalls() { return kSystemCalls; }

} // namespace platform
