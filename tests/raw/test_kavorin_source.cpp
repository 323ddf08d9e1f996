// The library's input as its callers see it: open_file reads only the file's structure, unpack
// reads the whole file under the buffer limit, a file changed after open fails with Io and never
// crashes, and the source accessors give the bytes and times of the opened file.

#include "raw/kavorin.h"

#include "support/synthetic_dng.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process id in the name keeps test processes that run at the same time from sharing a file in
// the common temp directory.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-" + name;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

rawtest::DngFile dngOf(unsigned width, unsigned height, std::uint32_t seed) {
    rawtest::DngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.seed = seed;
    return rawtest::buildDng(spec);
}

// A value in kB from /proc/self/status ("VmHWM", "VmRSS"), or -1.
long statusKb(const char* field) {
    // Returns -1 when /proc/self/status cannot be read or lacks the field, as on systems without
    // procfs.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0 && line.size() > std::strlen(field) && line[std::strlen(field)] == ':')
            return std::stol(line.substr(std::strlen(field) + 1));
    return -1;
}

// Resets the process's peak resident size to its current size; false where the system refuses.
bool resetPeakMemory() {
    // On Linux, writing "5" to clear_refs resets VmHWM to the current resident size; the stream
    // state after flush tells whether the write was accepted.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

struct ChangeCase {
    const char* name;
    // Changes the file at path after it was opened.
    void (*change)(const std::string& path, const std::vector<std::uint8_t>& original);
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class SourceChangedAfterOpen : public ::testing::TestWithParam<ChangeCase> {};

// After the change, unpack, unpack_thumb and read_source all run on the stale source; then the
// same object reopens the restored file and decodes it exactly, which shows the failure left it
// usable.
TEST_P(SourceChangedAfterOpen, FailsWithIoAndTheNextFileOpens) {
    const std::string path = tempPath(std::string("changed-") + GetParam().name + ".dng");
    const rawtest::DngFile dng = dngOf(96, 64, 1);
    writeFile(path, dng.bytes);
    Kavorin raw;
    ASSERT_EQ(raw.open_file(path.c_str()), 0) << raw.lastError();
    EXPECT_FALSE(raw.source_changed());
    GetParam().change(path, dng.bytes);
    EXPECT_TRUE(raw.source_changed());
    EXPECT_EQ(raw.unpack(), Kavorin::kErrorIo);
    EXPECT_EQ(raw.frameSamples, nullptr);
    EXPECT_NE(std::strstr(raw.lastError(), "changed"), nullptr) << raw.lastError();
    (void)raw.unpack_thumb();
    std::uint8_t head[16];
    EXPECT_EQ(raw.read_source(0, head, sizeof head), -1);
    EXPECT_NE(std::strstr(raw.lastError(), "changed"), nullptr) << raw.lastError();

    writeFile(path, dng.bytes);
    ASSERT_EQ(raw.open_file(path.c_str()), 0) << raw.lastError();
    ASSERT_EQ(raw.unpack(), 0) << raw.lastError();
    EXPECT_TRUE(std::equal(dng.frame.begin(), dng.frame.end(), raw.frameSamples));
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SourceChangedAfterOpen,
    ::testing::Values(
        ChangeCase{"cut_to_100_bytes",
                   [](const std::string& path, const std::vector<std::uint8_t>&) {
                       ASSERT_EQ(::truncate(path.c_str(), 100), 0);
                   }},
        ChangeCase{"cut_to_nothing",
                   [](const std::string& path, const std::vector<std::uint8_t>&) {
                       ASSERT_EQ(::truncate(path.c_str(), 0), 0);
                   }},
        ChangeCase{"another_file_copied_over",
                   [](const std::string& path, const std::vector<std::uint8_t>&) {
                       writeFile(path, dngOf(128, 80, 2).bytes);
                   }},
        ChangeCase{"same_size_new_time",
                   [](const std::string& path, const std::vector<std::uint8_t>& original) {
                       // The size stays the same and only the last byte differs, so the new
                       // modification time is the only sign of the change.
                       std::vector<std::uint8_t> bytes = original;
                       bytes[bytes.size() - 1] ^= 0xFF;
                       writeFile(path, bytes);
                       // UTIME_OMIT leaves the access time alone; the modification time becomes
                       // 12345 s, 0 ns.
                       struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
                       ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                   }}),
    [](const ::testing::TestParamInfo<ChangeCase>& p) { return std::string(p.param.name); });

// A 300 MiB file (a small DNG with zeros after it, sparse on disk) opens and is recognised from a
// few chunks; unpack refuses it with a message naming its size and the limit.
TEST(KavorinSource, AFileAboveTheBufferLimitOpensAndFailsToUnpack) {
    const std::string path = tempPath("padded-300mib.dng");
    const rawtest::DngFile dng = dngOf(96, 64, 3);
    writeFile(path, dng.bytes);
    // 300 << 20 = 314572800 bytes, above the default limit of 262144000 bytes given in the
    // expected message.
    constexpr std::int64_t kPadded = std::int64_t(300) << 20;
    // Extending the file with truncate appends zeros without writing them, so the test does not
    // need 300 MiB of disk.
    ASSERT_EQ(::truncate(path.c_str(), kPadded), 0);

    // The memory bound is checked only when the peak could be reset and both readings were found.
    const bool peakKnown = resetPeakMemory();
    const long before = statusKb("VmRSS");
    Kavorin raw;
    ASSERT_EQ(raw.open_file(path.c_str()), 0) << raw.lastError();
    const long peak = statusKb("VmHWM");
    EXPECT_STREQ(raw.makeText, "Synthetic");
    EXPECT_EQ(raw.frameColumns, 96);
    EXPECT_EQ(raw.mosaicCode, 1030u);
    EXPECT_EQ(raw.source_size(), kPadded);
    // Open may read at most 1 MiB of the 300 MiB file.
    EXPECT_LE(raw.source_bytes_read(), std::uint64_t(1) << 20);
    if (peakKnown && before > 0 && peak > 0) {
        // 64 * 1024 kB is 64 MiB of resident growth at most.
        EXPECT_LT(peak - before, 64 * 1024) << "kB of peak memory growth while classifying";
    }

    std::uint64_t size = 0, limit = 0;
    // Over-limit is reported only once unpack has tried to read the whole file; recycle clears it
    // again.
    EXPECT_FALSE(raw.source_over_limit(size, limit));
    EXPECT_EQ(raw.unpack(), Kavorin::kErrorTooLarge);
    EXPECT_STREQ(raw.lastError(),
                 "File of 314572800 bytes exceeds the 262144000-byte buffer limit");
    ASSERT_TRUE(raw.source_over_limit(size, limit));
    EXPECT_EQ(size, std::uint64_t(kPadded));
    EXPECT_EQ(limit, std::uint64_t(Kavorin::kDefaultBufferLimit));
    raw.recycle();
    EXPECT_FALSE(raw.source_over_limit(size, limit));
    EXPECT_EQ(raw.frameSamples, nullptr);
    std::remove(path.c_str());
}

// read_source copies the opened file's bytes in any pieces, the times are those of the file, and
// after the input closes every accessor says so.
TEST(KavorinSource, AccessorsGiveTheOpenedFile) {
    const std::string path = tempPath("accessors.dng");
    const rawtest::DngFile dng = dngOf(300, 200, 4);
    writeFile(path, dng.bytes);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    Kavorin raw;
    ASSERT_EQ(raw.open_file(path.c_str()), 0) << raw.lastError();
    const std::int64_t size = static_cast<std::int64_t>(dng.bytes.size());
    EXPECT_EQ(raw.source_size(), size);
    // Piece sizes from 7 bytes to just over 64 KiB; each pass reads until read_source returns 0 at
    // the end and must rebuild the file exactly.
    for (std::size_t piece : {7u, 4093u, 65536u, 70001u}) {
        std::vector<std::uint8_t> copy;
        std::vector<std::uint8_t> buffer(piece);
        for (std::int64_t at = 0;;) {
            const std::int64_t n = raw.read_source(at, buffer.data(), buffer.size());
            ASSERT_GE(n, 0) << raw.lastError();
            if (n == 0)
                break;
            copy.insert(copy.end(), buffer.begin(), buffer.begin() + n);
            at += n;
        }
        EXPECT_EQ(copy, dng.bytes) << piece << "-byte pieces";
    }
    std::uint8_t byte = 0;
    // Reading at exactly the file size gives 0 bytes, while a negative offset is an error (-1).
    EXPECT_EQ(raw.read_source(size, &byte, 1), 0);
    EXPECT_EQ(raw.read_source(-1, &byte, 1), -1);
    std::int64_t written = 0, created = -1;
    ASSERT_TRUE(raw.source_times(written, created));
    // The written time is nanoseconds since the epoch: for example, st_mtim of 5 s and 3 ns gives
    // 5000000003.
    EXPECT_EQ(written, std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
    EXPECT_GE(created, 0);
    EXPECT_FALSE(raw.source_changed());
    ASSERT_EQ(raw.unpack(), 0) << raw.lastError();
    // After unpack the source still serves bytes; asking for 8 bytes at the last offset returns
    // only the 1 that exists.
    EXPECT_EQ(raw.read_source(size - 1, &byte, 8), 1);
    EXPECT_EQ(byte, dng.bytes.back());

    // Once recycled, every accessor reports that no source is open.
    raw.recycle();
    EXPECT_EQ(raw.source_size(), -1);
    EXPECT_EQ(raw.read_source(0, &byte, 1), -1);
    EXPECT_FALSE(raw.source_times(written, created));
    EXPECT_FALSE(raw.source_changed());

    // A memory buffer has a size and bytes but no file times.
    ASSERT_EQ(raw.open_buffer(dng.bytes.data(), dng.bytes.size()), 0);
    EXPECT_EQ(raw.source_size(), size);
    EXPECT_FALSE(raw.source_times(written, created));
    EXPECT_EQ(raw.read_source(1, &byte, 1), 1);
    EXPECT_EQ(byte, dng.bytes[1]);
    std::remove(path.c_str());
}

} // namespace
