#include "temporary_lock.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A lock over the whole file, owned by the open file description rather than by the process:
// a second open of the file in this process conflicts with it too, and closing another
// descriptor of the file does not drop it.
bool setWholeFileLock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace

TemporaryFileLock::~TemporaryFileLock() { release(); }

bool TemporaryFileLock::create(const std::string& path) {
    release();
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return false;
    m_locked = setWholeFileLock(m_fd, F_WRLCK);
    return true;
}

void TemporaryFileLock::release() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_locked = false;
}

bool lockUnlessWriterHolds(int fd) { return setWholeFileLock(fd, F_RDLCK); }

} // namespace platform
