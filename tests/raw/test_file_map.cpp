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

TEST(FileMap, MapsAFileWithANonAsciiName) {
    const std::string path = tempPath("Bild-\xC3\xA4\xE2\x82\xAC.cr2");
    {
        std::ofstream out(path, std::ios::binary);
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
    EXPECT_THROW(map.view().at(0), RawError);
    std::remove(path.c_str());
    try {
        (void)FileMap::open(path);
        ADD_FAILURE();
    } catch (const RawError& e) {
        EXPECT_EQ(e.kind(), RawErrorKind::Io);
    }
    EXPECT_THROW((void)FileMap::open(::testing::TempDir()), RawError); // a folder
}

TEST(FileMap, OwnsABuffer) {
    FileMap map = FileMap::fromBuffer({1, 2, 3});
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.view().at(2), 3);
}

} // namespace
