#include "file_publish.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<unsigned long> gTemporaryCounter{0};

// rename without replacing, where the file system supports it: 1 moved, 0 name taken,
// -1 not supported here, -2 other failure.
int renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 1;
    if (errno == EEXIST)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -2;
#endif
    (void)from;
    (void)to;
    return -1;
}
} // namespace

std::string temporaryPathFor(const std::string& finalPath) {
    return finalPath + ".tmp-" + std::to_string(static_cast<long>(getpid())) + "-" +
           std::to_string(++gTemporaryCounter);
}

PublishResult publishFile(const std::string& temporary, const std::string& finalPath,
                          bool replace) {
    if (replace)
        return std::rename(temporary.c_str(), finalPath.c_str()) == 0 ? PublishResult::Published
                                                                      : PublishResult::Failed;

    switch (renameNoReplace(temporary, finalPath)) {
    case 1:
        return PublishResult::Published;
    case 0:
        return PublishResult::NameTaken;
    case -2:
        return PublishResult::Failed;
    default:
        break;
    }
    // A hard link fails when the name exists, which makes the check and the move one step.
    if (link(temporary.c_str(), finalPath.c_str()) == 0) {
        unlink(temporary.c_str());
        return PublishResult::Published;
    }
    if (errno == EEXIST)
        return PublishResult::NameTaken;
    // File systems without hard links (memory cards formatted FAT or exFAT): check, then move.
    struct stat existing;
    if (lstat(finalPath.c_str(), &existing) == 0)
        return PublishResult::NameTaken;
    return std::rename(temporary.c_str(), finalPath.c_str()) == 0 ? PublishResult::Published
                                                                  : PublishResult::Failed;
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

} // namespace platform
