// File times, write protection, file identity and the long-path rule.

#include "platform/file_attributes.h"
#include "platform/file_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// A fresh folder under the system's temporary folder, removed with its files at the end.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/orvane-attr-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // The path comes from mkdtemp's pattern and contains no quote, so single-quoting it is
        // enough for the shell.
        std::string command = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string makeFile(const std::string& name, mode_t mode = 0644) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path) << "sample";
        // chmod after creation sets the exact mode whatever the umask is. The mode tests depend on
        // that starting mode.
        chmod(path.c_str(), mode);
        return path;
    }
    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits,
        // so the result compares directly with values like 0644.
        return info.st_mode & 07777;
    }
    std::string m_dir;
};

struct LongPathCase {
    const char* name;
    std::u16string path;
    std::u16string expected;
};

std::u16string repeated(char16_t unit, std::size_t count) {
    return std::u16string(count, unit);
}

void PrintTo(const LongPathCase& row, std::ostream* out) {
    *out << row.name;
}

class WindowsLongPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(WindowsLongPath, PrefixOnlyBeyond260Units) {
    EXPECT_EQ(platform::windowsLongPathName(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, WindowsLongPath,
    ::testing::Values(
        LongPathCase{"short_with_slashes", u"C:/photos/a.dng", u"C:\\photos\\a.dng"},
        LongPathCase{"exactly_260", u"C:\\" + repeated(u'x', 257), u"C:\\" + repeated(u'x', 257)},
        LongPathCase{"261_gets_prefix", u"C:/" + repeated(u'x', 258),
                     u"\\\\?\\C:\\" + repeated(u'x', 258)},
        LongPathCase{"network_path_kept", u"\\\\server\\" + repeated(u'x', 300),
                     u"\\\\server\\" + repeated(u'x', 300)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LongPathName, UnchangedOnThisSystem) {
    const std::string path = "/tmp/" + std::string(300, 'x') + "/a.dng";
    // Even a component of 300 characters passes through unchanged.
    EXPECT_EQ(platform::longPathName(path), path);
}

using FileAttributes = TempFolder;

// The descriptor of a file opened for writing, closed at the end of the scope.
class OpenFile {
public:
    explicit OpenFile(const std::string& path, int flags = O_WRONLY)
        : m_fd(open(path.c_str(), flags | O_CLOEXEC)) {}
    ~OpenFile() {
        if (m_fd >= 0)
            close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

TEST_F(FileAttributes, LastWriteTimeCopiesToTheNanosecond) {
    const std::string source = makeFile("source.cr2");
    const std::string output = makeFile("output.dng");
    // Access is UTIME_OMIT and stays as it was. The modification time becomes 1234567890 s plus
    // 123456789 ns, which reads back as 1234567890 * 10^9 + 123456789 = 1234567890123456789 ns.
    struct timespec stamps[2] = {{0, UTIME_OMIT}, {1234567890, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), stamps, 0), 0);

    const platform::FileTimes times = platform::readFileTimes(source);
    ASSERT_TRUE(times.valid);
    EXPECT_EQ(times.lastWrite, 1234567890123456789LL);
    const OpenFile file(output);
    ASSERT_GE(file.fd(), 0);
    ASSERT_TRUE(platform::setFileTimes(file.fd(), times));
    EXPECT_EQ(platform::readFileTimes(output).lastWrite, times.lastWrite);
}

TEST_F(FileAttributes, TimesBefore1970RoundTrip) {
    const std::string output = makeFile("old.dng");
    platform::FileTimes times;
    times.valid = true;
    // A negative count with a half-second fraction checks that splitting into seconds and
    // nanoseconds keeps the sign right.
    times.lastWrite = -1500000000LL; // 1969-12-31 23:59:58.5
    const OpenFile file(output);
    ASSERT_GE(file.fd(), 0);
    ASSERT_TRUE(platform::setFileTimes(file.fd(), times));
    EXPECT_EQ(platform::readFileTimes(output).lastWrite, times.lastWrite);
}

TEST_F(FileAttributes, InvalidOrMissingTimesChangeNothing) {
    // A missing source gives valid false and lastWrite 0. Passing those times to setFileTimes
    // returns false and leaves the output's time as it was.
    const platform::FileTimes missing = platform::readFileTimes(m_dir + "/missing.cr2");
    EXPECT_FALSE(missing.valid);
    EXPECT_EQ(missing.lastWrite, 0);
    const std::string output = makeFile("output.dng");
    const std::int64_t before = platform::readFileTimes(output).lastWrite;
    const OpenFile file(output);
    ASSERT_GE(file.fd(), 0);
    EXPECT_FALSE(platform::setFileTimes(file.fd(), missing));
    EXPECT_EQ(platform::readFileTimes(output).lastWrite, before);
}

// How a file system answers futimens, as the file-calls table models it.
enum class CardModel {
    System,          // the calls of this system
    IgnoresOmitted,  // a change with the last-access time left alone succeeds and changes
                     // nothing (exFAT through FUSE)
    IgnoresAll,      // every change succeeds and changes nothing
    Refuses,         // every change fails with EPERM
    TwoSecondSteps,  // keeps the last-write time in 2-second steps (FAT)
};

int ignoringOmittedAccess(int fd, const struct timespec times[2]) {
    // With the access time omitted, the call reports success without touching the file. Any other
    // request reaches the system.
    if (times[0].tv_nsec == UTIME_OMIT)
        return 0;
    return platform::systemFileCalls().setFileTimes(fd, times);
}

int ignoringAll(int, const struct timespec*) { return 0; }

int refusing(int, const struct timespec*) {
    errno = EPERM;
    return -1;
}

int inTwoSecondSteps(int fd, const struct timespec times[2]) {
    struct timespec kept[2] = {times[0], times[1]};
    // 1577836801.5 s has an odd second, so it becomes 1577836800 with no nanoseconds, the value
    // Shown::InTwoSecondSteps expects.
    kept[1].tv_sec -= kept[1].tv_sec % 2;
    kept[1].tv_nsec = 0;
    return platform::systemFileCalls().setFileTimes(fd, kept);
}

enum class Shown { Exact, InTwoSecondSteps, Unchanged };

struct TimesCase {
    const char* name;
    CardModel card;
    platform::TimesSet set;
    Shown lastWrite;
    bool accessNow; // else the last-access time stays as it was
};

void PrintTo(const TimesCase& row, std::ostream* out) {
    *out << row.name;
}

class SettingTimes : public TempFolder, public ::testing::WithParamInterface<TimesCase> {
protected:
    // The table is put back to the system's calls before the folder is removed, so a replaced
    // futimens does not reach later tests.
    void TearDown() override {
        platform::fileCalls() = platform::systemFileCalls();
        TempFolder::TearDown();
    }
};

std::int64_t nanoseconds(const struct timespec& stamp) {
    return std::int64_t(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
}

// The source's date reaches the output on every card that keeps it: where a change of the
// last-write time alone is answered with success and nothing changes, both times are set, and
// the result says which was done; a card that keeps neither is reported as such.
TEST_P(SettingTimes, TheLastWriteTimeIsReadBackAndSetWithTheAccessTimeWhereNeeded) {
    const TimesCase& row = GetParam();
    switch (row.card) {
    case CardModel::System:
        break;
    case CardModel::IgnoresOmitted:
        platform::fileCalls().setFileTimes = ignoringOmittedAccess;
        break;
    case CardModel::IgnoresAll:
        platform::fileCalls().setFileTimes = ignoringAll;
        break;
    case CardModel::Refuses:
        platform::fileCalls().setFileTimes = refusing;
        break;
    case CardModel::TwoSecondSteps:
        platform::fileCalls().setFileTimes = inTwoSecondSteps;
        break;
    }
    const std::string output = makeFile("output.dng");
    // Last access 2001-09-09, last write as the file was written.
    struct timespec oldAccess[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
    // Access is moved to 10^9 s and the modification time is left alone. This makes a later change
    // of the access time visible.
    ASSERT_EQ(utimensat(AT_FDCWD, output.c_str(), oldAccess, 0), 0);
    struct stat before {};
    ASSERT_EQ(stat(output.c_str(), &before), 0);

    platform::FileTimes times;
    times.valid = true;
    times.lastWrite = 1577836801500000000LL; // 2020-01-01 00:00:01.5
    // Truncated to whole seconds, so an access time set to the current instant compares as not
    // earlier even within the same second.
    const std::int64_t started = std::int64_t(time(nullptr)) * 1000000000;
    platform::SetTimesResult result;
    {
        const OpenFile file(output);
        ASSERT_GE(file.fd(), 0);
        result = platform::setFileTimes(file.fd(), times);
    }
    EXPECT_EQ(result.set, row.set);
    // The result converts to true exactly when some time was set, and to false for TimesSet::None.
    EXPECT_EQ(static_cast<bool>(result), row.set != platform::TimesSet::None);

    struct stat after {};
    ASSERT_EQ(stat(output.c_str(), &after), 0);
    switch (row.lastWrite) {
    case Shown::Exact:
        EXPECT_EQ(nanoseconds(after.st_mtim), times.lastWrite);
        break;
    case Shown::InTwoSecondSteps:
        EXPECT_EQ(nanoseconds(after.st_mtim), 1577836800000000000LL);
        break;
    case Shown::Unchanged:
        EXPECT_EQ(nanoseconds(after.st_mtim), nanoseconds(before.st_mtim));
        break;
    }
    // When both times had to be set, the access time is the current time. Otherwise it must still
    // be the 10^9 s set above.
    if (row.accessNow)
        EXPECT_GE(nanoseconds(after.st_atim), started);
    else
        EXPECT_EQ(nanoseconds(after.st_atim), 1000000000LL * 1000000000);
}

// Only the card that ignores a change with the access time omitted needs both times set. The two
// cards that keep nothing report None, and their times stay as they were.
INSTANTIATE_TEST_SUITE_P(
    Cards, SettingTimes,
    ::testing::Values(
        TimesCase{"takes_the_last_write_time_alone", CardModel::System,
                  platform::TimesSet::LastWrite, Shown::Exact, false},
        TimesCase{"ignores_it_without_the_access_time", CardModel::IgnoresOmitted,
                  platform::TimesSet::LastWriteAndAccess, Shown::Exact, true},
        TimesCase{"keeps_two_second_steps", CardModel::TwoSecondSteps,
                  platform::TimesSet::LastWrite, Shown::InTwoSecondSteps, false},
        TimesCase{"ignores_every_change", CardModel::IgnoresAll, platform::TimesSet::None,
                  Shown::Unchanged, false},
        TimesCase{"refuses", CardModel::Refuses, platform::TimesSet::None, Shown::Unchanged,
                  false}),
    [](const auto& row) { return std::string(row.param.name); });

struct ModeCase {
    const char* name;
    mode_t before;
    mode_t readOnly; // after setReadOnly
};

void PrintTo(const ModeCase& row, std::ostream* out) {
    *out << row.name;
}

class WriteProtection : public TempFolder, public ::testing::WithParamInterface<ModeCase> {};

// Every write bit is cleared and the other bits stay: 0775 becomes 0555, and 0400 is already
// read-only and stays. This works through a descriptor opened read-only.
TEST_P(WriteProtection, ReadOnlyClearsEveryWriteBit) {
    const std::string path = makeFile("out.dng", GetParam().before);
    ASSERT_EQ(modeOf(path), GetParam().before);
    // Opened before its permissions were set, as a temporary output is.
    const OpenFile file(path, O_RDONLY);
    ASSERT_GE(file.fd(), 0);
    EXPECT_TRUE(platform::setReadOnly(file.fd()));
    EXPECT_EQ(modeOf(path), GetParam().readOnly);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WriteProtection,
    ::testing::Values(ModeCase{"owner_only", 0644, 0444},
                      ModeCase{"group_and_others_writable", 0666, 0444},
                      ModeCase{"executable_bits_kept", 0775, 0555},
                      ModeCase{"already_read_only", 0400, 0400}),
    [](const auto& row) { return std::string(row.param.name); });

// Only a regular file is made read-only: a folder open as the descriptor, or no descriptor at
// all, is refused and left as it was.
TEST_F(FileAttributes, OnlyRegularFilesAreMadeReadOnly) {
    const std::string folder = m_dir + "/folder.dng";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // O_DIRECTORY makes the open fail unless the path is a folder, so the descriptor really refers
    // to one.
    const OpenFile opened(folder, O_RDONLY | O_DIRECTORY);
    ASSERT_GE(opened.fd(), 0);
    EXPECT_FALSE(platform::setReadOnly(opened.fd()));
    EXPECT_EQ(modeOf(folder), mode_t(0755));
    EXPECT_FALSE(platform::setReadOnly(-1));
    platform::FileTimes times;
    times.valid = true;
    // A negative descriptor is refused for setting times too, even when the times are valid.
    EXPECT_FALSE(platform::setFileTimes(-1, times));
}

TEST_F(FileAttributes, SameFileComparesIdentityNotText) {
    const std::string source = makeFile("IMG_0001.dng");
    const std::string other = makeFile("IMG_0002.dng");
    const std::string hardLink = m_dir + "/linked.dng";
    const std::string symLink = m_dir + "/symlinked.dng";
    ASSERT_EQ(link(source.c_str(), hardLink.c_str()), 0);
    ASSERT_EQ(symlink(source.c_str(), symLink.c_str()), 0);

    // Identity, not the path text, decides: a "./" spelling, a hard link and a followed symbolic
    // link all match the source. A missing path never matches.
    EXPECT_TRUE(platform::isSameFile(source, m_dir + "/./IMG_0001.dng"));
    EXPECT_TRUE(platform::isSameFile(source, hardLink));
    EXPECT_TRUE(platform::isSameFile(symLink, source));
    EXPECT_FALSE(platform::isSameFile(source, other));
    EXPECT_FALSE(platform::isSameFile(source, m_dir + "/missing.dng"));

    struct stat first {};
    struct stat linked {};
    struct stat second {};
    ASSERT_EQ(stat(source.c_str(), &first), 0);
    ASSERT_EQ(stat(hardLink.c_str(), &linked), 0);
    ASSERT_EQ(stat(other.c_str(), &second), 0);
    // The stat overload compares two results already read, so a hard link matches and a different
    // file does not.
    EXPECT_TRUE(platform::isSameFile(first, linked));
    EXPECT_FALSE(platform::isSameFile(first, second));
}

} // namespace
