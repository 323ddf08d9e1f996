// Files built to break the reader fail with a reason and leave no frame: an empty directory chain,
// directories that point back at themselves with no raw image, strips that all use one row's bytes,
// lossless JPEG data too small for its frame, and a source cut short between open and unpack. The
// same object then opens and decodes a sound file.

#include "raw/kavorin.h"

#include "support/hostile_files.h"
#include "support/synthetic_dng.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-" + name;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

rawtest::DngFile soundDng() {
    rawtest::DngSpec spec;
    spec.width = 64;
    spec.height = 48;
    return rawtest::buildDng(spec);
}

void expectSoundFileDecodes(Kavorin& raw) {
    const rawtest::DngFile dng = soundDng();
    ASSERT_EQ(raw.open_buffer(dng.bytes.data(), dng.bytes.size()), 0) << raw.lastError();
    ASSERT_EQ(raw.unpack(), 0) << raw.lastError();
    EXPECT_EQ(std::vector<std::uint16_t>(raw.frameSamples, raw.frameSamples + dng.frame.size()), dng.frame);
}

struct HostileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int openResult;   // expected result of open_buffer
    int unpackResult; // expected result of unpack when the open succeeds
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, FailsWithItsReasonAndTheNextFileDecodes) {
    const HostileCase& c = GetParam();
    Kavorin raw;
    EXPECT_EQ(raw.open_buffer(c.bytes.data(), c.bytes.size()), c.openResult) << raw.lastError();
    if (c.openResult == 0)
        EXPECT_EQ(raw.unpack(), c.unpackResult) << raw.lastError();
    EXPECT_NE(std::strlen(raw.lastError()), 0u);
    EXPECT_EQ(raw.frameSamples, nullptr);
    expectSoundFileDecodes(raw);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFile,
    ::testing::Values(
        HostileCase{"first_directory_offset_zero", rawtest::tiffWithoutDirectories(), Kavorin::kErrorCorrupt, 0},
        HostileCase{"looping_directories_without_raw_image", rawtest::dngLoopingWithoutRawDirectory(),
                    Kavorin::kErrorTruncated, 0},
        HostileCase{"strips_all_on_one_row", rawtest::dngStripsOnOneRow(), 0, Kavorin::kErrorCorrupt},
        HostileCase{"lossless_data_too_small", rawtest::dngLosslessDataTooSmall(), 0, Kavorin::kErrorCorrupt}),
    [](const ::testing::TestParamInfo<HostileCase>& p) { return std::string(p.param.name); });

// The strips-on-one-row file is about 75 KB and claims a 125 MB frame.
TEST(HostileFile, OneRowFileIsSmallAndClaimsALargeFrame) {
    const std::vector<std::uint8_t> bytes = rawtest::dngStripsOnOneRow();
    EXPECT_LT(bytes.size(), 80000u);
    Kavorin raw;
    ASSERT_EQ(raw.open_buffer(bytes.data(), bytes.size()), 0) << raw.lastError();
    EXPECT_EQ(raw.frameColumns, rawtest::kOneRowWidth);
    EXPECT_EQ(raw.frameRows, rawtest::kOneRowHeight);
    EXPECT_EQ(raw.mosaicCode, 1030u);
}

// Strips that each hold their own row, the same frame otherwise, decode: only shared bytes fail.
TEST(HostileFile, StripsOfTheirOwnRowsDecode) {
    rawtest::DngSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.rowsPerStrip = 1;
    const rawtest::DngFile dng = rawtest::buildDng(spec);
    Kavorin raw;
    ASSERT_EQ(raw.open_buffer(dng.bytes.data(), dng.bytes.size()), 0) << raw.lastError();
    ASSERT_EQ(raw.unpack(), 0) << raw.lastError();
}

// A file cut short after it was opened fails to unpack (nothing reads past its new end), and the
// same object goes on with the next file.
TEST(HostileFile, SourceCutBetweenOpenAndUnpackFails) {
    const std::string path = tempPath("cut-after-open.dng");
    const rawtest::DngFile dng = soundDng();
    writeFile(path, dng.bytes);
    Kavorin raw;
    ASSERT_EQ(raw.open_file(path.c_str()), 0) << raw.lastError();
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    EXPECT_EQ(raw.unpack(), Kavorin::kErrorIo);
    EXPECT_EQ(raw.frameSamples, nullptr);
    EXPECT_NE(std::strlen(raw.lastError()), 0u);
    writeFile(path, dng.bytes);
    ASSERT_EQ(raw.open_file(path.c_str()), 0) << raw.lastError();
    EXPECT_EQ(raw.unpack(), 0) << raw.lastError();
    std::remove(path.c_str());
}

} // namespace
