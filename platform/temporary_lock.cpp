#include "temporary_lock.h"

#include "file_calls.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A lock over the whole file, owned by the open file description rather than by the process:
// a second open of the file in this process conflicts with it too, and closing another
// descriptor of the file does not drop it. 0 when taken, else the errno.
int setWholeFileLock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return fileCalls().setLock(fd, &lock) == 0 ? 0 : errno;
}

} // namespace

bool takeWriterLock(int fd) { return setWholeFileLock(fd, F_WRLCK) == 0; }

SharedLock takeSharedLock(int fd) {
    switch (setWholeFileLock(fd, F_RDLCK)) {
    case 0:
        return SharedLock::Taken;
    // The two answers of a lock that conflicts with one held.
    case EAGAIN:
    case EACCES:
        return SharedLock::WriterHolds;
    // ENOLCK (a share without a lock service), EINVAL or EOPNOTSUPP (a file system that refuses
    // the request), or anything else: the file system tells nothing about writers.
    default:
        return SharedLock::NotKept;
    }
}

} // namespace platform
