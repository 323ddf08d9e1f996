// File times, write protection, file identity and the long-path rule.

#include "platform/file_attributes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh folder under the system's temporary folder, removed with its files at the end.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvane-attr-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string makeFile(const std::string& name, mode_t mode = 0644) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path) << "sample";
        chmod(path.c_str(), mode);
        return path;
    }
    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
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
    times.lastWrite = -1500000000LL; // 1969-12-31 23:59:58.5
    const OpenFile file(output);
    ASSERT_GE(file.fd(), 0);
    ASSERT_TRUE(platform::setFileTimes(file.fd(), times));
    EXPECT_EQ(platform::readFileTimes(output).lastWrite, times.lastWrite);
}

TEST_F(FileAttributes, InvalidOrMissingTimesChangeNothing) {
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

struct ModeCase {
    const char* name;
    mode_t before;
    mode_t readOnly; // after setReadOnly
};

void PrintTo(const ModeCase& row, std::ostream* out) {
    *out << row.name;
}

class WriteProtection : public TempFolder, public ::testing::WithParamInterface<ModeCase> {};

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
    const OpenFile opened(folder, O_RDONLY | O_DIRECTORY);
    ASSERT_GE(opened.fd(), 0);
    EXPECT_FALSE(platform::setReadOnly(opened.fd()));
    EXPECT_EQ(modeOf(folder), mode_t(0755));
    EXPECT_FALSE(platform::setReadOnly(-1));
    platform::FileTimes times;
    times.valid = true;
    EXPECT_FALSE(platform::setFileTimes(-1, times));
}

TEST_F(FileAttributes, SameFileComparesIdentityNotText) {
    const std::string source = makeFile("IMG_0001.dng");
    const std::string other = makeFile("IMG_0002.dng");
    const std::string hardLink = m_dir + "/linked.dng";
    const std::string symLink = m_dir + "/symlinked.dng";
    ASSERT_EQ(link(source.c_str(), hardLink.c_str()), 0);
    ASSERT_EQ(symlink(source.c_str(), symLink.c_str()), 0);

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
    EXPECT_TRUE(platform::isSameFile(first, linked));
    EXPECT_FALSE(platform::isSameFile(first, second));
}

} // namespace
