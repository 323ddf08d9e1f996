// The library's boundary: every failure is a non-zero result with a reason, never an exception
// or a crash; paths in UTF-8 and wide characters; the buffer limit; frame-size caps.

#include "raw/kavorin.h"
#include "raw/io/source_reader.h"

#include "support/synthetic_dng.h"

#include <gtest/gtest.h>

#include <cerrno>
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

rawtest::DngFile smallDng() {
    rawtest::DngSpec spec;
    spec.width = 40;
    spec.height = 30;
    return rawtest::buildDng(spec);
}

// A DNG whose IFD0 claims width x height while holding a tiny strip.
std::vector<std::uint8_t> claimingDng(std::uint32_t width, std::uint32_t height) {
    rawtest::TiffBuilder b;
    b.bytes(0, 0xC612, {1, 4, 0, 0});
    b.longs(0, 0x0100, {width});
    b.longs(0, 0x0101, {height});
    b.shorts(0, 0x0102, {16});
    b.shorts(0, 0x0103, {1});
    b.shorts(0, 0x0106, {32803});
    b.shorts(0, 0x828D, {2, 2});
    b.bytes(0, 0x828E, {0, 1, 1, 2});
    b.longs(0, 0x0116, {height});
    b.blobOffsets(0, 0x0111, {b.blob(std::vector<std::uint8_t>(64, 7))}, 0x0117);
    return b.build();
}

struct FailureCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int expected;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class OpenFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OpenFailure, ReturnsTheReasonAndLeavesNoFrame) {
    const FailureCase& c = GetParam();
    Kavorin raw;
    EXPECT_EQ(raw.open_buffer(c.bytes.data(), c.bytes.size()), c.expected);
    EXPECT_NE(std::strlen(raw.lastError()), 0u);
    EXPECT_NE(raw.unpack(), 0);
    EXPECT_EQ(raw.frameSamples, nullptr);
    EXPECT_EQ(raw.COLOR(0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, OpenFailure,
    ::testing::Values(
        FailureCase{"empty", {}, Kavorin::kErrorUnsupported},
        FailureCase{"text_file", {'h', 'e', 'l', 'l', 'o', '\n'}, Kavorin::kErrorUnsupported},
        FailureCase{"tiff_header_only", {'I', 'I', 42, 0, 8, 0, 0, 0}, Kavorin::kErrorTruncated},
        FailureCase{"frame_over_the_width_cap", claimingDng(65535, 2), Kavorin::kErrorTooLarge},
        FailureCase{"frame_over_the_pixel_cap", claimingDng(16000, 16000), Kavorin::kErrorTooLarge},
        FailureCase{"raf_header_cut", {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W', ' '},
                    Kavorin::kErrorTruncated}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// One object decodes file after file into the frame memory it keeps: each frame holds exactly
// its own file's samples, whether the memory was used before by a larger frame, had to grow for
// a larger one, or held a frame when a decode in between failed.
TEST(Kavorin, EachFileOfASequenceGetsExactlyItsOwnSamples) {
    auto dng = [](unsigned width, unsigned height, std::uint32_t seed) {
        rawtest::DngSpec spec;
        spec.width = width;
        spec.height = height;
        spec.bits = 14;
        spec.seed = seed;
        return rawtest::buildDng(spec);
    };
    // 2400 x 2000 samples lie above the size that takes huge pages.
    const rawtest::DngFile large = dng(2400, 2000, 3);
    const rawtest::DngFile small = dng(40, 30, 4);
    const rawtest::DngFile larger = dng(2600, 2000, 5);
    const std::vector<std::uint8_t> broken = claimingDng(64, 64);
    const std::vector<const rawtest::DngFile*> sequence = {&large, &small, nullptr, &larger,
                                                           &small, &large};
    Kavorin raw;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (sequence[i] == nullptr) {
            ASSERT_EQ(raw.open_buffer(broken.data(), broken.size()), 0) << raw.lastError();
            EXPECT_NE(raw.unpack(), 0);
            EXPECT_EQ(raw.frameSamples, nullptr);
            continue;
        }
        const rawtest::DngFile& file = *sequence[i];
        ASSERT_EQ(raw.open_buffer(file.bytes.data(), file.bytes.size()), 0) << raw.lastError();
        ASSERT_EQ(raw.unpack(), 0) << i << ": " << raw.lastError();
        ASSERT_EQ(std::size_t(raw.frameColumns) * raw.frameRows, file.frame.size());
        EXPECT_EQ(std::memcmp(raw.frameSamples, file.frame.data(), file.frame.size() * 2), 0)
            << "file " << i;
        raw.recycle();
        EXPECT_EQ(raw.frameSamples, nullptr);
    }
    raw.releaseReadBuffer();
    ASSERT_EQ(raw.open_buffer(small.bytes.data(), small.bytes.size()), 0);
    ASSERT_EQ(raw.unpack(), 0);
    EXPECT_EQ(std::memcmp(raw.frameSamples, small.frame.data(), small.frame.size() * 2), 0);
}

struct OpenFailureCase {
    const char* name;
    int refusal; // the system error every open fails with, 0 for none
    bool missing;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class UnopenablePath : public ::testing::TestWithParam<OpenFailureCase> {};

// A path the system does not let the library open is kErrorOpen, told apart from a file that
// opens but does not decode; the object stays usable for the next file.
TEST_P(UnopenablePath, IsAnOpenError) {
    const OpenFailureCase& c = GetParam();
    const std::string path = tempPath(std::string("open-failure-") + c.name + ".dng");
    if (!c.missing)
        writeFile(path, smallDng().bytes);
    Kavorin raw;
    raw::SourceReader::setOpenFailureForTesting(c.refusal);
    const int opened = raw.open_file(path.c_str());
    raw::SourceReader::setOpenFailureForTesting(0);
    EXPECT_EQ(opened, Kavorin::kErrorOpen);
    EXPECT_NE(std::strlen(raw.lastError()), 0u);
    EXPECT_EQ(raw.source_size(), -1);
    EXPECT_EQ(raw.unpack(), Kavorin::kErrorNotOpen);
    EXPECT_EQ(raw.unpack_thumb(), Kavorin::kErrorNotOpen);
    if (!c.missing) {
        ASSERT_EQ(raw.open_file(path.c_str()), 0) << raw.lastError();
        EXPECT_EQ(raw.unpack(), 0) << raw.lastError();
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnopenablePath,
    ::testing::Values(OpenFailureCase{"missing", 0, true},
                      OpenFailureCase{"no_permission", EACCES, false},
                      OpenFailureCase{"not_permitted", EPERM, false}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& p) { return std::string(p.param.name); });

TEST(Kavorin, AFolderOrNoPathIsAnOpenError) {
    Kavorin raw;
    EXPECT_EQ(raw.open_file(::testing::TempDir().c_str()), Kavorin::kErrorOpen);
    EXPECT_EQ(raw.open_file(static_cast<const char*>(nullptr)), Kavorin::kErrorOpen);
    EXPECT_EQ(raw.open_file(static_cast<const wchar_t*>(nullptr)), Kavorin::kErrorOpen);
}

TEST(Kavorin, OpensNonAsciiPathsInUtf8AndWideForm) {
    const rawtest::DngFile dng = smallDng();
    const std::string path = tempPath("\xC3\x9C" "bung-\xE6\x97\xA5\xE6\x9C\xAC.dng"); // "Übung-日本"
    writeFile(path, dng.bytes);
    Kavorin raw;
    ASSERT_EQ(raw.open_file(path.c_str()), 0) << raw.lastError();
    EXPECT_EQ(raw.frameColumns, 40);
    std::wstring wide;
    for (const char* p = path.c_str(); *p;) {
        // Decode the UTF-8 path into wide characters.
        unsigned char c = static_cast<unsigned char>(*p++);
        std::uint32_t code = c;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        code = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : more == 1 ? c & 0x1F : c;
        while (more-- > 0)
            code = (code << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
        wide += static_cast<wchar_t>(code);
    }
    Kavorin viaWide;
    ASSERT_EQ(viaWide.open_file(wide.c_str()), 0) << viaWide.lastError();
    EXPECT_EQ(viaWide.frameRows, 30);
    std::remove(path.c_str());
}

TEST(Kavorin, UnpackHonoursTheBufferLimit) {
    const rawtest::DngFile dng = smallDng();
    Kavorin raw;
    ASSERT_EQ(raw.open_buffer(dng.bytes.data(), dng.bytes.size(), 40 * 30 * 2 - 1), 0);
    EXPECT_EQ(raw.unpack(), Kavorin::kErrorTooLarge);
    EXPECT_EQ(raw.frameSamples, nullptr);
    ASSERT_EQ(raw.open_buffer(dng.bytes.data(), dng.bytes.size(), 40 * 30 * 2), 0);
    EXPECT_EQ(raw.unpack(), 0);
}

TEST(Kavorin, AClaimedFrameWithoutItsDataFailsToUnpack) {
    // 4000 x 3000 samples claimed, 64 bytes present: refused before a frame-sized read.
    const auto bytes = claimingDng(4000, 3000);
    Kavorin raw;
    ASSERT_EQ(raw.open_buffer(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(raw.unpack(), Kavorin::kErrorTruncated);
    EXPECT_NE(std::strlen(raw.lastError()), 0u);
    EXPECT_EQ(raw.frameSamples, nullptr);
}

TEST(Kavorin, ClosingTheInputKeepsTheFieldsAndStopsUnpack) {
    const rawtest::DngFile dng = smallDng();
    Kavorin raw;
    ASSERT_EQ(raw.open_buffer(dng.bytes.data(), dng.bytes.size()), 0);
    raw.recycle_datastream();
    EXPECT_EQ(raw.frameColumns, 40);
    EXPECT_STREQ(raw.makeText, "Synthetic");
    EXPECT_EQ(raw.unpack(), Kavorin::kErrorNotOpen);
    raw.recycle();
    EXPECT_EQ(raw.frameColumns, 0);
    EXPECT_STREQ(raw.makeText, "");
}

TEST(Kavorin, ColorWrapsNegativeAndLargeCoordinates) {
    const rawtest::DngFile dng = smallDng();
    Kavorin raw;
    ASSERT_EQ(raw.open_buffer(dng.bytes.data(), dng.bytes.size()), 0);
    EXPECT_EQ(raw.COLOR(0, 0), 0);
    EXPECT_EQ(raw.COLOR(0, 1), 1);
    EXPECT_EQ(raw.COLOR(1, 0), 3);
    EXPECT_EQ(raw.COLOR(1, 1), 2);
    EXPECT_EQ(raw.COLOR(-1, -1), 2);
    EXPECT_EQ(raw.COLOR(1001, 2000), 3);
}

// A small CFA DNG with the given make, model and Exif orientation (nothing when 0).
std::vector<std::uint8_t> namedDng(const char* make, const char* model, std::uint16_t orientation) {
    rawtest::TiffBuilder b;
    b.bytes(0, 0xC612, {1, 4, 0, 0});
    if (make[0] != 0)
        b.ascii(0, 0x010F, make);
    if (model[0] != 0)
        b.ascii(0, 0x0110, model);
    if (orientation != 0)
        b.shorts(0, 0x0112, {orientation});
    b.longs(0, 0x0100, {40});
    b.longs(0, 0x0101, {30});
    b.shorts(0, 0x0102, {16});
    b.shorts(0, 0x0103, {1});
    b.shorts(0, 0x0106, {32803});
    b.shorts(0, 0x828D, {2, 2});
    b.bytes(0, 0x828E, {0, 1, 1, 2});
    b.longs(0, 0x0116, {30});
    b.blobOffsets(0, 0x0111, {b.blob(std::vector<std::uint8_t>(40 * 30 * 2, 7))}, 0x0117);
    return b.build();
}

// The library's orientation code says how the frame is to be turned (3 by 180 degrees, 5 by 90
// degrees counter-clockwise, 6 by 90 degrees clockwise); a mirrored Exif value keeps the turn
// that puts its top edge up.
TEST(Kavorin, OrientationCodeOfEveryExifOrientation) {
    const struct {
        std::uint16_t exif;
        int code;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 3}, {5, 6}, {6, 6}, {7, 5}, {8, 5}, {9, 0}};
    for (const auto& c : cases) {
        const auto bytes = namedDng("Canon", "Canon EOS 5D", c.exif);
        Kavorin raw;
        ASSERT_EQ(raw.open_buffer(bytes.data(), bytes.size()), 0) << raw.lastError();
        EXPECT_EQ(raw.orientationCode, c.code) << "Exif orientation " << c.exif;
    }
}

// The model text does not repeat the maker's name (its whole make or first word, any letter
// case, followed by a blank); other models stay as the camera wrote them.
TEST(Kavorin, ModelTextWithoutTheMakersName) {
    const struct {
        const char* make;
        const char* model;
        const char* expected;
    } cases[] = {
        {"Canon", "Canon EOS 30D", "EOS 30D"},
        {"NIKON CORPORATION", "NIKON D7100", "D7100"},
        {"PENTAX Corporation", "PENTAX K-5", "K-5"},
        {"PENTAX", "PENTAX K10D", "K10D"},
        {"Leica Camera AG", "LEICA M MONOCHROM", "M MONOCHROM"},
        {"Phase One", "Phase One IQ4", "IQ4"},
        {"SONY", "SLT-A55V", "SLT-A55V"},
        {"FUJIFILM", "X-T2", "X-T2"},
        {"RICOH IMAGING COMPANY, LTD.", "PENTAX K-3 II", "PENTAX K-3 II"},
        {"Canon", "Canon", "Canon"},
        {"Canon", "CanonEOS", "CanonEOS"},
        {"", "Canon EOS 30D", "Canon EOS 30D"},
        {"Canon", "", ""},
    };
    for (const auto& c : cases) {
        const auto bytes = namedDng(c.make, c.model, 1);
        Kavorin raw;
        ASSERT_EQ(raw.open_buffer(bytes.data(), bytes.size()), 0) << raw.lastError();
        EXPECT_STREQ(raw.modelText, c.expected) << c.make << " / " << c.model;
    }
}

} // namespace
