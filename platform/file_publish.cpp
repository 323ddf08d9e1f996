#include "file_publish.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<unsigned long> gTemporaryCounter{0};

const char kTemporaryMark[] = ".tmp-";
const char kOutputExtension[] = ".dng";

// A decimal number without sign or leading zeros, at most max; false for anything else.
bool parsePositive(const std::string& text, long long max, long long& value) {
    if (text.empty() || text[0] < '1' || text[0] > '9')
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const int digit = c - '0';
        if (value > (max - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

// The writing process of a temporary file name of this program, or 0 when the name is not one.
pid_t temporaryOwner(const std::string& name) {
    const std::size_t mark = name.rfind(kTemporaryMark);
    const std::size_t extension = sizeof(kOutputExtension) - 1;
    if (mark == std::string::npos || mark <= extension ||
        strncasecmp(name.c_str() + mark - extension, kOutputExtension, extension) != 0)
        return 0;
    const std::string rest = name.substr(mark + sizeof(kTemporaryMark) - 1);
    const std::size_t dash = rest.find('-');
    long long pid = 0;
    long long counter = 0;
    if (dash == std::string::npos || !parsePositive(rest.substr(0, dash), INT_MAX, pid) ||
        !parsePositive(rest.substr(dash + 1), LLONG_MAX, counter))
        return 0;
    return static_cast<pid_t>(pid);
}

// A process of that id exists (one of another user counts too).
bool processRuns(pid_t pid) {
    return pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH;
}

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

int removeStaleTemporaries(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return 0;
    const int folderFd = dirfd(listing);
    int removed = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const pid_t owner = temporaryOwner(name);
        if (owner == 0 || processRuns(owner))
            continue;
        struct stat info {};
        if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        if (unlinkat(folderFd, name.c_str(), 0) == 0)
            ++removed;
    }
    closedir(listing);
    return removed;
}

} // namespace platform
