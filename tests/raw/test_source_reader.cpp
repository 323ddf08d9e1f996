// The chunked reader of a source: every read equals the file's bytes whatever the chunk size and
// range, the parsers' views load only what they touch, and a file that shrinks or changes after
// open makes reads fail with Io instead of ending the process.

#include "raw/io/source_reader.h"

#include "raw/io/byte_stream.h"
#include "raw/kavorin.h"
#include "support/source_read_split.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using raw::RawError;
using raw::RawErrorKind;
using raw::SourceReader;
using rawtest::SplitWholeRead;
using rawtest::waitPastChangeTime;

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
// end of a 3 MiB file cost two chunks; the whole-file read is two more passes (the read and the
// second read it is compared with).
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
    EXPECT_EQ(source.bytesRead(), 2 * SourceReader::kDefaultChunkSize + 2 * bytes.size());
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
        EXPECT_EQ(e.size(), 1000u);
        EXPECT_EQ(e.limit(), 999u);
        EXPECT_STREQ(e.what(), "File of 1000 bytes exceeds the 999-byte buffer limit");
    }
    EXPECT_EQ(buffer.capacity(), 0u);
    source.loadWhole(buffer, 1000);
    EXPECT_TRUE(source.isWhole());
    std::remove(path.c_str());
}

// Writes bytes over the file at path (same inode, truncated first) and puts its modification
// time back to what it was, as a copy followed by "touch -r" does.
void rewriteKeepingTimes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::close(fd), 0);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The layout of the content-check file: 4 KiB chunks; the parsers read chunk 0, a span across
// the boundary at 8192 and a bulk copy of chunks 16..31, then the whole file is read.
constexpr std::size_t kCheckChunk = 4096;
constexpr std::size_t kCheckSize = 300000;
constexpr std::size_t kSpanAt = 8100, kSpanSize = 200;
constexpr std::size_t kBulkAt = 16 * kCheckChunk, kBulkSize = 16 * kCheckChunk;

enum class When { BeforeWholeRead, AfterWholeRead };

struct ContentCase {
    const char* name;
    When when;
    // Changes the file at path whose bytes are original (times restored where it writes).
    void (*change)(const std::string& path, const std::vector<std::uint8_t>& original);
    bool loads;   // loadWhole succeeds (cases after the whole-file read always load)
    bool changed; // changedSinceOpen afterwards
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

void flipByteAt(const std::string& path, const std::vector<std::uint8_t>& original,
                std::size_t at) {
    std::vector<std::uint8_t> bytes = original;
    bytes[at] ^= 0x5A;
    rewriteKeepingTimes(path, bytes);
}

class ContentCheck : public ::testing::TestWithParam<ContentCase> {};

// A rewrite that keeps the size and puts the times back is found by the bytes the parsers read
// before the whole-file read, wherever they were kept; a rewrite with the same bytes, or of bytes
// nobody had read, leaves one consistent version and loads. Once the file is whole, any change
// to the file its path names shows in its change time; a file deleted or renamed away keeps its
// bytes for the open descriptor and is no change.
TEST_P(ContentCheck, FindsEveryChangeToBytesAlreadyRead) {
    const ContentCase& c = GetParam();
    ChunkSize chunk(kCheckChunk);
    const std::vector<std::uint8_t> bytes = randomBytes(kCheckSize, 11);
    const std::string path = tempPath(std::string("content-") + c.name + ".bin");
    writeFile(path, bytes);
    SourceReader source;
    source.openFile(path);
    EXPECT_EQ(source.view().at(10), bytes[10]);
    const std::uint8_t* span = source.view().bytes(kSpanAt, kSpanSize);
    EXPECT_EQ(std::memcmp(span, bytes.data() + kSpanAt, kSpanSize), 0);
    std::vector<std::uint8_t> bulk(kBulkSize);
    ASSERT_EQ(source.copy(kBulkAt, bulk.data(), bulk.size()), bulk.size());
    EXPECT_TRUE(std::equal(bulk.begin(), bulk.end(), bytes.begin() + kBulkAt));

    raw::ReadBuffer buffer;
    if (c.when == When::AfterWholeRead) {
        source.loadWhole(buffer, UINT64_MAX);
        ASSERT_TRUE(waitPastChangeTime(path));
    }
    c.change(path, bytes);
    if (c.when == When::BeforeWholeRead) {
        if (c.loads) {
            EXPECT_NO_THROW(source.loadWhole(buffer, UINT64_MAX));
        } else {
            EXPECT_EQ(kindOf([&] { source.loadWhole(buffer, UINT64_MAX); }), RawErrorKind::Io);
            EXPECT_FALSE(source.isWhole());
        }
    }
    EXPECT_EQ(source.changedSinceOpen(), c.changed);
    if (source.isWhole()) {
        EXPECT_EQ(std::memcmp(source.view().bytes(0, 200), bytes.data(), 200), 0);
    }
    std::remove(path.c_str());
    std::remove((path + ".moved").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ContentCheck,
    ::testing::Values(
        ContentCase{"byte_in_a_read_chunk", When::BeforeWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>& b) {
                        flipByteAt(p, b, 100);
                    },
                    false, true},
        ContentCase{"byte_in_a_span", When::BeforeWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>& b) {
                        flipByteAt(p, b, kSpanAt + kSpanSize - 1);
                    },
                    false, true},
        ContentCase{"byte_in_a_bulk_copy", When::BeforeWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>& b) {
                        flipByteAt(p, b, kBulkAt + kBulkSize / 2 + 3);
                    },
                    false, true},
        ContentCase{"another_file_of_the_same_size", When::BeforeWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>&) {
                        rewriteKeepingTimes(p, randomBytes(kCheckSize, 12));
                    },
                    false, true},
        ContentCase{"same_bytes_written_again", When::BeforeWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>& b) {
                        rewriteKeepingTimes(p, b);
                    },
                    true, false},
        ContentCase{"byte_nobody_read", When::BeforeWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>& b) {
                        flipByteAt(p, b, kCheckSize - 1);
                    },
                    true, false},
        ContentCase{"renamed_away", When::BeforeWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>&) {
                        ASSERT_EQ(::rename(p.c_str(), (p + ".moved").c_str()), 0);
                    },
                    true, false},
        ContentCase{"deleted", When::BeforeWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>&) {
                        ASSERT_EQ(::unlink(p.c_str()), 0);
                    },
                    true, false},
        ContentCase{"same_bytes_written_again_after", When::AfterWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>& b) {
                        rewriteKeepingTimes(p, b);
                    },
                    true, true},
        ContentCase{"permissions_changed_after", When::AfterWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>&) {
                        ASSERT_EQ(::chmod(p.c_str(), 0400), 0);
                    },
                    true, true},
        ContentCase{"renamed_away_after", When::AfterWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>&) {
                        ASSERT_EQ(::rename(p.c_str(), (p + ".moved").c_str()), 0);
                    },
                    true, false},
        ContentCase{"deleted_after", When::AfterWholeRead,
                    [](const std::string& p, const std::vector<std::uint8_t>&) {
                        ASSERT_EQ(::unlink(p.c_str()), 0);
                    },
                    true, false}),
    [](const ::testing::TestParamInfo<ContentCase>& p) { return std::string(p.param.name); });

// A file the system refuses to open fails with Io and leaves nothing open: a real file without
// read permission (in a child that gives up root's rights when the test runs as root) and the
// refusal the test hook makes.
TEST(SourceReader, AFileItMayNotReadIsRefusedAtOpen) {
    const std::string path = tempPath("unreadable.bin");
    writeFile(path, randomBytes(100, 3));
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    if (::geteuid() != 0) {
        SourceReader source;
        EXPECT_EQ(kindOf([&] { source.openFile(path); }), RawErrorKind::Io);
        EXPECT_FALSE(source.isOpen());
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            SourceReader source;
            try {
                source.openFile(path);
            } catch (const RawError& e) {
                ::_exit(e.kind() == RawErrorKind::Io && !source.isOpen() ? 0 : 1);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2)
            GTEST_LOG_(INFO) << "no unprivileged user to open the file as";
        else
            EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    ::chmod(path.c_str(), 0600);

    SourceReader::setOpenFailureForTesting(EACCES);
    SourceReader source;
    try {
        source.openFile(path);
        ADD_FAILURE() << "opened";
    } catch (const RawError& e) {
        EXPECT_EQ(e.kind(), RawErrorKind::Io);
        EXPECT_EQ(std::string(e.what()), "the file cannot be opened: permission denied");
    }
    SourceReader::setOpenFailureForTesting(0);
    EXPECT_FALSE(source.isOpen());
    source.openFile(path);
    EXPECT_TRUE(source.isOpen());
    std::remove(path.c_str());
}

// The words of a refused open fit a file being read: a missing file "does not exist" (never a
// gone folder or a refused name), a refused argument is one. error 0: a real missing file.
struct RefusalCase {
    const char* name;
    int error;
    std::string text;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class OpenRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(OpenRefusal, SaysWhyInWordsForReading) {
    const std::string present = tempPath("refused.bin");
    writeFile(present, randomBytes(100, 5));
    const std::string path = GetParam().error != 0 ? present : tempPath("no-such-file.cr2");
    SourceReader::setOpenFailureForTesting(GetParam().error);
    SourceReader source;
    std::string text;
    try {
        source.openFile(path);
    } catch (const RawError& e) {
        EXPECT_EQ(e.kind(), RawErrorKind::Io);
        text = e.what();
    }
    SourceReader::setOpenFailureForTesting(0);
    EXPECT_EQ(text, GetParam().text);
    EXPECT_FALSE(source.isOpen());
    std::remove(present.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, OpenRefusal,
    ::testing::Values(
        RefusalCase{"missing_file", 0, "the file does not exist"},
        RefusalCase{"missing_as_the_system_says", ENOENT, "the file does not exist"},
        RefusalCase{"invalid_argument", EINVAL, "the file cannot be opened: invalid argument"},
        RefusalCase{"path_too_long", ENAMETOOLONG,
                    "the file cannot be opened: the file name or its path is too long"},
        RefusalCase{"disk_error", EIO, "the file cannot be opened: input/output error on the disk"}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// What a path that is not a regular file names, and how the test makes it.
struct SpecialCase {
    const char* name;
    raw::FileKind kind;
    Kavorin_source_fault::FileType type; // as the library's open_file reports it
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

class SpecialFiles : public ::testing::TestWithParam<SpecialCase> {};

// Makes path a named pipe, a named pipe a writer holds open, a folder or a listening socket; the
// device is /dev/null. Returns the path to open (empty when it cannot be made here).
std::string makeSpecial(const std::string& name, int& holder) {
    const std::string path = tempPath(name + ".NEF");
    ::unlink(path.c_str());
    ::rmdir(path.c_str());
    if (name == "named_pipe" || name == "named_pipe_with_a_writer") {
        if (::mkfifo(path.c_str(), 0600) != 0)
            return std::string();
        // A writer that keeps the pipe open without ever writing: a read would wait for it.
        if (name == "named_pipe_with_a_writer")
            holder = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        return path;
    }
    if (name == "folder")
        return ::mkdir(path.c_str(), 0700) == 0 ? path : std::string();
    if (name == "socket") {
        holder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (holder < 0 || path.size() >= sizeof address.sun_path)
            return std::string();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(holder, 1) != 0)
            return std::string();
        return path;
    }
    return "/dev/null";
}

// A path that names no regular file is refused with Io at once, saying what it is, and nothing
// is left open; no open or read waits on a pipe without a writer, a pipe whose writer never
// writes, or a device. The open runs on a thread so that a regression fails the test instead of
// hanging it: after 20 s a writer opens and closes the pipe, which ends any wait.
TEST_P(SpecialFiles, AreRefusedAtOnceWithWhatTheyAre) {
    const SpecialCase& c = GetParam();
    int holder = -1;
    const std::string path = makeSpecial(c.name, holder);
    if (path.empty())
        GTEST_SKIP() << c.name << " cannot be made here";
    SourceReader source;
    const auto started = std::chrono::steady_clock::now();
    std::future<RawErrorKind> opened = std::async(std::launch::async, [&] {
        return kindOf([&] { source.openFile(path); });
    });
    if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        if (holder >= 0)
            ::close(holder);
        holder = -1;
        ADD_FAILURE() << "the open waited on " << c.name;
    }
    EXPECT_EQ(opened.get(), RawErrorKind::Io);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.refusedKind(), c.kind);
    EXPECT_EQ(source.refusedError(), 0);
    // The library's open: the result for a path it cannot open, and what the path names.
    if (!HasFailure()) {
        Kavorin library;
        EXPECT_EQ(library.open_file(path.c_str()), Kavorin::kErrorOpen);
        EXPECT_EQ(library.source_fault().kind, Kavorin_source_fault::kNotRegularFile);
        EXPECT_EQ(library.source_fault().fileType, c.type);
        EXPECT_EQ(library.source_size(), -1);
    }
    if (holder >= 0)
        ::close(holder);
    if (path != "/dev/null") {
        ::unlink(path.c_str());
        ::rmdir(path.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFiles,
    ::testing::Values(
        SpecialCase{"named_pipe", raw::FileKind::Pipe, Kavorin_source_fault::kPipe},
        SpecialCase{"named_pipe_with_a_writer", raw::FileKind::Pipe, Kavorin_source_fault::kPipe},
        SpecialCase{"folder", raw::FileKind::Folder, Kavorin_source_fault::kFolder},
        SpecialCase{"socket", raw::FileKind::Socket, Kavorin_source_fault::kSocket},
        SpecialCase{"device", raw::FileKind::Device, Kavorin_source_fault::kDevice}),
    [](const ::testing::TestParamInfo<SpecialCase>& p) { return std::string(p.param.name); });

enum class Between { Rewrite, RewriteRenameAway, RewriteDelete, SameBytes, RenameAway, Delete };

struct SplitCase {
    const char* name;
    Between between;
    bool noChangeTime;
    bool loads;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class WriteDuringTheWholeRead : public ::testing::TestWithParam<SplitCase> {};

// A same-size rewrite with its times put back between the two halves of the whole-file read,
// in bytes no parser had read: the read holds half of each version. It fails with Io and the
// file counts as changed, also where the file system keeps no change time and where the file is
// renamed away or deleted after the write; the same bytes written again, or a file only renamed
// away or deleted, leave one version, which loads whole.
TEST_P(WriteDuringTheWholeRead, NeverLoadsTwoVersions) {
    const SplitCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = randomBytes(kCheckSize, 21);
    std::vector<std::uint8_t> other = bytes;
    for (std::size_t i = kCheckSize / 4; i < kCheckSize; i += 4096)
        other[i] ^= 0xA5; // in both halves, none in the first chunk the test reads
    const std::string path = tempPath(std::string("split-") + c.name + ".bin");
    const std::string moved = path + ".moved";
    writeFile(path, bytes);
    SourceReader source;
    source.openFile(path);
    EXPECT_EQ(source.view().at(10), bytes[10]);
    SplitWholeRead split(
        kCheckSize,
        [&] {
            ASSERT_TRUE(waitPastChangeTime(path));
            if (c.between == Between::Rewrite || c.between == Between::RewriteRenameAway ||
                c.between == Between::RewriteDelete)
                rewriteKeepingTimes(path, other);
            if (c.between == Between::SameBytes)
                rewriteKeepingTimes(path, bytes);
            if (c.between == Between::RewriteRenameAway || c.between == Between::RenameAway) {
                ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
            }
            if (c.between == Between::RewriteDelete || c.between == Between::Delete) {
                ASSERT_EQ(::unlink(path.c_str()), 0);
            }
        },
        c.noChangeTime);
    raw::ReadBuffer buffer;
    if (c.loads) {
        ASSERT_NO_THROW(source.loadWhole(buffer, UINT64_MAX));
        EXPECT_EQ(std::memcmp(source.view().data(), bytes.data(), bytes.size()), 0);
        EXPECT_FALSE(source.changedSinceOpen());
    } else {
        EXPECT_EQ(kindOf([&] { source.loadWhole(buffer, UINT64_MAX); }), RawErrorKind::Io);
        EXPECT_FALSE(source.isWhole());
        EXPECT_TRUE(source.changedSinceOpen());
    }
    EXPECT_TRUE(split.split());
    std::remove(path.c_str());
    std::remove(moved.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WriteDuringTheWholeRead,
    ::testing::Values(SplitCase{"rewritten", Between::Rewrite, false, false},
                      SplitCase{"rewritten_then_renamed_away", Between::RewriteRenameAway, false, false},
                      SplitCase{"rewritten_then_deleted", Between::RewriteDelete, false, false},
                      SplitCase{"rewritten_no_change_time", Between::Rewrite, true, false},
                      SplitCase{"rewritten_renamed_away_no_change_time", Between::RewriteRenameAway, true,
                                false},
                      SplitCase{"same_bytes_written_no_change_time", Between::SameBytes, true, true},
                      SplitCase{"renamed_away", Between::RenameAway, false, true},
                      SplitCase{"deleted", Between::Delete, false, true},
                      SplitCase{"deleted_no_change_time", Between::Delete, true, true}),
    [](const ::testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });

} // namespace
