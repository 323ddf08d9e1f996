// The chunked reader of a source: every read equals the file's bytes whatever the chunk size and
// range, the parsers' views load only what they touch, and a file that shrinks or changes after
// open makes reads fail with Io instead of ending the process.

#include "raw/io/source_reader.h"

#include "raw/io/byte_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using raw::RawError;
using raw::RawErrorKind;
using raw::SourceReader;

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-" + name;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; i += 4) {
        const std::uint32_t word = random();
        std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(4, size - i));
    }
    return bytes;
}

RawErrorKind kindOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RawError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no RawError";
    return RawErrorKind::Corrupt;
}

// Restores the default chunk size when a test ends.
struct ChunkSize {
    explicit ChunkSize(std::size_t bytes) { SourceReader::setChunkSizeForTesting(bytes); }
    ~ChunkSize() { SourceReader::setChunkSizeForTesting(0); }
};

struct ReadCase {
    const char* name;
    std::size_t chunk;
    bool fromFile;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadsEqualTheBytes : public ::testing::TestWithParam<ReadCase> {};

// Random ranges through every way of reading (views, streams, copies), before and after the whole
// source is loaded; pointers handed out before the load still hold their bytes after it.
TEST_P(ReadsEqualTheBytes, ForRandomRanges) {
    const ReadCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = randomBytes(200003, 7);
    const std::string path = tempPath(std::string("ranges-") + c.name + ".bin");
    ChunkSize chunk(c.chunk);
    SourceReader source;
    if (c.fromFile) {
        writeFile(path, bytes);
        source.openFile(path);
    } else {
        source.openMemory(bytes);
    }
    ASSERT_EQ(source.size(), bytes.size());
    std::mt19937 random(11);
    // Every tenth range is long; with tiny chunks (a read per chunk) less long.
    const std::size_t longRange = c.chunk != 0 && c.chunk < 64 ? 3000 : 70000;
    struct Kept {
        const std::uint8_t* pointer;
        std::size_t offset, size;
    };
    std::vector<Kept> kept;
    raw::ReadBuffer buffer; // holds the whole source after the first pass
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 300; ++i) {
            const std::size_t offset = random() % (bytes.size() + 1);
            const std::size_t size = std::min<std::size_t>(random() % (i % 10 == 0 ? longRange : 300),
                                                           bytes.size() - offset);
            const raw::ByteView view = source.view().sub(offset, size);
            const std::uint8_t* pointer = view.data();
            ASSERT_EQ(std::memcmp(pointer, bytes.data() + offset, size), 0) << offset << "+" << size;
            kept.push_back({pointer, offset, size});
            if (size >= 4) {
                raw::ByteStream stream(view, raw::ByteOrder::Big);
                stream.skip(size - 4);
                EXPECT_EQ(stream.getU32(), raw::loadU32(bytes.data() + offset + size - 4, raw::ByteOrder::Big));
            }
            std::vector<std::uint8_t> copied(size + 9, 0xEE);
            const std::size_t count = source.copy(offset, copied.data(), size + 9);
            ASSERT_EQ(count, std::min(size + 9, bytes.size() - offset));
            ASSERT_EQ(std::memcmp(copied.data(), bytes.data() + offset, count), 0);
        }
        if (pass == 0) {
            source.loadWhole(buffer, bytes.size());
            ASSERT_TRUE(source.isWhole());
            for (const Kept& k : kept)
                ASSERT_EQ(std::memcmp(k.pointer, bytes.data() + k.offset, k.size), 0);
            EXPECT_EQ(std::memcmp(source.view().data(), bytes.data(), bytes.size()), 0);
            for (int i = 0; i < 50; ++i) {
                const std::size_t offset = random() % bytes.size();
                ASSERT_EQ(source.view().at(offset), bytes[offset]);
            }
        }
    }
    EXPECT_EQ(kindOf([&] { (void)source.view().bytes(bytes.size() - 1, 2); }), RawErrorKind::Truncated);
    EXPECT_EQ(source.copy(bytes.size(), nullptr, 5), 0u);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    ChunkSizes, ReadsEqualTheBytes,
    ::testing::Values(ReadCase{"file_1_byte_chunks", 1, true}, ReadCase{"file_7_byte_chunks", 7, true},
                      ReadCase{"file_4k_chunks", 4096, true}, ReadCase{"file_default_chunks", 0, true},
                      ReadCase{"file_chunk_larger_than_file", 1 << 20, true},
                      ReadCase{"memory_13_byte_chunks", 13, false}, ReadCase{"memory_default_chunks", 0, false}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

// Reading a header reads the chunks it touches, not the file: a few bytes at the start and at the
// end of a 3 MiB file cost two chunks; the whole-file read is one more pass.
TEST(SourceReader, ReadsOnlyTheChunksItTouches) {
    const std::vector<std::uint8_t> bytes = randomBytes(3 << 20, 3);
    const std::string path = tempPath("touch.bin");
    writeFile(path, bytes);
    SourceReader source;
    source.openFile(path);
    EXPECT_EQ(source.bytesRead(), 0u);
    EXPECT_EQ(source.view().at(3), bytes[3]);
    raw::ByteStream header(source.view(), raw::ByteOrder::Little);
    header.seek(100);
    EXPECT_EQ(header.getU16(), raw::loadU16(bytes.data() + 100, raw::ByteOrder::Little));
    EXPECT_EQ(source.view().at(bytes.size() - 1), bytes.back());
    EXPECT_EQ(source.bytesRead(), 2 * SourceReader::kDefaultChunkSize);
    // A view of a large range costs nothing until its bytes are asked for.
    const raw::ByteView middle = source.view().sub(1 << 20, 1 << 20);
    EXPECT_EQ(middle.size(), std::size_t(1) << 20);
    EXPECT_EQ(source.bytesRead(), 2 * SourceReader::kDefaultChunkSize);
    raw::ReadBuffer buffer;
    source.loadWhole(buffer, bytes.size());
    EXPECT_EQ(source.bytesRead(), 2 * SourceReader::kDefaultChunkSize + bytes.size());
    EXPECT_EQ(std::memcmp(middle.data(), bytes.data() + (1 << 20), middle.size()), 0);
    std::remove(path.c_str());
}

struct OpenCase {
    const char* name;
    std::string path;
    std::vector<std::uint8_t> content; // written first unless the case is about a missing path
    bool write;
    bool opens;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class Opening : public ::testing::TestWithParam<OpenCase> {};

TEST_P(Opening, OpensFilesAndRefusesTheRestWithIo) {
    const OpenCase& c = GetParam();
    if (c.write)
        writeFile(c.path, c.content);
    SourceReader source;
    if (!c.opens) {
        EXPECT_EQ(kindOf([&] { source.openFile(c.path); }), RawErrorKind::Io);
        EXPECT_FALSE(source.isOpen());
        return;
    }
    source.openFile(c.path);
    ASSERT_EQ(source.size(), c.content.size());
    for (std::size_t i = 0; i < c.content.size(); ++i)
        EXPECT_EQ(source.view().at(i), c.content[i]);
    std::int64_t written = 0, created = -1;
    EXPECT_TRUE(source.fileTimes(written, created));
    EXPECT_GT(written, 0);
    EXPECT_GE(created, 0);
    raw::ReadBuffer buffer;
    source.loadWhole(buffer, c.content.size());
    EXPECT_TRUE(source.isWhole());
    std::remove(c.path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Opening,
    ::testing::Values(
        OpenCase{"non_ascii_name", tempPath("Bild-\xC3\xA4\xE2\x82\xAC.cr2"), {'I', 'I', '*', 0, 'a'}, true, true},
        OpenCase{"empty_file", tempPath("empty.dng"), {}, true, true},
        OpenCase{"missing_file", tempPath("missing.dng"), {}, false, false},
        OpenCase{"folder", ::testing::TempDir(), {}, false, false}),
    [](const ::testing::TestParamInfo<OpenCase>& p) { return std::string(p.param.name); });

// A file cut short after open: chunks already read stay, a chunk past the new end fails with Io,
// and so do the whole-file read and a copy; the change is reported. A file rewritten with the
// same size but a new modification time fails the whole-file read as well.
TEST(SourceReader, AFileChangedAfterOpenFailsWithIo) {
    const std::vector<std::uint8_t> bytes = randomBytes(300000, 5);
    const std::string path = tempPath("shrinking.bin");
    writeFile(path, bytes);
    SourceReader source;
    source.openFile(path);
    EXPECT_EQ(source.view().at(10), bytes[10]);
    EXPECT_FALSE(source.changedSinceOpen());
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    EXPECT_TRUE(source.changedSinceOpen());
    EXPECT_EQ(source.view().at(10), bytes[10]);
    EXPECT_EQ(kindOf([&] { (void)source.view().at(250000); }), RawErrorKind::Io);
    std::vector<std::uint8_t> out(1000);
    EXPECT_EQ(kindOf([&] { source.copy(200000, out.data(), out.size()); }), RawErrorKind::Io);
    raw::ReadBuffer buffer;
    EXPECT_EQ(kindOf([&] { source.loadWhole(buffer, UINT64_MAX); }), RawErrorKind::Io);
    EXPECT_FALSE(source.isWhole());

    writeFile(path, bytes);
    source.openFile(path);
    const std::vector<std::uint8_t> other = randomBytes(bytes.size(), 6);
    writeFile(path, other);
    // A modification time that differs from the one at open, however fine the clock.
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_TRUE(source.changedSinceOpen());
    EXPECT_EQ(kindOf([&] { source.loadWhole(buffer, UINT64_MAX); }), RawErrorKind::Io);
    std::remove(path.c_str());
}

// The size limit applies to the whole-file read, with a message naming both sizes.
TEST(SourceReader, AFileOverTheLimitIsRefusedWhenReadWhole) {
    const std::string path = tempPath("over-limit.bin");
    writeFile(path, randomBytes(1000, 1));
    SourceReader source;
    source.openFile(path);
    raw::ReadBuffer buffer;
    try {
        source.loadWhole(buffer, 999);
        ADD_FAILURE();
    } catch (const RawError& e) {
        EXPECT_EQ(e.kind(), RawErrorKind::TooLarge);
        EXPECT_STREQ(e.what(), "File of 1,000 bytes exceeds the 999-byte buffer limit");
    }
    EXPECT_EQ(buffer.capacity(), 0u);
    source.loadWhole(buffer, 1000);
    EXPECT_TRUE(source.isWhole());
    std::remove(path.c_str());
}

} // namespace
