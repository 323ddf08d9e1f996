/*
 * Checks FileMap, which loads a file's bytes and exposes them through a view whose at() throws
 * RawError past the end. The tests cover a non-ASCII file name and moves, empty, missing and
 * folder paths, and a size limit. They also cover detecting a file that changed after opening,
 * reading into a caller-kept ReadBuffer that keeps its capacity between files, and a map over a
 * buffer it owns.
 */
#include "raw/io/file_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using raw::FileMap;
using raw::RawError;
using raw::RawErrorKind;

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-" + name;
}

TEST(FileMap, ReadsAFileWithANonAsciiName) {
    const std::string path = tempPath("Bild-\xC3\xA4\xE2\x82\xAC.cr2");
    {
        std::ofstream out(path, std::ios::binary);
        // The size is given explicitly because the data holds a NUL byte, so that all 7 bytes are
        // written.
        out.write("II*\0abc", 7);
    }
    FileMap map = FileMap::open(path);
    ASSERT_EQ(map.size(), 7u);
    EXPECT_EQ(map.view().at(0), 'I');
    EXPECT_EQ(map.view().at(6), 'c');
    FileMap moved = std::move(map);
    EXPECT_EQ(moved.view().at(2), '*');
    std::remove(path.c_str());
}

TEST(FileMap, EmptyFileAndMissingFile) {
    const std::string path = tempPath("empty.dng");
    { std::ofstream out(path, std::ios::binary); }
    FileMap map = FileMap::open(path);
    EXPECT_EQ(map.size(), 0u);
    // An empty map opens without error but has no valid index.
    EXPECT_THROW(map.view().at(0), RawError);
    std::remove(path.c_str());
    // Opening the path after it is removed must throw a RawError of kind Io. ADD_FAILURE records
    // the case where nothing is thrown.
    try {
        (void)FileMap::open(path);
        ADD_FAILURE();
    } catch (const RawError& e) {
        EXPECT_EQ(e.kind(), RawErrorKind::Io);
    }
    EXPECT_THROW((void)FileMap::open(::testing::TempDir()), RawError); // a folder
}

// The bytes are a copy: a file cut short after open leaves them whole (no SIGBUS on a read), and
// the change is reported. A file over the limit is refused before anything is read.
TEST(FileMap, KeepsItsBytesWhenTheFileShrinksAndTellsTheChange) {
    const std::string path = tempPath("shrinking.dng");
    const std::string content(200000, 'x');
    {
        std::ofstream out(path, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    FileMap map = FileMap::open(path);
    EXPECT_FALSE(map.changedSinceOpen());
    // Cuts the file to 10 bytes while the map is still open. The map keeps all 200000 bytes.
    ASSERT_EQ(::truncate(path.c_str(), 10), 0);
    EXPECT_TRUE(map.changedSinceOpen());
    ASSERT_EQ(map.size(), content.size());
    EXPECT_EQ(map.view().at(content.size() - 1), 'x');
    FileMap moved = std::move(map);
    EXPECT_TRUE(moved.changedSinceOpen());
    // The moved-from map no longer reports the change.
    EXPECT_FALSE(map.changedSinceOpen());
    try {
        (void)FileMap::open(path, 9);
        ADD_FAILURE();
    } catch (const RawError& e) {
        EXPECT_EQ(e.kind(), RawErrorKind::TooLarge);
    }
    EXPECT_EQ(FileMap::open(path, 10).size(), 10u);
    std::remove(path.c_str());
}

// Files read one after another into a kept buffer: each map shows its own file's bytes and size,
// a smaller file reuses the memory of a larger one, an empty file is still open.
TEST(FileMap, ReadsFilesIntoAKeptBuffer) {
    raw::ReadBuffer buffer;
    const std::string big = tempPath("big.nef"), small = tempPath("small.nef"),
                      empty = tempPath("empty.nef");
    {
        std::ofstream(big, std::ios::binary) << std::string(300000, 'b');
        std::ofstream(small, std::ios::binary) << "IIxxsmall";
        std::ofstream(empty, std::ios::binary);
    }
    {
        FileMap map = FileMap::open(big, UINT64_MAX, &buffer);
        ASSERT_EQ(map.size(), 300000u);
        EXPECT_EQ(map.view().at(299999), 'b');
    }
    const std::size_t capacity = buffer.capacity();
    EXPECT_GE(capacity, 300001u);
    {
        FileMap map = FileMap::open(small, UINT64_MAX, &buffer);
        ASSERT_EQ(map.size(), 9u);
        EXPECT_EQ(map.view().at(4), 's');
        // Index 9 throws even though the buffer has room for at least 300001 bytes, because the
        // view ends at this file's size.
        EXPECT_THROW(map.view().at(9), RawError);
        // A smaller file reuses the buffer without shrinking it.
        EXPECT_EQ(buffer.capacity(), capacity);
        FileMap moved = std::move(map);
        EXPECT_EQ(moved.view().at(8), 'l');
    }
    {
        FileMap map = FileMap::open(empty, UINT64_MAX, &buffer);
        EXPECT_TRUE(map.isOpen());
        EXPECT_EQ(map.size(), 0u);
    }
    buffer.release();
    EXPECT_EQ(buffer.capacity(), 0u);
    for (const std::string& path : {big, small, empty})
        std::remove(path.c_str());
}

TEST(FileMap, OwnsABuffer) {
    FileMap map = FileMap::fromBuffer({1, 2, 3});
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.view().at(2), 3);
    EXPECT_FALSE(map.changedSinceOpen());
}

} // namespace
