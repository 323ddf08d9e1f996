#include "temporary_file.h"

#include "file_calls.h"
#include "path_parts.h"
#include "temporary_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// How often a flush interrupted by a signal (EINTR) is tried again before the interruption
// counts as its failure.
constexpr int kInterruptedFlushTries = 5;

// Flushes fd with flush, again when a signal interrupted it. True when the flush is done or the
// file system does not offer one (nothing better can be done there); otherwise errno says why.
bool flushed(int (*flush)(int), int fd) {
    for (int attempt = 1;; ++attempt) {
        if (flush(fd) == 0)
            return true;
        if (errno != EINTR || attempt == kInterruptedFlushTries)
            return notOffered(OptionalCall::Flush, errno);
    }
}

} // namespace

TemporaryFile::~TemporaryFile() { remove(); }

bool TemporaryFile::create(const std::string& finalPath) {
    remove();
    m_error = 0;
    m_folderFd = open(splitFolderAndName(finalPath).folder.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0) {
        m_error = errno;
        return false;
    }
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string path = temporaryPathFor(finalPath);
        std::string name = splitFolderAndName(path).name;
        // O_EXCL with O_CREAT fails on any existing name, a symbolic link included (even one
        // whose target is missing); O_NOFOLLOW adds nothing then but says the intent.
        const int fd = openat(m_folderFd, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_path = std::move(path);
            m_name = std::move(name);
            // Where the file system keeps no locks, the sweep falls back on the file's age and
            // process id (see removeStaleTemporaries).
            takeWriterLock(m_fd);
            m_synced = false;
            return true;
        }
        if (errno != EEXIST) {
            m_error = errno;
            close();
            return false;
        }
    }
    m_error = EEXIST;
    close();
    return false;
}

bool TemporaryFile::setTimes(const FileTimes& times) {
    return m_fd >= 0 && setFileTimes(m_fd, times);
}

bool TemporaryFile::setReadOnly() { return m_fd >= 0 && platform::setReadOnly(m_fd); }

bool TemporaryFile::nameIsOurs(const std::string& name) const {
    struct stat created {};
    struct stat named {};
    return fstat(m_fd, &created) == 0 &&
           fstatat(m_folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           isSameFile(created, named);
}

bool TemporaryFile::folderStillAtPath(const std::string& finalPath) {
    struct stat ours {};
    struct stat theirs {};
    if (fstat(m_folderFd, &ours) != 0 ||
        stat(splitFolderAndName(finalPath).folder.c_str(), &theirs) != 0) {
        m_error = errno;
        return false;
    }
    if (!isSameFile(ours, theirs)) {
        m_error = EXDEV;
        return false;
    }
    return true;
}

PublishResult TemporaryFile::publish(const std::string& finalPath, bool replace) {
    m_error = 0;
    m_nameReplaced = false;
    if (m_fd < 0) {
        m_error = EBADF;
        return PublishResult::Failed;
    }
    const std::string finalName = splitFolderAndName(finalPath).name;
    // The data first: a name that survives a power cut must never name a file whose blocks did
    // not (an empty or partial DNG in place of a good one under the overwrite policy).
    if (!m_synced) {
        if (!flushed(fileCalls().syncFile, m_fd)) {
            m_error = errno;
            return PublishResult::Failed;
        }
        m_synced = true;
    }
    // Checked after the flush, which takes seconds on a slow card, right before the rename: a
    // folder moved away (and another made at its path) meanwhile would get the name, and the
    // path would name no file.
    if (!folderStillAtPath(finalPath))
        return PublishResult::Failed;
    if (!nameIsOurs(m_name)) {
        m_nameReplaced = true;
        m_error = ENOENT;
        return PublishResult::Failed;
    }
    const PublishResult result = publishFileAt(m_folderFd, m_name, m_folderFd, finalName, replace);
    if (result != PublishResult::Published) {
        m_error = result == PublishResult::Failed ? errno : EEXIST;
        return result;
    }
    // The new name next. A file system that offers no folder flush (some shares and FUSE file
    // systems) cannot do better, and the file counts as published. Any other failure (EIO of a
    // failing disk) leaves the file under its final name, since moving it back could lose both
    // versions under the overwrite policy, and says that the name may not survive a power cut.
    const bool nameFlushed = flushed(fileCalls().syncFolder, m_folderFd);
    if (!nameFlushed)
        m_error = errno;
    m_path = finalPath;
    m_name.clear();
    close();
    return nameFlushed ? PublishResult::Published : PublishResult::NameUnconfirmed;
}

bool TemporaryFile::remove() {
    if (m_fd < 0) {
        close();
        return false;
    }
    // The lock is still held while the name is checked and removed, so no sweep acts on it
    // meanwhile.
    const bool removed =
        !m_name.empty() && nameIsOurs(m_name) && unlinkat(m_folderFd, m_name.c_str(), 0) == 0;
    close();
    return removed;
}

void TemporaryFile::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_fd = m_folderFd = -1;
    m_name.clear();
}

} // namespace platform
