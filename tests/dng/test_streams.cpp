// Streams: byte order of numbers, buffered writes with seeks back (as a TIFF writer patches
// offsets), end-of-file, memory pages, and files with non-ASCII names.

#include "dng/dng_exceptions.h"
#include "dng/dng_file_stream.h"
#include "dng/dng_memory_stream.h"
#include "dng/dng_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Flush first, so buffered writes reach the stream's storage before Length is taken. The whole
// length is read from position 0, which leaves the read position at the end.
std::vector<std::uint8_t> contents(dng_stream& stream) {
    stream.Flush();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Length()));
    stream.SetReadPosition(0);
    stream.Get(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

struct OrderCase {
    const char* name;
    bool bigEndian;
    std::vector<std::uint8_t> expected;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }


class ByteOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ByteOrder, NumbersWrittenAndReadBack) {
    const auto& c = GetParam();
    dng_memory_stream stream(gDefaultDNGMemoryAllocator());
    // The byte order set here governs both the Put calls and the Get calls below.
    stream.SetBigEndian(c.bigEndian);
    stream.Put_uint8(0xA1);
    stream.Put_uint16(0x0102);
    stream.Put_uint32(0x03040506);
    stream.Put_int16(-2);
    // 1.0f as IEEE single is 0x3F800000, which gives 3F 80 00 00 big-endian and 00 00 80 3F
    // little-endian in the expected bytes.
    stream.Put_real32(1.0f);
    stream.Put_uint64(0x0708090A0B0C0D0Eull);
    EXPECT_EQ(contents(stream), c.expected);

    stream.SetReadPosition(0);
    EXPECT_EQ(stream.Get_uint8(), 0xA1);
    EXPECT_EQ(stream.Get_uint16(), 0x0102);
    EXPECT_EQ(stream.Get_uint32(), 0x03040506u);
    EXPECT_EQ(stream.Get_int16(), -2);
    EXPECT_EQ(stream.Get_real32(), 1.0f);
    EXPECT_EQ(stream.Get_uint64(), 0x0708090A0B0C0D0Eull);
    // The values take 1 + 2 + 4 + 2 + 4 + 8 = 21 bytes, so reading them all ends exactly at the
    // length.
    EXPECT_EQ(stream.Position(), stream.Length());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ByteOrder,
    ::testing::Values(
        OrderCase{"big", true, {0xA1, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF, 0xFE, 0x3F, 0x80,
                                0x00, 0x00, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E}},
        OrderCase{"little", false, {0xA1, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0xFE, 0xFF, 0x00,
                                    0x00, 0x80, 0x3F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09, 0x08,
                                    0x07}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Stream, ReadPastEndThrowsEndOfFile) {
    const std::uint8_t bytes[3] = {1, 2, 3};
    // From position 2 only one of the two bytes of a uint16 is left, so the read fails with the
    // end-of-file code.
    dng_stream stream(bytes, 3);
    stream.SetReadPosition(2);
    try {
        (void)stream.Get_uint16();
        FAIL() << "no exception";
    } catch (const dng_exception& e) {
        EXPECT_EQ(e.ErrorCode(), dng_error_end_of_file);
    }
    // Setting a position past the end does not throw; only the read from there does.
    stream.SetReadPosition(100);
    EXPECT_THROW((void)stream.Get_uint8(), dng_exception);
}

TEST(Stream, MemoryViewKeepsOffsetInOriginalFile) {
    const std::uint8_t bytes[8] = {'M', 'M', 0, 42, 0, 0, 0, 8};
    // The third argument is where this memory starts in the original file: after reading 4 bytes,
    // the position in the original file is 12 + 4 = 16.
    dng_stream stream(bytes, 8, 12);
    stream.SetBigEndian();
    stream.SetReadPosition(2);
    EXPECT_EQ(stream.Get_uint16(), 42);
    EXPECT_EQ(stream.PositionInOriginalFile(), 16u);
    // A stream over caller memory only reads, so Put throws.
    EXPECT_THROW(stream.Put_uint8(1), dng_exception);
}

TEST(Stream, PatchEarlierBytesAcrossBufferAndPagesThenGrow) {
    dng_memory_stream stream(gDefaultDNGMemoryAllocator(), nullptr, 1000);
    std::vector<std::uint8_t> expected(300000);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<std::uint8_t>(i * 7);
    // A run larger than the buffer, then small writes, then patches far behind the position.
    stream.Put(expected.data(), 200000);
    for (std::size_t i = 200000; i < expected.size(); ++i)
        stream.Put_uint8(expected[i]);
    // The patches at 4, 150000 and 299990 all end inside the 300000 bytes, and the big-endian
    // order makes their bytes DE AD BE EF in the expected copy.
    for (std::uint64_t pos : {4ull, 150000ull, 299990ull}) {
        stream.SetWritePosition(pos);
        stream.SetBigEndian();
        stream.Put_uint32(0xDEADBEEF);
        expected[pos] = 0xDE;
        expected[pos + 1] = 0xAD;
        expected[pos + 2] = 0xBE;
        expected[pos + 3] = 0xEF;
    }
    // Writing past the end leaves zeros in the gap.
    stream.SetWritePosition(300010);
    // Positions 300000..300009 were never written, so the length becomes 300011 with zeros in the
    // gap.
    stream.Put_uint8(9);
    expected.resize(300011, 0);
    expected[300010] = 9;
    EXPECT_EQ(stream.Length(), expected.size());
    EXPECT_EQ(contents(stream), expected);

    // The block holds the whole stream, with LogicalSize equal to Length.
    auto block = stream.AsMemoryBlock(gDefaultDNGMemoryAllocator());
    ASSERT_EQ(block->LogicalSize(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block->Buffer_uint8()));
}

// Each test gets a fresh folder from mkdtemp. TearDown removes only files named through path() and
// then the folder, and rmdir succeeds only when the folder is empty.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dng_stream_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        for (const auto& file : m_files)
            std::remove(file.c_str());
        rmdir(m_dir.c_str());
    }
    std::string path(const std::string& name) {
        m_files.push_back(m_dir + "/" + name);
        return m_files.back();
    }
    std::string m_dir;
    std::vector<std::string> m_files;
};

TEST_F(TempDir, FileWithNonAsciiNameWrittenAndReadBack) {
    const std::string name = path("Z\xC3\xBCrich_\xE6\x9D\xB1\xE4\xBA\xAC.dng"); // Zürich_東京
    std::vector<std::uint8_t> data(100000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    {
        dng_file_stream out(name.c_str(), true, 8192);
        out.Put(data.data(), 5000);
        // The first run of 5000 and the second of 95000 are both larger than the 8192 buffer
        // before the seek back to offset 2.
        out.Put(data.data() + 5000, static_cast<std::uint32_t>(data.size() - 5000));
        out.SetWritePosition(2);
        out.Put_uint16(0xFFFF);
        data[2] = data[3] = 0xFF;
        // Close writes out what is still buffered, so that ifstream reads the complete file.
        out.Close();
    }
    std::ifstream check(name, std::ios::binary);
    const std::vector<std::uint8_t> onDisk((std::istreambuf_iterator<char>(check)),
                                           std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, data);

    dng_file_stream in(name.c_str(), false, 8192);
    EXPECT_EQ(in.Length(), data.size());
    EXPECT_EQ(contents(in), data);
}

TEST_F(TempDir, WidePathNamesTheSameFile) {
    const std::string name = path("caf\xC3\xA9.bin");
    // Copying m_dir char by char into wchar_t is exact only for ASCII bytes. The test then shows
    // that the wide name and the UTF-8 name open the same file.
    const std::wstring wide = std::wstring(m_dir.begin(), m_dir.end()) + L"/caf\u00e9.bin";
    {
        dng_file_stream out(wide.c_str(), true);
        out.Put_uint32(0x01020304);
    }
    // Both streams use the same default byte order, so the value reads back unchanged.
    dng_file_stream in(name.c_str());
    EXPECT_EQ(in.Get_uint32(), 0x01020304u);
}

// A stream over a descriptor the caller owns writes through it from the file's start, truncates
// nothing, and leaves the caller's descriptor open after Close(); no descriptor fails as an open
// does, with its errno.
TEST_F(TempDir, DescriptorStreamWritesThroughTheCallersFile) {
    const std::string name = path("through.bin");
    {
        std::ofstream(name, std::ios::binary) << "0123456789";
    }
    // The file is opened without O_TRUNC, so bytes past what the stream writes keep their old
    // contents.
    const int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        // The buffer of 4 is smaller than the 6 bytes put.
        dng_file_stream out(fd, true, 4);
        out.Put("abcdef", 6);
        out.Close();
    }
    // F_GETFD returns -1 for a closed descriptor, so any other result means Close left it open.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    close(fd);
    std::ifstream check(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(check), std::istreambuf_iterator<char>()),
              "abcdef6789");
    try {
        dng_file_stream closed(-1, true);
        FAIL() << "no descriptor was taken";
    } catch (const dng_exception& e) {
        EXPECT_EQ(e.ErrorCode(), dng_error_open_file);
        EXPECT_EQ(e.SystemError(), EBADF);
    }
}

TEST_F(TempDir, MissingFileAndMissingFolderThrowOpenFile) {
    for (const std::string& bad : {path("absent.dng"), m_dir + "/no/such/folder/x.dng"}) {
        // Only the folder path is opened for output, which shows that a missing parent folder also
        // fails with ENOENT.
        const bool output = bad.find("folder") != std::string::npos;
        try {
            dng_file_stream stream(bad.c_str(), output);
            FAIL() << bad;
        } catch (const dng_exception& e) {
            EXPECT_EQ(e.ErrorCode(), dng_error_open_file);
            // The errno says why, so that the caller can tell the user.
            EXPECT_EQ(e.SystemError(), ENOENT) << bad;
        }
    }
}

// /dev/full accepts the open and fails every write with ENOSPC: a write larger than the
// buffers fails while it is put, a small one only when Close writes out what the C library
// still buffers. Either way the failure arrives with its errno.
class FullDisk : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(FullDisk, WriteFailureCarriesItsErrno) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full not available";
    dng_file_stream out("/dev/full", true, 4096);
    // At 100 bytes the data stays within the 4096-byte buffer, while at 10000 bytes it goes past
    // it, which is why the failure appears at different calls.
    std::vector<std::uint8_t> data(GetParam(), 1);
    try {
        out.Put(data.data(), GetParam());
        out.Close();
        FAIL() << "no failure reported";
    } catch (const dng_exception& e) {
        EXPECT_EQ(e.ErrorCode(), dng_error_write_file);
        EXPECT_EQ(e.SystemError(), ENOSPC);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FullDisk, ::testing::Values(100u, 10000u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             // The name follows the same 4096 threshold as the stream's buffer
                             // size.
                             return info.param < 4096 ? std::string("FailsOnClose")
                                                      : std::string("FailsOnPut");
                         });

} // namespace
