#include "platform/file_publish.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }
    std::string m_folder;
};

TEST_F(FilePublish, TemporaryNamesAreBesideTheFileAndNeverRepeat) {
    const std::string finalPath = m_folder + "/a.dng";
    const std::string first = platform::temporaryPathFor(finalPath);
    const std::string second = platform::temporaryPathFor(finalPath);
    EXPECT_EQ(first.rfind(finalPath + ".tmp-", 0), 0u);
    EXPECT_NE(first, second);
}

// Without replace an existing file keeps its name and content; with replace it is replaced.
TEST_F(FilePublish, ExistingFilesFollowThePolicy) {
    const std::string finalPath = m_folder + "/a.dng";
    const std::string temporary = platform::temporaryPathFor(finalPath);
    writeText(temporary, "new");
    EXPECT_EQ(platform::publishFile(temporary, finalPath, false), platform::PublishResult::Published);
    EXPECT_EQ(readAll(finalPath), "new");
    EXPECT_NE(access(temporary.c_str(), F_OK), 0);

    writeText(temporary, "newer");
    EXPECT_EQ(platform::publishFile(temporary, finalPath, false), platform::PublishResult::NameTaken);
    EXPECT_EQ(readAll(finalPath), "new");
    EXPECT_EQ(readAll(temporary), "newer");

    EXPECT_EQ(platform::publishFile(temporary, finalPath, true), platform::PublishResult::Published);
    EXPECT_EQ(readAll(finalPath), "newer");
    EXPECT_FALSE(platform::removeFile(temporary));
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
    EXPECT_EQ(platform::publishFile(temporary, finalPath, false), platform::PublishResult::NameTaken);
    struct stat info {};
    ASSERT_EQ(lstat(finalPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    EXPECT_EQ(platform::publishFile(temporary, finalPath, true), platform::PublishResult::Published);
    ASSERT_EQ(lstat(finalPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(readAll(finalPath), "new");
    EXPECT_EQ(modeAndText(target), std::to_string(0444) + ":target");
}

// Leftover temporaries: only regular files of the writer's own name pattern whose process has
// ended are removed; a running process's files (this one's included), links, folders and every
// look-alike name stay.
TEST_F(FilePublish, StaleTemporariesOfEndedProcessesAreRemoved) {
    const std::string ended = std::to_string(endedProcessId());
    SleepingChild sleeper;
    ASSERT_GT(sleeper.pid, 0);
    const std::string running = std::to_string(sleeper.pid);
    const std::string own = std::to_string(getpid());

    const std::vector<std::string> removed = {
        "IMG_0001.dng.tmp-" + ended + "-1",
        "IMG_0002.DNG.tmp-" + ended + "-12",
        "a.b.Dng.tmp-" + ended + "-3",
    };
    const std::vector<std::string> kept = {
        "IMG_0003.dng.tmp-" + running + "-1", // a running process
        "IMG_0004.dng.tmp-" + own + "-1",     // this process
        "IMG_0005.dng",                       // outputs
        "IMG_0005-(1).dng",
        "notes.txt.tmp-" + ended + "-1",      // another extension
        "IMG_0006.tif.tmp-" + ended + "-1",
        ".dng.tmp-" + ended + "-1",           // no name before the extension
        "IMG_0007.dng.tmp-" + ended,          // no counter
        "IMG_0008.dng.tmp-" + ended + "-",
        "IMG_0009.dng.tmp--1",                // no process id
        "IMG_0010.dng.tmp-0-1",               // process 0 is not a process
        "IMG_0011.dng.tmp-0" + ended + "-1",  // leading zero
        "IMG_0012.dng.tmp-" + ended + "-01",
        "IMG_0013.dng.tmp-" + ended + "-1x",  // something after the counter
        "IMG_0014.dng.tmp-" + ended + "-1-2",
        "IMG_0015.dng.tmp-" + ended + "-1.dng",
        "IMG_0016.dng.TMP-" + ended + "-1",   // another letter case of the mark
        "IMG_0017.dng.tmp-+" + ended + "-1",
        "IMG_0018.dng.tmp-99999999999999999999-1", // beyond any process id
        "IMG_0019.dng.tmp" + ended + "-1",
        "IMG_0020.dng~tmp-" + ended + "-1",
    };
    for (const std::string& name : removed)
        writeText(m_folder + "/" + name, "x");
    for (const std::string& name : kept)
        writeText(m_folder + "/" + name, "x");
    // A folder and a link of the pattern stay too, and so does the link's target.
    const std::string folder = m_folder + "/IMG_0021.dng.tmp-" + ended + "-1";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string target = m_folder + "/target.bin";
    writeText(target, "target");
    const std::string link = m_folder + "/IMG_0022.dng.tmp-" + ended + "-1";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    EXPECT_EQ(platform::removeStaleTemporaries(m_folder), int(removed.size()));
    for (const std::string& name : removed)
        EXPECT_NE(access((m_folder + "/" + name).c_str(), F_OK), 0) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(readAll(m_folder + "/" + name), "x") << name;
    struct stat info {};
    EXPECT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_EQ(readAll(target), "target");

    EXPECT_EQ(platform::removeStaleTemporaries(m_folder), 0);
    EXPECT_EQ(platform::removeStaleTemporaries(m_folder + "/missing"), 0);
}

TEST_F(FilePublish, MissingTemporaryFails) {
    EXPECT_EQ(platform::publishFile(m_folder + "/none", m_folder + "/a.dng", false),
              platform::PublishResult::Failed);
    EXPECT_EQ(platform::publishFile(m_folder + "/none", m_folder + "/a.dng", true),
              platform::PublishResult::Failed);
}

} // namespace
