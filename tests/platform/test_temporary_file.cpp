// The owner of an output's temporary file: it never opens, truncates or removes a name it did
// not create (links and files planted at the predictable names, a file another process holds),
// removes only its own file, and publishes only data that reached the disk, flushing the
// folder after the rename.

#include "platform/file_calls.h"
#include "platform/file_publish.h"
#include "platform/temporary_file.h"
#include "platform/temporary_lock.h"
#include "tests/platform/file_call_fakes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool writeAll(int fd, const std::string& text) {
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

struct stat lstatOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        info.st_ino = 0;
    return info;
}

// The counter part of a temporary name ("...-<pid>-<n>").
unsigned long counterOf(const std::string& temporary) {
    return std::stoul(temporary.substr(temporary.rfind('-') + 1));
}

// The temporary name of finalPath (a short name) with counter n, as this process makes them.
std::string temporaryNamed(const std::string& finalPath, unsigned long n) {
    return finalPath + ".tmp-" + platform::hostTag() + "-" + std::to_string(getpid()) + "-" +
           std::to_string(n);
}

class TemporaryFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvane-temporary-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_final = m_folder + "/IMG_0001.dng";
    }
    void TearDown() override {
        platform::fileCalls() = platform::systemFileCalls();
        std::system(("rm -rf '" + m_folder + "'").c_str());
    }
    // The counter the next temporary name of this process will carry.
    unsigned long nextCounter() { return counterOf(platform::temporaryPathFor(m_final)) + 1; }

    std::string m_folder;
    std::string m_final;
};

// Whatever sits at the next temporary names (a symbolic link to a victim file, one to a missing
// file, a hard link to the victim, a regular file, a folder) is skipped, never opened: the
// victim keeps its content, every planted entry stays as it was, and the temporary is a new
// regular file at the first free name that publishes as a regular file.
TEST_F(TemporaryFileTest, PlantedNamesAreSkippedNeverOpened) {
    const std::string victim = m_folder + "/victim.txt";
    writeText(victim, "victim");
    const unsigned long first = nextCounter();
    std::vector<std::string> planted;
    for (unsigned long n = first; n < first + 6; ++n)
        planted.push_back(temporaryNamed(m_final, n));
    ASSERT_EQ(symlink(victim.c_str(), planted[0].c_str()), 0);
    ASSERT_EQ(symlink((m_folder + "/missing").c_str(), planted[1].c_str()), 0);
    ASSERT_EQ(link(victim.c_str(), planted[2].c_str()), 0);
    writeText(planted[3], "planted");
    ASSERT_EQ(mkdir(planted[4].c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(planted[5].c_str(), 0644), 0);

    platform::TemporaryFile temporary;
    ASSERT_TRUE(temporary.create(m_final));
    EXPECT_EQ(counterOf(temporary.path()), first + 6);
    // The writer's lock is held: a sweep's shared lock is refused.
    const int sweep = open(temporary.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(sweep, 0);
    EXPECT_EQ(platform::takeSharedLock(sweep), platform::SharedLock::WriterHolds);
    close(sweep);
    ASSERT_TRUE(writeAll(temporary.descriptor(), "dng"));
    EXPECT_EQ(temporary.publish(m_final, false), platform::PublishResult::Published);

    EXPECT_TRUE(S_ISREG(lstatOf(m_final).st_mode));
    EXPECT_EQ(readAll(m_final), "dng");
    EXPECT_EQ(readAll(victim), "victim");
    EXPECT_EQ(lstatOf(victim).st_nlink, 2u);
    EXPECT_TRUE(S_ISLNK(lstatOf(planted[0]).st_mode));
    EXPECT_TRUE(S_ISLNK(lstatOf(planted[1]).st_mode));
    EXPECT_NE(access((m_folder + "/missing").c_str(), F_OK), 0);
    EXPECT_EQ(readAll(planted[3]), "planted");
    EXPECT_TRUE(S_ISDIR(lstatOf(planted[4]).st_mode));
    EXPECT_TRUE(S_ISFIFO(lstatOf(planted[5]).st_mode));
}

// Every name tried is taken: no file is created, nothing planted is touched, and the failure
// says so (EEXIST).
TEST_F(TemporaryFileTest, AllNamesTakenFails) {
    const unsigned long first = nextCounter();
    for (unsigned long n = first; n < first + platform::TemporaryFile::kNameTries; ++n)
        writeText(temporaryNamed(m_final, n), "planted");
    platform::TemporaryFile temporary;
    EXPECT_FALSE(temporary.create(m_final));
    EXPECT_EQ(temporary.error(), EEXIST);
    EXPECT_EQ(temporary.descriptor(), -1);
    for (unsigned long n = first; n < first + platform::TemporaryFile::kNameTries; ++n)
        EXPECT_EQ(readAll(temporaryNamed(m_final, n)), "planted");
    // The next call goes on with fresh names.
    EXPECT_TRUE(temporary.create(m_final));
}

// A process that, like another writer of the same host name and process id (a second container,
// a leftover from before a reboot), holds a locked file at the next temporary name: it is
// skipped, and neither writing, a failure nor publishing touches it.
TEST_F(TemporaryFileTest, FileHeldByAnotherProcessIsNeverWrittenOrRemoved) {
    const std::string held = temporaryNamed(m_final, nextCounter());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(held.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && writeAll(fd, "held") && platform::takeWriterLock(fd);
        (void)!write(ready[1], ok ? "R" : "F", 1);
        for (;;)
            pause();
    }
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(state, 'R');
    const struct stat before = lstatOf(held);

    {
        platform::TemporaryFile failed;
        ASSERT_TRUE(failed.create(m_final));
        EXPECT_NE(failed.path(), held);
        ASSERT_TRUE(writeAll(failed.descriptor(), "failed"));
        EXPECT_TRUE(failed.remove());
    }
    platform::TemporaryFile temporary;
    ASSERT_TRUE(temporary.create(m_final));
    ASSERT_TRUE(writeAll(temporary.descriptor(), "dng"));
    EXPECT_EQ(temporary.publish(m_final, true), platform::PublishResult::Published);

    EXPECT_EQ(readAll(held), "held");
    EXPECT_EQ(lstatOf(held).st_ino, before.st_ino);
    EXPECT_EQ(readAll(m_final), "dng");
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

// Someone renamed the temporary away and put another file under its name: removing leaves that
// file, and publishing moves nothing and says why; the final name keeps what it had.
TEST_F(TemporaryFileTest, OnlyTheCreatedFileIsRemovedOrPublished) {
    writeText(m_final, "old");
    platform::TemporaryFile temporary;
    ASSERT_TRUE(temporary.create(m_final));
    ASSERT_TRUE(writeAll(temporary.descriptor(), "ours"));
    const std::string name = temporary.path();
    ASSERT_EQ(rename(name.c_str(), (m_folder + "/moved").c_str()), 0);
    writeText(name, "theirs");

    EXPECT_EQ(temporary.publish(m_final, true), platform::PublishResult::Failed);
    EXPECT_TRUE(temporary.nameReplaced());
    EXPECT_EQ(readAll(m_final), "old");
    EXPECT_FALSE(temporary.remove());
    EXPECT_EQ(readAll(name), "theirs");
    EXPECT_EQ(readAll(m_folder + "/moved"), "ours");
}

// The order of the calls that make a publication durable, as the file-call table sees them.
std::vector<std::string> gCalls;
std::string gTemporaryName;

int recordSyncFile(int fd) {
    struct stat info {};
    fstat(fd, &info);
    gCalls.push_back("sync file of " + std::to_string(info.st_size) + " bytes");
    return platform::systemFileCalls().syncFile(fd);
}
int recordSyncFolder(int fd) {
    struct stat info {};
    fstat(fd, &info);
    gCalls.push_back(S_ISDIR(info.st_mode) ? "sync folder" : "sync of no folder");
    return platform::systemFileCalls().syncFolder(fd);
}
int recordRename(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    gCalls.push_back(std::string("rename ") + (from == gTemporaryName ? "temporary" : from) +
                     " to " + to + (flags != 0 ? " without replacing" : ""));
    return platform::systemFileCalls().renameAt(fromFolder, from, toFolder, to, flags);
}
template <file_call_fakes::Flush kind>
using FailingSync = file_call_fakes::FailingSync<kind>;
using file_call_fakes::Flush;
constexpr int kEvery = FailingSync<Flush::File>::kEvery;

struct FlushCase {
    const char* label;
    bool replace;
    std::vector<std::string> calls;
    int fileError = 0;    // non-zero: the file's flush fails with this errno,
    int fileFailures = 0; // this many times (kEvery: every time)
    int folderError = 0;  // the same for the folder's flush
    int folderFailures = 0;
    platform::PublishResult result = platform::PublishResult::Published;
};

void PrintTo(const FlushCase& c, std::ostream* out) { *out << c.label; }

class FlushOrder : public TemporaryFileTest, public ::testing::WithParamInterface<FlushCase> {};

// The file's data reach the disk before it takes the final name, and the folder is flushed
// after; a failed flush publishes nothing, so an older file under the name stays whole. A folder
// flush that fails (other than "not offered") leaves the file under its final name, new or
// replacing, and says the name is unconfirmed, with the errno. A flush interrupted by a signal
// is tried again, five times at most.
TEST_P(FlushOrder, DataBeforeTheRenameAndTheFolderAfter) {
    const FlushCase& c = GetParam();
    writeText(m_final, "old");
    gCalls.clear();
    platform::FileCalls& calls = platform::fileCalls();
    calls.syncFile = recordSyncFile;
    calls.syncFolder = recordSyncFolder;
    calls.renameAt = recordRename;
    FailingSync<Flush::File> fileFails(c.fileError, c.fileFailures, &gCalls);
    FailingSync<Flush::Folder> folderFails(c.folderError, c.folderFailures, &gCalls);
    if (!c.replace) {
        ASSERT_EQ(unlink(m_final.c_str()), 0);
    }

    platform::TemporaryFile temporary;
    ASSERT_TRUE(temporary.create(m_final));
    gTemporaryName = temporary.path().substr(m_folder.size() + 1);
    ASSERT_TRUE(writeAll(temporary.descriptor(), "new DNG"));
    const platform::PublishResult result = temporary.publish(m_final, c.replace);
    EXPECT_EQ(gCalls, c.calls);
    EXPECT_EQ(result, c.result);
    if (result == platform::PublishResult::Failed) {
        EXPECT_EQ(temporary.error(), c.fileError);
        EXPECT_EQ(readAll(m_final), c.replace ? "old" : "");
        EXPECT_TRUE(temporary.remove());
    } else {
        EXPECT_EQ(temporary.error(),
                  c.result == platform::PublishResult::NameUnconfirmed ? c.folderError : 0);
        EXPECT_EQ(readAll(m_final), "new DNG");
        EXPECT_EQ(temporary.path(), m_final);
        EXPECT_EQ(temporary.descriptor(), -1);
        // Only the published file is left: nothing is moved back or removed.
        EXPECT_FALSE(temporary.remove());
        EXPECT_EQ(readAll(m_final), "new DNG");
    }
}

const std::string kSyncFile = "sync file of 7 bytes";
const std::string kRenameOver = "rename temporary to IMG_0001.dng";
const std::string kRenameNew = "rename temporary to IMG_0001.dng without replacing";

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushOrder,
    ::testing::Values(
        FlushCase{"replacing", true, {kSyncFile, kRenameOver, "sync folder"}},
        FlushCase{"new_name", false, {kSyncFile, kRenameNew, "sync folder"}},
        FlushCase{"flush_fails_over_an_older_file",
                  true,
                  {"sync file failed"},
                  EIO,
                  kEvery,
                  0,
                  0,
                  platform::PublishResult::Failed},
        FlushCase{"folder_flush_fails_replacing",
                  true,
                  {kSyncFile, kRenameOver, "sync folder failed"},
                  0,
                  0,
                  EIO,
                  kEvery,
                  platform::PublishResult::NameUnconfirmed},
        FlushCase{"folder_flush_fails_new_name",
                  false,
                  {kSyncFile, kRenameNew, "sync folder failed"},
                  0,
                  0,
                  EIO,
                  kEvery,
                  platform::PublishResult::NameUnconfirmed},
        FlushCase{"folder_flush_no_room",
                  true,
                  {kSyncFile, kRenameOver, "sync folder failed"},
                  0,
                  0,
                  ENOSPC,
                  kEvery,
                  platform::PublishResult::NameUnconfirmed},
        FlushCase{"folder_flush_not_supported",
                  true,
                  {kSyncFile, kRenameOver, "sync folder failed"},
                  0,
                  0,
                  EINVAL,
                  kEvery},
        FlushCase{"folder_flush_not_offered",
                  false,
                  {kSyncFile, kRenameNew, "sync folder failed"},
                  0,
                  0,
                  EOPNOTSUPP,
                  kEvery},
        // Interrupted by a signal: tried again, and done once a flush is.
        FlushCase{"file_flush_interrupted_once",
                  true,
                  {"sync file failed", kSyncFile, kRenameOver, "sync folder"},
                  EINTR,
                  1},
        FlushCase{"folder_flush_interrupted_once",
                  false,
                  {kSyncFile, kRenameNew, "sync folder failed", "sync folder"},
                  0,
                  0,
                  EINTR,
                  1},
        FlushCase{"folder_flush_interrupted_four_times",
                  true,
                  {kSyncFile, kRenameOver, "sync folder failed", "sync folder failed",
                   "sync folder failed", "sync folder failed", "sync folder"},
                  0,
                  0,
                  EINTR,
                  4},
        // Interrupted every time: the interruption is the failure, after five tries.
        FlushCase{"file_flush_interrupted_every_time",
                  true,
                  std::vector<std::string>(5, "sync file failed"),
                  EINTR,
                  kEvery,
                  0,
                  0,
                  platform::PublishResult::Failed},
        FlushCase{"folder_flush_interrupted_every_time",
                  false,
                  {kSyncFile, kRenameNew, "sync folder failed", "sync folder failed",
                   "sync folder failed", "sync folder failed", "sync folder failed"},
                  0,
                  0,
                  EINTR,
                  kEvery,
                  platform::PublishResult::NameUnconfirmed}),
    [](const ::testing::TestParamInfo<FlushCase>& row) { return std::string(row.param.label); });

// The output folder is moved away and a new one made at its path while the file is flushed (a
// flush takes seconds on a slow card): nothing is renamed, into either folder, and the failure
// says that the folder at the path is another (EXDEV). The file stays the temporary it was, in
// the moved folder, and is removed from there.
std::string gFolder;
std::string gMovedFolder;
int moveFolderDuringFlush(int fd) {
    if (rename(gFolder.c_str(), gMovedFolder.c_str()) != 0 || mkdir(gFolder.c_str(), 0755) != 0)
        gCalls.push_back("folder not moved");
    return platform::systemFileCalls().syncFile(fd);
}

TEST_F(TemporaryFileTest, FolderMovedDuringTheFlushGetsNoName) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "no replace");
        gFolder = m_folder + "/out";
        gMovedFolder = m_folder + (replace ? "/moved-replace" : "/moved");
        ASSERT_EQ(mkdir(gFolder.c_str(), 0755), 0);
        const std::string finalPath = gFolder + "/b01.dng";
        gCalls.clear();
        platform::fileCalls().syncFile = moveFolderDuringFlush;
        platform::TemporaryFile temporary;
        ASSERT_TRUE(temporary.create(finalPath));
        ASSERT_TRUE(writeAll(temporary.descriptor(), "new DNG"));
        EXPECT_EQ(temporary.publish(finalPath, replace), platform::PublishResult::Failed);
        EXPECT_EQ(temporary.error(), EXDEV);
        EXPECT_TRUE(gCalls.empty());
        EXPECT_NE(access(finalPath.c_str(), F_OK), 0);
        EXPECT_NE(access((gMovedFolder + "/b01.dng").c_str(), F_OK), 0);
        EXPECT_TRUE(temporary.remove());
        EXPECT_EQ(rmdir(gMovedFolder.c_str()), 0); // empty: the temporary went too
        EXPECT_EQ(rmdir(gFolder.c_str()), 0);
        platform::fileCalls() = platform::systemFileCalls();
    }
}

} // namespace
