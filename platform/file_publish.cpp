#include "file_publish.h"

#include "file_attributes.h"
#include "file_calls.h"
#include "folder_entries.h"
#include "path_parts.h"
#include "temporary_lock.h"
#include "utf8_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<unsigned long> gTemporaryCounter{0};

const char kTemporaryMark[] = ".tmp-";
const char kOutputExtension[] = ".dng";

// Most file systems count their limit in characters (FAT, exFAT, NTFS, SMB shares: 255 UTF-16
// units) and report a larger byte count; 255 bytes never passes it.
constexpr std::size_t kPortableNameLimit = 255;
// The readable part of the host tag; with '_' and eight hex digits the tag has at most 24 bytes.
constexpr std::size_t kHostTagKeep = 15;
// A temporary whose change time is this old (seconds) may be a leftover; see removeIfStale for
// what else it takes.
constexpr time_t kStaleTemporaryAge = 10 * 60;
// An extension longer than this is not kept apart when a temporary name is shortened.
constexpr std::size_t kLongestKeptExtension = 16;

// The host name with lower-case ASCII letters, digits and '-' kept (upper-case letters lowered),
// every other byte as '_', cut to kHostTagKeep bytes, then '_' and a hash of the exact name:
// "Studio-PC", "studio-pc" and "studio.pc" read alike but get three tags.
std::string hostTagOf(const std::string& host) {
    std::string readable;
    for (const char c : host) {
        if (readable.size() == kHostTagKeep)
            break;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            readable += c;
        else if (c >= 'A' && c <= 'Z')
            readable += static_cast<char>(c - 'A' + 'a');
        else
            readable += '_';
    }
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : host) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
    return (readable.empty() ? std::string("unknown") : readable) + "_" + hex;
}

// name shortened to at most room bytes: the stem is cut and the extension kept, unless the
// extension alone leaves no room for a stem, in which case the whole name is cut.
std::string shortenedName(const std::string& name, std::size_t room) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        const std::size_t extension = name.size() - dot;
        if (extension <= kLongestKeptExtension && extension < room)
            return name.substr(0, utf8Cut(name, room - extension)) + name.substr(dot);
    }
    return name.substr(0, utf8Cut(name, room));
}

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

// The writing process of a temporary file name of this program written on this computer, or 0
// when the name is not one: "<name>.dng.tmp-<host>-<pid>-<n>", read from the right, since the
// host tag may hold '-'.
pid_t temporaryOwner(const std::string& name) {
    const std::size_t mark = name.rfind(kTemporaryMark);
    const std::size_t extension = sizeof(kOutputExtension) - 1;
    if (mark == std::string::npos || mark <= extension ||
        strncasecmp(name.c_str() + mark - extension, kOutputExtension, extension) != 0)
        return 0;
    const std::string rest = name.substr(mark + sizeof(kTemporaryMark) - 1);
    const std::size_t counterDash = rest.rfind('-');
    if (counterDash == std::string::npos || counterDash == 0)
        return 0;
    const std::size_t pidDash = rest.rfind('-', counterDash - 1);
    if (pidDash == std::string::npos || rest.compare(0, pidDash, hostTag()) != 0)
        return 0;
    long long pid = 0;
    long long counter = 0;
    if (!parsePositive(rest.substr(pidDash + 1, counterDash - pidDash - 1), INT_MAX, pid) ||
        !parsePositive(rest.substr(counterDash + 1), LLONG_MAX, counter))
        return 0;
    return static_cast<pid_t>(pid);
}

// A process of that id exists (one of another user counts too).
bool processRuns(pid_t pid) {
    return pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes name from the folder open as folderFd when it is a leftover temporary of this
// program written on this computer. Each guard covers its own case:
// - the name: only this program's temporaries of this computer's host tag are looked at;
// - the file: a regular file (never a link, whose target could be anything, or a folder);
// - the age: its change time is kStaleTemporaryAge old. The change time, unlike the
//   modification time, cannot be set back by its writer (a conversion gives its temporary the
//   source's old times before publishing it), and every write, time or permission change
//   moves it. This covers the moment between a writer's create and its lock, and adds a
//   margin to the process check below. A file system that keeps no change time of its own
//   (FAT reports the modification time) is guarded by the lock and the process check alone;
// - the lock, where the file system keeps locks: a free lock means no writer has the file
//   open, whatever process id its name holds (one that runs here again, process 1 of a
//   container, the process of another PID namespace sharing the host name), and a held one
//   keeps the file;
// - the process id, only where the file system keeps no locks: the file stays while a process
//   of that id runs here, since nothing else can tell a live writer there.
// The file is removed while the sweep holds its lock, and only when the name still is the file
// that was checked.
bool removeIfStale(int folderFd, const std::string& name) {
    const pid_t owner = temporaryOwner(name);
    if (owner == 0)
        return false;
    const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    struct stat named {};
    const time_t now = fileCalls().currentTime();
    bool stale = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                 opened.st_ctime <= now - kStaleTemporaryAge;
    if (stale) {
        switch (takeSharedLock(fd)) {
        case SharedLock::Taken:
            break;
        case SharedLock::WriterHolds:
            stale = false;
            break;
        case SharedLock::NotKept:
            stale = !processRuns(owner);
            break;
        }
    }
    const bool removed = stale &&
                         fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         isSameFile(named, opened) &&
                         unlinkat(folderFd, name.c_str(), 0) == 0;
    close(fd);
    return removed;
}

// The folder of a name, open and locked against every other publisher of this program on this
// computer (flock: threads and processes alike, each on its own open of the folder) while it
// lives. Where the folder cannot be opened or its file system keeps no locks, nothing is
// locked and the publish goes on as before.
class FolderPublishLock {
  public:
    FolderPublishLock(int folder, const std::string& name) {
        m_fd = openat(folder, splitFolderAndName(name).folder.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        int result = 0;
        // A signal ends the wait, not the need for the lock.
        while ((result = fileCalls().lockFolder(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        m_locked = result == 0;
    }
    ~FolderPublishLock() {
        const int error = errno;
        if (m_locked)
            fileCalls().lockFolder(m_fd, LOCK_UN);
        if (m_fd >= 0)
            close(m_fd);
        errno = error;
    }
    FolderPublishLock(const FolderPublishLock&) = delete;
    FolderPublishLock& operator=(const FolderPublishLock&) = delete;

  private:
    int m_fd = -1;
    bool m_locked = false;
};

// The move on a file system without a no-replace rename and without hard links (FAT and exFAT
// through FUSE): the name is checked and the file then renamed, while the folder lock is held,
// so no other publisher of this program takes the name between the two. Only "no such file"
// means the name is free: any other failure of the check (a failing disk, a refused
// permission, a signal) says nothing about what is there, and nothing is moved.
PublishResult publishByCheckAndRename(int fromFolder, const std::string& from, int toFolder,
                                      const std::string& to) {
    const FileCalls& calls = fileCalls();
    const FolderPublishLock lock(toFolder, to);
    struct stat existing {};
    if (calls.statAt(toFolder, to.c_str(), &existing) == 0)
        return PublishResult::NameTaken;
    if (errno != ENOENT)
        return PublishResult::Failed;
    return calls.renameAt(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0
               ? PublishResult::Published
               : PublishResult::Failed;
}

} // namespace

std::size_t fileNameLimit(const std::string& folder) {
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : kPortableNameLimit;
}

std::string hostTagFor(const std::string& hostName) { return hostTagOf(hostName); }

const std::string& hostTag() {
    static const std::string tag = [] {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0)
            name[0] = 0;
        return hostTagOf(name);
    }();
    return tag;
}

std::string temporaryPathFor(const std::string& finalPath) {
    const FolderAndName parts = splitFolderAndName(finalPath);
    const std::string& name = parts.name;
    // The path up to the name, its last '/' included (empty for a bare name).
    const std::string prefix = finalPath.substr(0, finalPath.size() - name.size());
    const std::string tail = kTemporaryMark + hostTag() + "-" +
                             std::to_string(static_cast<long>(getpid())) + "-" +
                             std::to_string(++gTemporaryCounter);
    const std::size_t limit = std::min(fileNameLimit(parts.folder), kPortableNameLimit);
    if (name.size() + tail.size() <= limit)
        return finalPath + tail;
    const std::size_t room = limit > tail.size() + 1 ? limit - tail.size() : 1;
    return prefix + shortenedName(name, room) + tail;
}

PublishResult publishFileAt(int fromFolder, const std::string& from, int toFolder,
                            const std::string& to, bool replace) {
    const FileCalls& calls = fileCalls();
    if (replace)
        return calls.renameAt(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0
                   ? PublishResult::Published
                   : PublishResult::Failed;
#ifdef RENAME_NOREPLACE
    if (calls.renameAt(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return PublishResult::Published;
    if (errno == EEXIST)
        return PublishResult::NameTaken;
    if (!notOffered(OptionalCall::NoReplaceRename, errno))
        return PublishResult::Failed;
#endif
    // A hard link fails when the name exists, which makes the check and the move one step; it
    // links the temporary itself, never a link's target.
    if (calls.linkAt(fromFolder, from.c_str(), toFolder, to.c_str()) == 0) {
        unlinkat(fromFolder, from.c_str(), 0);
        return PublishResult::Published;
    }
    if (errno == EEXIST)
        return PublishResult::NameTaken;
    // A link that failed on a file system that has links (no room, a quota, a failing disk,
    // too many links) is a failed move: checking and renaming there would open a moment in
    // which a new file at the name is replaced.
    if (!notOffered(OptionalCall::HardLink, errno))
        return PublishResult::Failed;
    return publishByCheckAndRename(fromFolder, from, toFolder, to);
}

int removeStaleTemporaries(const std::string& folder) {
    std::vector<std::string> names = folderEntryNames(folder);
    return removeStaleTemporaries(folder, names);
}

int removeStaleTemporaries(const std::string& folder, std::vector<std::string>& names) {
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    const auto removed = std::remove_if(names.begin(), names.end(), [&](const std::string& name) {
        return removeIfStale(folderFd, name);
    });
    const int count = static_cast<int>(names.end() - removed);
    names.erase(removed, names.end());
    close(folderFd);
    return count;
}

} // namespace platform
