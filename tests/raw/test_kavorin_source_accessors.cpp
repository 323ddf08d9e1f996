// The opened input as callers read it besides the parsers: its size, its bytes, the times its
// descriptor gave at the open, and whether the file has changed since. A file written to or cut
// short after the open is reported changed and gives no more bytes; a file renamed onto the
// path leaves the opened one readable and unchanged.

#include "raw/kavorin.h"

#include "support/synthetic_dng.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;
// Last-write times of the opened file (2001) and of what changes it (2011).
constexpr std::int64_t kOpenedSeconds = 1000000000;
constexpr std::int64_t kLaterSeconds = 1300000000;

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-source-" + name;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
               std::ios::openmode mode = std::ios::trunc) {
    std::ofstream out(path, std::ios::binary | std::ios::out | mode);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

bool setLastWrite(const std::string& path, std::int64_t seconds) {
    const struct timespec stamps[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    return utimensat(AT_FDCWD, path.c_str(), stamps, 0) == 0;
}

std::vector<std::uint8_t> smallDng(std::uint32_t width) {
    rawtest::DngSpec spec;
    spec.width = width;
    spec.height = 30;
    return rawtest::buildDng(spec).bytes;
}

// An opened copy of a small DNG, last written in 2001.
struct OpenedFile {
    std::string path;
    std::vector<std::uint8_t> bytes;
    Kavorin raw;

    explicit OpenedFile(const std::string& name) : path(tempPath(name)), bytes(smallDng(40)) {
        writeFile(path, bytes);
        EXPECT_TRUE(setLastWrite(path, kOpenedSeconds));
        EXPECT_EQ(raw.open_file(path.c_str()), 0) << raw.lastError();
    }
    ~OpenedFile() { std::remove(path.c_str()); }
};

TEST(KavorinSource, GivesTheOpenedFilesBytesAndTimes) {
    OpenedFile file("plain.dng");
    const auto size = static_cast<std::int64_t>(file.bytes.size());
    EXPECT_EQ(file.raw.source_size(), size);

    std::vector<std::uint8_t> all(file.bytes.size() + 100, 0xEE);
    EXPECT_EQ(file.raw.read_source(0, all.data(), all.size()), size);
    all.resize(file.bytes.size());
    EXPECT_EQ(all, file.bytes);
    // A range past the end gives what there is.
    std::uint8_t tail[64] = {};
    EXPECT_EQ(file.raw.read_source(size - 10, tail, sizeof tail), 10);
    EXPECT_EQ(0, std::memcmp(tail, file.bytes.data() + file.bytes.size() - 10, 10));

    std::int64_t lastWrite = 0, creation = -1;
    ASSERT_TRUE(file.raw.source_times(lastWrite, creation));
    EXPECT_EQ(lastWrite, kOpenedSeconds * kNsPerSecond);
    EXPECT_GE(creation, 0);
    EXPECT_FALSE(file.raw.source_changed());
}

struct Change {
    const char* name;
    std::function<void(const std::string& path, const std::vector<std::uint8_t>& bytes)> apply;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class ChangedSource : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedSource, IsReportedAndGivesNoMoreBytes) {
    OpenedFile file(std::string(GetParam().name) + ".dng");
    GetParam().apply(file.path, file.bytes);
    EXPECT_TRUE(file.raw.source_changed());
    std::uint8_t head[16] = {};
    EXPECT_EQ(file.raw.read_source(0, head, sizeof head), -1);
    EXPECT_STRNE(file.raw.lastError(), "");
    // The frame is not decoded from a changed file either.
    EXPECT_NE(file.raw.unpack(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedSource,
    ::testing::Values(
        Change{"cut_short",
               [](const std::string& path, const std::vector<std::uint8_t>&) {
                   ASSERT_EQ(::truncate(path.c_str(), 100), 0);
               }},
        Change{"appended",
               [](const std::string& path, const std::vector<std::uint8_t>&) {
                   writeFile(path, {1, 2, 3}, std::ios::app);
               }},
        // Another file of the same size written over it: only the time tells.
        Change{"written_over",
               [](const std::string& path, const std::vector<std::uint8_t>& bytes) {
                   std::vector<std::uint8_t> other(bytes.size(), 0x5A);
                   writeFile(path, other);
                   ASSERT_TRUE(setLastWrite(path, kLaterSeconds));
               }}),
    [](const ::testing::TestParamInfo<Change>& param) { return std::string(param.param.name); });

TEST(KavorinSource, AFileRenamedOntoThePathLeavesTheOpenedOneWhole) {
    OpenedFile file("renamed.dng");
    const std::string other = file.path + ".other";
    writeFile(other, smallDng(48));
    ASSERT_TRUE(setLastWrite(other, kLaterSeconds));
    ASSERT_EQ(std::rename(other.c_str(), file.path.c_str()), 0);

    EXPECT_FALSE(file.raw.source_changed());
    EXPECT_EQ(file.raw.source_size(), static_cast<std::int64_t>(file.bytes.size()));
    std::vector<std::uint8_t> all(file.bytes.size());
    EXPECT_EQ(file.raw.read_source(0, all.data(), all.size()),
              static_cast<std::int64_t>(all.size()));
    EXPECT_EQ(all, file.bytes);
    std::int64_t lastWrite = 0, creation = 0;
    ASSERT_TRUE(file.raw.source_times(lastWrite, creation));
    EXPECT_EQ(lastWrite, kOpenedSeconds * kNsPerSecond);
    EXPECT_EQ(file.raw.unpack(), 0) << file.raw.lastError();
    EXPECT_EQ(file.raw.frameColumns, 40);
}

TEST(KavorinSource, NothingToReadWithoutAnOpenFile) {
    Kavorin raw;
    std::uint8_t head[16] = {};
    std::int64_t lastWrite = 0, creation = 0;
    EXPECT_EQ(raw.source_size(), -1);
    EXPECT_EQ(raw.read_source(0, head, sizeof head), -1);
    EXPECT_FALSE(raw.source_times(lastWrite, creation));
    EXPECT_FALSE(raw.source_changed());

    // Bytes from memory are read, but have no file times and never change.
    const std::vector<std::uint8_t> bytes = smallDng(40);
    ASSERT_EQ(raw.open_buffer(bytes.data(), bytes.size()), 0) << raw.lastError();
    EXPECT_EQ(raw.source_size(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(raw.read_source(0, head, sizeof head), 16);
    EXPECT_EQ(0, std::memcmp(head, bytes.data(), sizeof head));
    EXPECT_FALSE(raw.source_times(lastWrite, creation));
    EXPECT_FALSE(raw.source_changed());

    // A closed input gives nothing more.
    OpenedFile file("closed.dng");
    file.raw.recycle_datastream();
    EXPECT_EQ(file.raw.source_size(), -1);
    EXPECT_EQ(file.raw.read_source(0, head, sizeof head), -1);
    EXPECT_FALSE(file.raw.source_times(lastWrite, creation));
}

} // namespace
