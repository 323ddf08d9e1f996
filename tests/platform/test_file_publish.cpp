#include "platform/file_publish.h"
#include "platform/folder_entries.h"
#include "platform/file_calls.h"
#include "platform/temporary_lock.h"
#include "platform/temporary_file.h"
#include "tests/platform/file_call_fakes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <ctime>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using file_call_fakes::ClockAhead;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string modeAndText(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return "missing";
    return std::to_string(info.st_mode & 07777) + ":" + readAll(path);
}

// The id of a process that has just ended (and been reaped), so that no process has it.
pid_t endedProcessId() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// Sets path's modification time seconds into the past, as a conversion does when it gives its
// temporary the source's times.
void setOldModificationTime(const std::string& path, long seconds = 3600) {
    struct timespec times[2] {};
    times[0].tv_sec = times[1].tv_sec = time(nullptr) - seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A child process that sleeps until it is killed.
struct SleepingChild {
    pid_t pid = fork();
    SleepingChild() {
        if (pid == 0) {
            for (;;)
                pause();
        }
    }
    ~SleepingChild() {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

class FilePublish : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvane-publish-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        platform::fileCalls() = platform::systemFileCalls();
        std::system(("rm -rf '" + m_folder + "'").c_str());
    }
    std::string m_folder;
};

TEST_F(FilePublish, TemporaryNamesAreBesideTheFileAndNeverRepeat) {
    const std::string finalPath = m_folder + "/a.dng";
    const std::string first = platform::temporaryPathFor(finalPath);
    const std::string second = platform::temporaryPathFor(finalPath);
    EXPECT_EQ(first.rfind(finalPath + ".tmp-" + platform::hostTag() + "-" +
                              std::to_string(getpid()) + "-",
                          0),
              0u);
    EXPECT_NE(first, second);
}

// The host tag is safe in a file name and short, and cannot be mistaken for the process id.
TEST_F(FilePublish, HostTagIsShortAndSafe) {
    const std::string& tag = platform::hostTag();
    EXPECT_FALSE(tag.empty());
    EXPECT_LE(tag.size(), 24u);
    for (const char c : tag)
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            << tag;
}

// Whether the bytes are well-formed UTF-8 (no sequence cut short).
bool wellFormedUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3
                                                 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

std::string repeated(const std::string& unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += unit;
    return text;
}

struct LongNameCase {
    const char* label;
    std::string name; // final file name
    std::string kept; // the temporary name must start with this and keep the extension
    bool sweepable;   // the sweep recognises the temporary as a DNG temporary
};

void PrintTo(const LongNameCase& c, std::ostream* out) { *out << c.label; }

class TemporaryNameLimit : public FilePublish,
                           public ::testing::WithParamInterface<LongNameCase> {};

// Long final names: the temporary name fits 255 bytes, is created for real in the folder, keeps
// the stem's start and the extension, never cuts a UTF-8 sequence, and short names are never
// shortened.
TEST_P(TemporaryNameLimit, FitsTheFolderAndKeepsTheExtension) {
    const LongNameCase& c = GetParam();
    const std::string finalPath = m_folder + "/" + c.name;
    const std::string temporary = platform::temporaryPathFor(finalPath);
    ASSERT_EQ(temporary.rfind(m_folder + "/", 0), 0u);
    const std::string name = temporary.substr(m_folder.size() + 1);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.rfind(c.kept, 0), 0u) << name;
    EXPECT_TRUE(wellFormedUtf8(name)) << name;
    if (c.name.size() <= 180) {
        EXPECT_EQ(name.rfind(c.name + ".tmp-", 0), 0u);
    }
    EXPECT_NE(name.find(".tmp-" + platform::hostTag() + "-"), std::string::npos);
    writeText(temporary, "x");
    EXPECT_EQ(readAll(temporary), "x");
    EXPECT_NE(platform::temporaryPathFor(finalPath), temporary);
    ASSERT_EQ(std::remove(temporary.c_str()), 0);

    // A temporary of this name left by an ended process of this computer is found by the sweep.
    const pid_t ended = endedProcessId();
    const std::string mark = ".tmp-" + platform::hostTag() + "-" + std::to_string(getpid()) + "-";
    const std::string stale = m_folder + "/" + name.substr(0, name.rfind(mark)) + ".tmp-" +
                              platform::hostTag() + "-" + std::to_string(ended) + "-1";
    ASSERT_LE(stale.size() - m_folder.size() - 1, 255u);
    writeText(stale, "x");
    ClockAhead hourLater(3600);
    EXPECT_EQ(platform::removeStaleTemporaries(m_folder), c.sweepable ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryNameLimit,
    ::testing::Values(
        LongNameCase{"short", "IMG_0001.dng", "IMG_0001.dng.tmp-", true},
        LongNameCase{"200 bytes", repeated("a", 196) + ".dng", repeated("a", 196) + ".dng", true},
        LongNameCase{"244 bytes", repeated("b", 240) + ".dng", repeated("b", 150), true},
        LongNameCase{"250 bytes", repeated("c", 246) + ".dng", repeated("c", 150), true},
        LongNameCase{"255 bytes", repeated("d", 251) + ".dng", repeated("d", 150), true},
        // 2- and 3-byte characters: the cut falls inside a character unless it backs off.
        LongNameCase{"two-byte characters", repeated("\xc3\xa9", 123) + ".dng",
                     repeated("\xc3\xa9", 70), true},
        LongNameCase{"three-byte characters", "x" + repeated("\xe6\x97\xa5", 81) + ".dng",
                     "x" + repeated("\xe6\x97\xa5", 50), true},
        LongNameCase{"upper-case extension", repeated("e", 246) + ".DNG", repeated("e", 150),
                     true},
        // An extension too long to keep apart: the whole name is cut.
        LongNameCase{"long extension", "f." + repeated("g", 250), "f." + repeated("g", 150),
                     false}),
    [](const ::testing::TestParamInfo<LongNameCase>& row) {
        std::string name = row.param.label;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Without replace an existing file keeps its name and content; with replace it is replaced.
TEST_F(FilePublish, ExistingFilesFollowThePolicy) {
    const std::string finalPath = m_folder + "/a.dng";
    const std::string temporary = platform::temporaryPathFor(finalPath);
    writeText(temporary, "new");
    EXPECT_EQ(platform::publishFileAt(AT_FDCWD, temporary, AT_FDCWD, finalPath, false),
              platform::PublishResult::Published);
    EXPECT_EQ(readAll(finalPath), "new");
    EXPECT_NE(access(temporary.c_str(), F_OK), 0);

    writeText(temporary, "newer");
    EXPECT_EQ(platform::publishFileAt(AT_FDCWD, temporary, AT_FDCWD, finalPath, false),
              platform::PublishResult::NameTaken);
    EXPECT_EQ(readAll(finalPath), "new");
    EXPECT_EQ(readAll(temporary), "newer");

    EXPECT_EQ(platform::publishFileAt(AT_FDCWD, temporary, AT_FDCWD, finalPath, true),
              platform::PublishResult::Published);
    EXPECT_EQ(readAll(finalPath), "newer");
    EXPECT_NE(unlink(temporary.c_str()), 0);
}

// A symbolic link at the final name is itself replaced; its target, outside the folder, keeps
// its content and mode. Without replace the link stays as it was.
TEST_F(FilePublish, LinkAtTheFinalNameIsReplacedNeverFollowed) {
    const std::string target = m_folder + "/elsewhere.dng";
    writeText(target, "target");
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    ASSERT_EQ(mkdir((m_folder + "/out").c_str(), 0755), 0);
    const std::string finalPath = m_folder + "/out/a.dng";
    ASSERT_EQ(symlink(target.c_str(), finalPath.c_str()), 0);

    const std::string temporary = platform::temporaryPathFor(finalPath);
    writeText(temporary, "new");
    EXPECT_EQ(platform::publishFileAt(AT_FDCWD, temporary, AT_FDCWD, finalPath, false),
              platform::PublishResult::NameTaken);
    struct stat info {};
    ASSERT_EQ(lstat(finalPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    EXPECT_EQ(platform::publishFileAt(AT_FDCWD, temporary, AT_FDCWD, finalPath, true),
              platform::PublishResult::Published);
    ASSERT_EQ(lstat(finalPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(readAll(finalPath), "new");
    EXPECT_EQ(modeAndText(target), std::to_string(0444) + ":target");
}

// Leftover temporaries: only old, unlocked regular files of the writer's own name pattern written
// on this computer are removed, whatever process id the name holds (an ended process, a running
// one, this one); a temporary this process holds locked, another computer's files, names
// without a host, links, folders and every look-alike name stay.
TEST_F(FilePublish, StaleTemporariesOfThisHostAreRemoved) {
    const std::string host = platform::hostTag();
    const std::string ended = std::to_string(endedProcessId());
    SleepingChild sleeper;
    ASSERT_GT(sleeper.pid, 0);
    const std::string running = std::to_string(sleeper.pid);
    const std::string own = std::to_string(getpid());
    const std::string tmp = ".tmp-" + host + "-";
    const std::string otherHost = host == "photo-server" ? "studio-pc" : "photo-server";

    const std::vector<std::string> removed = {
        "IMG_0001.dng" + tmp + ended + "-1",
        "IMG_0002.DNG" + tmp + ended + "-12",
        "a.b.Dng" + tmp + ended + "-3",
        "IMG_0003.dng" + tmp + running + "-1", // a running process that holds no lock on it
        "IMG_0004.dng" + tmp + own + "-1",     // this process, which holds no lock on it
        "IMG_0040.dng" + tmp + "1-1",          // process 1 (of a container)
    };
    const std::vector<std::string> kept = {
        "IMG_0005.dng",                        // outputs
        "IMG_0005-(1).dng",
        "IMG_0030.dng.tmp-" + otherHost + "-" + ended + "-1", // another computer
        "IMG_0031.dng.tmp-" + host + "x-" + ended + "-1",     // a host whose name starts alike
        "IMG_0032.dng.tmp-x" + host + "-" + ended + "-1",
        "IMG_0033.dng.tmp-" + ended + "-1",                   // no host: writer unknown
        "IMG_0034.dng.tmp--" + ended + "-1",                  // empty host
        "notes.txt" + tmp + ended + "-1",      // another extension
        "IMG_0006.tif" + tmp + ended + "-1",
        ".dng" + tmp + ended + "-1",           // no name before the extension
        "IMG_0007.dng" + tmp + ended,          // no counter
        "IMG_0008.dng" + tmp + ended + "-",
        "IMG_0009.dng" + tmp + "-1",           // no process id
        "IMG_0010.dng" + tmp + "0-1",          // process 0 is not a process
        "IMG_0011.dng" + tmp + "0" + ended + "-1", // leading zero
        "IMG_0012.dng" + tmp + ended + "-01",
        "IMG_0013.dng" + tmp + ended + "-1x",  // something after the counter
        "IMG_0014.dng" + tmp + ended + "-1-2",
        "IMG_0015.dng" + tmp + ended + "-1.dng",
        "IMG_0016.dng.TMP-" + host + "-" + ended + "-1", // another letter case of the mark
        "IMG_0017.dng" + tmp + "+" + ended + "-1",
        "IMG_0018.dng" + tmp + "99999999999999999999-1", // beyond any process id
        "IMG_0019.dng.tmp" + host + "-" + ended + "-1",
        "IMG_0020.dng~tmp-" + host + "-" + ended + "-1",
    };
    for (const std::string& name : removed)
        writeText(m_folder + "/" + name, "x");
    for (const std::string& name : kept)
        writeText(m_folder + "/" + name, "x");
    // A folder and a link of the pattern stay too, and so does the link's target.
    const std::string folder = m_folder + "/IMG_0021.dng" + tmp + ended + "-1";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string target = m_folder + "/target.bin";
    writeText(target, "target");
    const std::string link = m_folder + "/IMG_0022.dng" + tmp + ended + "-1";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // A temporary this process writes, locked, stays however old it looks.
    const std::string written = m_folder + "/IMG_0023.dng" + tmp + own + "-2";
    const int writer = open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(platform::takeWriterLock(writer));
    ClockAhead hourLater(3600);

    EXPECT_EQ(platform::removeStaleTemporaries(m_folder), int(removed.size()));
    for (const std::string& name : removed)
        EXPECT_NE(access((m_folder + "/" + name).c_str(), F_OK), 0) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(readAll(m_folder + "/" + name), "x") << name;
    struct stat info {};
    EXPECT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_EQ(readAll(target), "target");
    EXPECT_EQ(lstat(written.c_str(), &info), 0);

    EXPECT_EQ(platform::removeStaleTemporaries(m_folder), 0);
    // Once its writer has closed it, it is a leftover like the others.
    close(writer);
    EXPECT_EQ(platform::removeStaleTemporaries(m_folder), 1);
    EXPECT_EQ(platform::removeStaleTemporaries(m_folder + "/missing"), 0);
}

// The file systems a no-replace publish meets, through the file-call table, with another
// program creating a file at the final name at the worst moment for each: just before the one
// step that publishes (a rename that never replaces, or a hard link), or, where the file system
// offers neither, between the check of the name and the rename. The one-step publishes keep that
// file; the check-then-rename fallback replaces it, as its header says, and never leaves an
// empty or partial file under the name.
enum class Offers { NoReplaceRename, HardLinksOnly, Neither };
enum class Race { BeforeTheCheck, BeforeThePublishingCall };

struct NoReplaceCase {
    const char* label;
    Offers offers;
    Race race;
    platform::PublishResult result;
    const char* finalText; // what the final name holds afterwards
    std::vector<std::string> calls;
};

void PrintTo(const NoReplaceCase& c, std::ostream* out) { *out << c.label; }

// The state the replaced calls work on; set by each case.
struct RaceState {
    std::string finalPath;
    Race race = Race::BeforeThePublishingCall;
    bool created = false;
    std::vector<std::string> calls;
    void createOnce() {
        if (!created)
            writeText(finalPath, "another program's");
        created = true;
    }
} gRace;

int raceRename(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    if (flags != 0) {
        gRace.calls.push_back("rename without replacing");
        if (gRace.race == Race::BeforeThePublishingCall)
            gRace.createOnce();
    } else {
        gRace.calls.push_back("rename");
    }
    return platform::systemFileCalls().renameAt(fromFolder, from, toFolder, to, flags);
}
int renameWithoutFlags(int fromFolder, const char* from, int toFolder, const char* to,
                       unsigned flags) {
    if (flags != 0) {
        gRace.calls.push_back("rename without replacing: not supported");
        errno = EINVAL;
        return -1;
    }
    return raceRename(fromFolder, from, toFolder, to, flags);
}
int raceLink(int fromFolder, const char* from, int toFolder, const char* to) {
    gRace.calls.push_back("link");
    if (gRace.race == Race::BeforeThePublishingCall)
        gRace.createOnce();
    return platform::systemFileCalls().linkAt(fromFolder, from, toFolder, to);
}
int noLinks(int, const char*, int, const char*) {
    gRace.calls.push_back("link: not supported");
    errno = EPERM;
    return -1;
}
int raceStat(int folder, const char* name, struct stat* info) {
    gRace.calls.push_back("check");
    const int result = platform::systemFileCalls().statAt(folder, name, info);
    if (gRace.race == Race::BeforeThePublishingCall)
        gRace.createOnce();
    return result;
}

class NoReplacePublish : public FilePublish, public ::testing::WithParamInterface<NoReplaceCase> {
};

TEST_P(NoReplacePublish, KeepsAFileThatAppearsUnlessTheFileSystemHasNoOneStepMove) {
    const NoReplaceCase& c = GetParam();
    const std::string finalPath = m_folder + "/IMG_0001.dng";
    const std::string temporary = platform::temporaryPathFor(finalPath);
    writeText(temporary, "new DNG");
    gRace = RaceState();
    gRace.finalPath = finalPath;
    gRace.race = c.race;
    if (c.race == Race::BeforeTheCheck)
        gRace.createOnce();
    platform::FileCalls& calls = platform::fileCalls();
    calls.renameAt = c.offers == Offers::NoReplaceRename ? raceRename : renameWithoutFlags;
    calls.linkAt = c.offers == Offers::Neither ? noLinks : raceLink;
    calls.statAt = raceStat;

    EXPECT_EQ(platform::publishFileAt(AT_FDCWD, temporary, AT_FDCWD, finalPath, false), c.result);
    EXPECT_EQ(gRace.calls, c.calls);
    EXPECT_EQ(readAll(finalPath), c.finalText);
    // Published: the temporary name is gone; kept: the finished file waits under it, whole.
    EXPECT_EQ(access(temporary.c_str(), F_OK) == 0,
              c.result == platform::PublishResult::NameTaken);
    if (c.result == platform::PublishResult::NameTaken) {
        EXPECT_EQ(readAll(temporary), "new DNG");
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, NoReplacePublish,
    ::testing::Values(
        NoReplaceCase{"no_replace_rename", Offers::NoReplaceRename,
                      Race::BeforeThePublishingCall, platform::PublishResult::NameTaken,
                      "another program's", {"rename without replacing"}},
        NoReplaceCase{"hard_links_only", Offers::HardLinksOnly, Race::BeforeThePublishingCall,
                      platform::PublishResult::NameTaken, "another program's",
                      {"rename without replacing: not supported", "link"}},
        NoReplaceCase{"neither_name_taken_before_the_check", Offers::Neither, Race::BeforeTheCheck,
                      platform::PublishResult::NameTaken, "another program's",
                      {"rename without replacing: not supported", "link: not supported",
                       "check"}},
        NoReplaceCase{"neither_created_between_check_and_rename", Offers::Neither,
                      Race::BeforeThePublishingCall, platform::PublishResult::Published,
                      "new DNG",
                      {"rename without replacing: not supported", "link: not supported",
                       "check", "rename"}}),
    [](const ::testing::TestParamInfo<NoReplaceCase>& row) {
        return std::string(row.param.label);
    });

// The name of an errno, for the call records below.
std::string errnoName(int error) {
    switch (error) {
    case EINVAL: return "EINVAL";
    case ENOSYS: return "ENOSYS";
    case EOPNOTSUPP: return "EOPNOTSUPP";
    case EPERM: return "EPERM";
    case EIO: return "EIO";
    case EACCES: return "EACCES";
    case EINTR: return "EINTR";
    case ENOSPC: return "ENOSPC";
    case EDQUOT: return "EDQUOT";
    case EMLINK: return "EMLINK";
    default: return std::to_string(error);
    }
}

// Each branch of a no-replace publish, through the file-call table: what the no-replace rename,
// the link and the look at the final name answer, and whether another program's file has the
// name. Only the answers by which a file system says it has neither one-step move lead to the
// check (under the folder lock), and only "no such file" from the check to the rename; any
// other failure moves nothing, keeps that file and the finished temporary, and says why.
struct FallbackCase {
    const char* label;
    int renameError; // the errno of the no-replace rename
    int linkError;   // the errno of the link
    int lookError;   // the errno of the check of the final name; 0: the system's answer
    bool filePresent;
    platform::PublishResult result;
    int error; // errno after Failed
    std::vector<std::string> calls;
};

void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.label; }

struct FallbackState {
    int renameError = 0;
    int linkError = 0;
    int lookError = 0;
    std::vector<std::string> calls;
} gFallback;

int fallbackRename(int fromFolder, const char* from, int toFolder, const char* to,
                   unsigned flags) {
    if (flags != 0) {
        gFallback.calls.push_back("rename without replacing: " +
                                  errnoName(gFallback.renameError));
        errno = gFallback.renameError;
        return -1;
    }
    gFallback.calls.push_back("rename");
    return platform::systemFileCalls().renameAt(fromFolder, from, toFolder, to, flags);
}
int fallbackLink(int, const char*, int, const char*) {
    gFallback.calls.push_back("link: " + errnoName(gFallback.linkError));
    errno = gFallback.linkError;
    return -1;
}
int fallbackStat(int folder, const char* name, struct stat* info) {
    if (gFallback.lookError == 0) {
        gFallback.calls.push_back("check");
        return platform::systemFileCalls().statAt(folder, name, info);
    }
    gFallback.calls.push_back("check: " + errnoName(gFallback.lookError));
    errno = gFallback.lookError;
    return -1;
}
int fallbackLock(int fd, int operation) {
    gFallback.calls.push_back(operation == LOCK_UN ? "unlock" : "lock");
    return platform::systemFileCalls().lockFolder(fd, operation);
}

class PublishFallback : public FilePublish, public ::testing::WithParamInterface<FallbackCase> {
};

TEST_P(PublishFallback, ChecksOnlyWhereNeitherMoveIsOfferedAndTrustsOnlyNoSuchFile) {
    const FallbackCase& c = GetParam();
    const std::string finalPath = m_folder + "/IMG_0001.dng";
    const std::string temporary = platform::temporaryPathFor(finalPath);
    writeText(temporary, "new DNG");
    if (c.filePresent)
        writeText(finalPath, "another program's");
    gFallback = FallbackState();
    gFallback.renameError = c.renameError;
    gFallback.linkError = c.linkError;
    gFallback.lookError = c.lookError;
    platform::FileCalls& calls = platform::fileCalls();
    calls.renameAt = fallbackRename;
    calls.linkAt = fallbackLink;
    calls.statAt = fallbackStat;
    calls.lockFolder = fallbackLock;

    const platform::PublishResult result =
        platform::publishFileAt(AT_FDCWD, temporary, AT_FDCWD, finalPath, false);
    const int error = errno;
    EXPECT_EQ(result, c.result);
    if (c.result == platform::PublishResult::Failed) {
        EXPECT_EQ(errnoName(error), errnoName(c.error));
    }
    EXPECT_EQ(gFallback.calls, c.calls);
    EXPECT_EQ(readAll(finalPath), c.filePresent ? "another program's"
                                  : result == platform::PublishResult::Published ? "new DNG"
                                                                                : "");
    // Anything but Published leaves the finished file whole under its temporary name.
    EXPECT_EQ(readAll(temporary),
              c.result == platform::PublishResult::Published ? "" : "new DNG");
}

const std::vector<std::string> kNeitherOffered = {"rename without replacing: EINVAL",
                                                  "link: EPERM"};

std::vector<std::string> plus(std::vector<std::string> calls,
                              const std::vector<std::string>& more) {
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PublishFallback,
    ::testing::Values(
        // FAT and exFAT through FUSE: the name is checked and renamed under the folder lock.
        FallbackCase{"fat_through_fuse_name_free", EINVAL, EPERM, 0, false,
                     platform::PublishResult::Published, 0,
                     plus(kNeitherOffered, {"lock", "check", "rename", "unlock"})},
        FallbackCase{"fat_through_fuse_name_taken", EINVAL, EPERM, 0, true,
                     platform::PublishResult::NameTaken, 0,
                     plus(kNeitherOffered, {"lock", "check", "unlock"})},
        FallbackCase{"kernel_without_either_call", ENOSYS, ENOSYS, 0, false,
                     platform::PublishResult::Published, 0,
                     {"rename without replacing: ENOSYS", "link: ENOSYS", "lock", "check",
                      "rename", "unlock"}},
        FallbackCase{"share_refusing_both", EOPNOTSUPP, EOPNOTSUPP, 0, false,
                     platform::PublishResult::Published, 0,
                     {"rename without replacing: EOPNOTSUPP", "link: EOPNOTSUPP", "lock",
                      "check", "rename", "unlock"}},
        // A look that fails says nothing about the name: another program's file stays.
        FallbackCase{"look_fails_on_the_disk", EINVAL, EPERM, EIO, true,
                     platform::PublishResult::Failed, EIO,
                     plus(kNeitherOffered, {"lock", "check: EIO", "unlock"})},
        FallbackCase{"look_refused", EINVAL, EPERM, EACCES, true,
                     platform::PublishResult::Failed, EACCES,
                     plus(kNeitherOffered, {"lock", "check: EACCES", "unlock"})},
        FallbackCase{"look_interrupted", EINVAL, EPERM, EINTR, true,
                     platform::PublishResult::Failed, EINTR,
                     plus(kNeitherOffered, {"lock", "check: EINTR", "unlock"})},
        // A link that fails on a disk that has links is a failed move, never a reason to
        // check and rename.
        FallbackCase{"link_no_room", EINVAL, ENOSPC, 0, true, platform::PublishResult::Failed,
                     ENOSPC, {"rename without replacing: EINVAL", "link: ENOSPC"}},
        FallbackCase{"link_fails_on_the_disk", EINVAL, EIO, 0, false,
                     platform::PublishResult::Failed, EIO,
                     {"rename without replacing: EINVAL", "link: EIO"}},
        FallbackCase{"link_over_quota", EINVAL, EDQUOT, 0, true, platform::PublishResult::Failed,
                     EDQUOT, {"rename without replacing: EINVAL", "link: EDQUOT"}},
        FallbackCase{"link_too_many_links", EINVAL, EMLINK, 0, true,
                     platform::PublishResult::Failed, EMLINK,
                     {"rename without replacing: EINVAL", "link: EMLINK"}},
        // A no-replace rename that fails for another reason tries nothing else.
        FallbackCase{"rename_fails_on_the_disk", EIO, EPERM, 0, true,
                     platform::PublishResult::Failed, EIO, {"rename without replacing: EIO"}}),
    [](const ::testing::TestParamInfo<FallbackCase>& row) { return std::string(row.param.label); });

// Two publishers of this program, this process and a child process, on a file system with
// neither one-step move (FAT and exFAT through FUSE answer so): the first holds the folder lock
// from its check of the name through its rename, so the second, which comes to publish the same
// name once the first has checked it, waits at the lock and then finds the name taken, and the
// first's file stays. The first, stopped right after its check, goes on once the child is seen
// waiting at the lock (or, were there no lock, once the child has checked the name itself).
struct TwoPublishers {
    pid_t parent = 0;
    int go[2] = {-1, -1};   // parent to child: the first check is done
    int seen[2] = {-1, -1}; // child to parent: 'W' waiting at the lock, 'C' checked the name
    bool firstChecked = false;
    char childState = 0;
} gTwo;

int twoNoReplace(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return platform::systemFileCalls().renameAt(fromFolder, from, toFolder, to, flags);
}
int twoNoLinks(int, const char*, int, const char*) {
    errno = EPERM;
    return -1;
}
int twoStat(int folder, const char* name, struct stat* info) {
    const int result = platform::systemFileCalls().statAt(folder, name, info);
    const int error = errno;
    if (getpid() != gTwo.parent) {
        (void)!write(gTwo.seen[1], "C", 1);
    } else if (!gTwo.firstChecked) {
        gTwo.firstChecked = true;
        (void)!write(gTwo.go[1], "G", 1);
        if (read(gTwo.seen[0], &gTwo.childState, 1) != 1)
            gTwo.childState = 'E';
    }
    errno = error;
    return result;
}
int twoLock(int fd, int operation) {
    if (getpid() == gTwo.parent || operation != LOCK_EX)
        return platform::systemFileCalls().lockFolder(fd, operation);
    if (platform::systemFileCalls().lockFolder(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    if (errno == EWOULDBLOCK)
        (void)!write(gTwo.seen[1], "W", 1);
    return platform::systemFileCalls().lockFolder(fd, LOCK_EX);
}

TEST_F(FilePublish, SecondPublisherWaitsAtTheFolderLockAndKeepsTheFirstFile) {
    const std::string finalPath = m_folder + "/c06-(1).dng";
    gTwo = TwoPublishers();
    gTwo.parent = getpid();
    ASSERT_EQ(pipe(gTwo.go), 0);
    ASSERT_EQ(pipe(gTwo.seen), 0);
    int outcome[2];
    ASSERT_EQ(pipe(outcome), 0);
    platform::FileCalls& calls = platform::fileCalls();
    calls.renameAt = twoNoReplace;
    calls.linkAt = twoNoLinks;
    calls.statAt = twoStat;
    calls.lockFolder = twoLock;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::TemporaryFile second;
        char go = 0;
        char result = 'F';
        if (second.create(finalPath) && write(second.descriptor(), "second", 6) == 6 &&
            read(gTwo.go[0], &go, 1) == 1) {
            switch (second.publish(finalPath, false)) {
            case platform::PublishResult::Published: result = 'P'; break;
            case platform::PublishResult::NameTaken: result = 'T'; break;
            default: break;
            }
        }
        second.remove();
        (void)!write(outcome[1], &result, 1);
        _exit(0);
    }
    // The child's ends: a child that ends early ends the parent's reads.
    close(gTwo.go[0]);
    close(gTwo.seen[1]);
    close(outcome[1]);
    platform::TemporaryFile first;
    ASSERT_TRUE(first.create(finalPath));
    ASSERT_EQ(write(first.descriptor(), "first", 5), 5);
    EXPECT_EQ(first.publish(finalPath, false), platform::PublishResult::Published);
    char result = 0;
    EXPECT_EQ(read(outcome[0], &result, 1), 1);
    waitpid(child, nullptr, 0);
    close(gTwo.go[1]);
    close(gTwo.seen[0]);
    close(outcome[0]);

    EXPECT_EQ(gTwo.childState, 'W') << "the second publisher did not wait at the lock";
    EXPECT_EQ(result, 'T') << "the second publisher did not find the name taken";
    EXPECT_EQ(readAll(finalPath), "first");
    EXPECT_EQ(platform::folderEntryNames(m_folder), std::vector<std::string>{"c06-(1).dng"});
}

TEST_F(FilePublish, MissingTemporaryFails) {
    EXPECT_EQ(platform::publishFileAt(AT_FDCWD, m_folder + "/none", AT_FDCWD, m_folder + "/a.dng",
                                      false),
              platform::PublishResult::Failed);
    EXPECT_EQ(platform::publishFileAt(AT_FDCWD, m_folder + "/none", AT_FDCWD, m_folder + "/a.dng",
                                      true),
              platform::PublishResult::Failed);
}

// Host names that read alike once lowered and stripped of punctuation get different tags, each
// short and safe in a file name; the same name always gets the same tag.
TEST(HostTag, NamesDifferingInCaseOrPunctuationStayApart) {
    const std::vector<std::vector<std::string>> alike = {
        {"studio-pc", "Studio-PC", "studio.pc", "studio_pc", "studio pc", "STUDIO-PC"},
        {"photo-server-of-the-department-a", "photo-server-of-the-department-b"},
        {"", "?"},
    };
    for (const std::vector<std::string>& group : alike) {
        std::set<std::string> tags;
        for (const std::string& host : group) {
            const std::string tag = platform::hostTagFor(host);
            EXPECT_EQ(tag, platform::hostTagFor(host));
            EXPECT_LE(tag.size(), 24u) << host;
            EXPECT_EQ(tag.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_"),
                      std::string::npos)
                << tag;
            tags.insert(tag);
        }
        EXPECT_EQ(tags.size(), group.size()) << group.front();
    }
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(platform::hostTag(), platform::hostTagFor(name));
}

// Who holds the writer's lock on a temporary during the sweep.
enum class Holder { Nobody, ChildProcess, OtherPidNamespace };

// Whose process id the temporary's name holds.
enum class Named { EndedProcess, ProcessOne, ThisProcess };

struct SweepCase {
    const char* label;
    long ageSeconds; // how long ago the temporary last changed, by the sweep's clock
    Holder holder;
    bool removed;
    Named named = Named::EndedProcess;
    bool locksKept = true; // false: the file system refuses every lock (ENOLCK), as some shares
};

// Makes every lock request fail with ENOLCK, as on a share without a lock service, for the life
// of the object.
class NoLocksKept {
public:
    NoLocksKept() {
        platform::fileCalls().setLock = [](int, struct flock*) {
            errno = ENOLCK;
            return -1;
        };
    }
    ~NoLocksKept() { platform::fileCalls().setLock = platform::systemFileCalls().setLock; }
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.label; }

// A process that creates path as a writer does, holding the lock, and sleeps until it is
// killed; in another PID namespace when asked (the temporary's process id, taken from the
// outer namespace, then says nothing about its writer).
class LockingWriter {
public:
    LockingWriter(const std::string& path, bool ownNamespace) {
        // The writer says 'R' (holding) or 'F' on ready; 'S' there means no namespace could be
        // made. The writer's id as seen here comes apart on ids.
        int ready[2];
        int ids[2];
        if (pipe(ready) != 0 || pipe(ids) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            close(ready[0]);
            close(ids[0]);
            if (ownNamespace && unshare(CLONE_NEWPID) != 0) {
                (void)!write(ready[1], "S", 1);
                _exit(0);
            }
            const pid_t writer = ownNamespace ? fork() : 0;
            if (writer == 0) {
                const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                const bool held = fd >= 0 && platform::takeWriterLock(fd);
                (void)!write(ready[1], held ? "R" : "F", 1);
                for (;;)
                    pause();
            }
            // The namespace's first process is killed by the test; this one waits for it.
            (void)!write(ids[1], &writer, sizeof writer);
            waitpid(writer, nullptr, 0);
            _exit(0);
        }
        close(ready[1]);
        close(ids[1]);
        char state = 0;
        if (m_child > 0 && read(ready[0], &state, 1) == 1)
            m_state = state;
        if (!ownNamespace)
            m_writer = m_child;
        else if (m_state == 'R' && read(ids[0], &m_writer, sizeof m_writer) != sizeof m_writer)
            m_state = 'F';
        close(ready[0]);
        close(ids[0]);
    }
    ~LockingWriter() { stop(); }

    bool holding() const { return m_state == 'R'; }
    bool namespaceRefused() const { return m_state == 'S'; }

    // Ends the writer as a crash would: its lock goes with it.
    void stop() {
        if (m_writer > 0)
            kill(m_writer, SIGKILL);
        if (m_child > 0)
            waitpid(m_child, nullptr, 0);
        m_writer = m_child = 0;
    }

private:
    pid_t m_child = 0;
    pid_t m_writer = 0;
    char m_state = 0;
};

class StaleTemporarySweep : public FilePublish, public ::testing::WithParamInterface<SweepCase> {};

// A temporary of this computer: where locks are kept, the sweep removes it when it is old and no
// writer holds its lock, whatever process id its name holds (process 1 runs in every PID
// namespace, and this process's id may be a killed writer's again). A live writer, also one in
// another PID namespace (as in a sandbox sharing the host name), keeps its temporary however old
// it looks; once that writer has ended, the same file goes. Where no locks are kept, a file
// named for a process that runs here stays.
TEST_P(StaleTemporarySweep, RemovesOnlyOldUnlockedTemporaries) {
    const SweepCase& c = GetParam();
    const pid_t named = c.named == Named::ProcessOne    ? 1
                        : c.named == Named::ThisProcess ? getpid()
                                                        : endedProcessId();
    const std::string path = m_folder + "/IMG_0001.dng.tmp-" + platform::hostTag() + "-" +
                             std::to_string(named) + "-1";
    std::unique_ptr<NoLocksKept> noLocks;
    if (!c.locksKept)
        noLocks = std::make_unique<NoLocksKept>();
    std::unique_ptr<LockingWriter> writer;
    if (c.holder == Holder::Nobody) {
        writeText(path, "x");
    } else {
        writer = std::make_unique<LockingWriter>(path, c.holder == Holder::OtherPidNamespace);
        if (writer->namespaceRefused())
            GTEST_SKIP() << "no new PID namespace here (needs root)";
        ASSERT_TRUE(writer->holding());
    }
    ClockAhead aged(c.ageSeconds);

    EXPECT_EQ(platform::removeStaleTemporaries(m_folder), c.removed ? 1 : 0);
    EXPECT_EQ(access(path.c_str(), F_OK) != 0, c.removed);

    if (writer) {
        writer->stop();
        EXPECT_EQ(platform::removeStaleTemporaries(m_folder), 1);
        EXPECT_NE(access(path.c_str(), F_OK), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleTemporarySweep,
    ::testing::Values(SweepCase{"hour_old_unlocked", 3600, Holder::Nobody, true},
                      SweepCase{"eleven_minutes_unlocked", 660, Holder::Nobody, true},
                      SweepCase{"nine_minutes_unlocked", 540, Holder::Nobody, false},
                      SweepCase{"just_written_unlocked", 0, Holder::Nobody, false},
                      SweepCase{"changed_in_the_future", -3600, Holder::Nobody, false},
                      SweepCase{"hour_old_locked_by_child", 3600, Holder::ChildProcess, false},
                      SweepCase{"hour_old_locked_in_other_pid_namespace", 3600,
                                Holder::OtherPidNamespace, false},
                      SweepCase{"process_1_hour_old_unlocked", 3600, Holder::Nobody, true,
                                Named::ProcessOne},
                      SweepCase{"this_process_hour_old_unlocked", 3600, Holder::Nobody, true,
                                Named::ThisProcess},
                      SweepCase{"process_1_hour_old_locked_by_child", 3600, Holder::ChildProcess,
                                false, Named::ProcessOne},
                      SweepCase{"no_locks_ended_process_hour_old", 3600, Holder::Nobody, true,
                                Named::EndedProcess, false},
                      SweepCase{"no_locks_ended_process_nine_minutes", 540, Holder::Nobody, false,
                                Named::EndedProcess, false},
                      SweepCase{"no_locks_process_1_hour_old", 3600, Holder::Nobody, false,
                                Named::ProcessOne, false},
                      SweepCase{"no_locks_this_process_hour_old", 3600, Holder::Nobody, false,
                                Named::ThisProcess, false}),
    [](const ::testing::TestParamInfo<SweepCase>& row) { return std::string(row.param.label); });

// A live temporary that its writer gave an old modification time (the source's, as a conversion
// does before publishing) still has a fresh change time, so its age keeps it even where no lock
// is kept and its process id tells nothing; ten minutes after its last change it is a leftover.
TEST_F(FilePublish, AgeComesFromTheChangeTimeNotTheModificationTime) {
    const std::string path = m_folder + "/IMG_0001.dng.tmp-" + platform::hostTag() + "-" +
                             std::to_string(endedProcessId()) + "-1";
    writeText(path, "x");
    setOldModificationTime(path, 24 * 3600);
    NoLocksKept noLocks;
    EXPECT_EQ(platform::removeStaleTemporaries(m_folder), 0);
    EXPECT_EQ(readAll(path), "x");
    {
        ClockAhead nineMinutesLater(540);
        EXPECT_EQ(platform::removeStaleTemporaries(m_folder), 0);
    }
    ClockAhead elevenMinutesLater(660);
    EXPECT_EQ(platform::removeStaleTemporaries(m_folder), 1);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// The sweep of a folder whose names were read already works from those names, takes the
// removed ones out of them and reads the folder no further.
TEST_F(FilePublish, SweepOfAListedFolderKeepsTheListingCurrent) {
    const std::string stale =
        "a.dng.tmp-" + platform::hostTag() + "-" + std::to_string(endedProcessId()) + "-1";
    writeText(m_folder + "/" + stale, "x");
    writeText(m_folder + "/b.dng", "x");
    ClockAhead hourLater(3600);
    std::vector<std::string> names = platform::folderEntryNames(m_folder);
    const std::size_t listings = platform::folderListingsRead();
    EXPECT_EQ(platform::removeStaleTemporaries(m_folder, names), 1);
    EXPECT_EQ(platform::folderListingsRead(), listings);
    EXPECT_EQ(names, std::vector<std::string>{"b.dng"});
}

// A second writer's lock on the same file is refused while the first holds it, in this process
// too, and so is a shared lock; once the writer's file is closed, the shared lock is taken.
TEST_F(FilePublish, WriterLockIsExclusiveUntilReleased) {
    const std::string path = m_folder + "/a.dng.tmp";
    const int writer = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(platform::takeWriterLock(writer));
    const int second = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(second, 0);
    EXPECT_FALSE(platform::takeWriterLock(second));
    close(second);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::takeSharedLock(fd), platform::SharedLock::WriterHolds);
    close(writer);
    EXPECT_EQ(platform::takeSharedLock(fd), platform::SharedLock::Taken);
    close(fd);
}

} // namespace
