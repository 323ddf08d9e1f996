#include "file_calls.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int systemSetLock(int fd, struct flock* lock) { return fcntl(fd, F_OFD_SETLK, lock); }

int systemLockFolder(int fd, int operation) { return flock(fd, operation); }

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

const FileCalls kSystemCalls{systemSetLock,  systemLockFolder, systemSync,         systemSync,
                             systemRenameAt, systemLinkAt,     systemStatAt,       systemTime,
                             systemSetFileTimes, systemStatFile};
FileCalls gCalls = kSystemCalls;

// The answers by which a file system says it does not offer a call. Measured on FAT (fusefat)
// and exFAT (exfat-fuse): renameat2 with RENAME_NOREPLACE answers EINVAL, linkat EPERM; the
// kernel's FAT drivers answer EPERM to linkat too. EOPNOTSUPP (ENOTSUP) is the answer of shares
// and of file systems that refuse an operation as a whole; ENOSYS that of a kernel or a FUSE
// file system without the call. Everything else (EIO, ENOSPC, EDQUOT, EMLINK, EACCES, EINTR...)
// is a failure of the call.
struct NotOffered {
    OptionalCall call;
    int errors[3];
};

const NotOffered kNotOffered[] = {
    {OptionalCall::Flush, {EINVAL, ENOSYS, EOPNOTSUPP}},
    {OptionalCall::NoReplaceRename, {EINVAL, ENOSYS, EOPNOTSUPP}},
    {OptionalCall::HardLink, {EPERM, ENOSYS, EOPNOTSUPP}},
};

} // namespace

FileCalls& fileCalls() { return gCalls; }

const FileCalls& systemFileCalls() { return kSystemCalls; }

bool notOffered(OptionalCall call, int error) {
    for (const NotOffered& row : kNotOffered)
        if (row.call == call)
            for (const int offered : row.errors)
                if (offered == error)
                    return true;
    return false;
}

} // namespace platform
