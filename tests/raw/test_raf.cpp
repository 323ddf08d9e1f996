// Fujifilm RAF through the library's boundary. Synthetic files in the layouts of real X-Trans and
// Bayer bodies (header, metadata directory, raw-section directory, EXIF in the embedded JPEG):
// uncompressed ones must decode to exactly the samples dcraw dumps from the same file, with COLOR
// agreeing with dcraw's filter pattern at every position of the 6 x 6 tile. dcraw cannot read
// Fujifilm's compressed raw data, so compressed files are checked only against the test-side
// encoder that made them: no outside decoder has checked that path.

#include "raw/kavorin.h"

#include "support/fuji_compressed_encoder.h"
#include "support/raf_builder.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using rawtest::RafBody;

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-" + name;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// dcraw's filter pattern of the image it keeps ("Filter pattern: GGRGGB/GGBGGR/..." or "RG/GB"):
// one string per pattern row; empty when dcraw prints none.
std::vector<std::string> dcrawFilterRows(const std::string& path) {
    std::vector<std::string> rows;
    FILE* pipe = ::popen(("dcraw -i -v '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return rows;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string s(line);
        const std::string key = "Filter pattern: ";
        if (s.rfind(key, 0) != 0)
            continue;
        s = s.substr(key.size());
        std::string row;
        for (char ch : s) {
            if (ch == '/' || ch == '\n') {
                if (!row.empty())
                    rows.push_back(row);
                row.clear();
            } else {
                row += ch;
            }
        }
    }
    ::pclose(pipe);
    return rows;
}

struct UncompressedCase {
    const char* name;
    RafBody (*body)(std::uint16_t, std::uint16_t);
    std::uint32_t mosaicCode;
    std::uint16_t orientation;  // the Exif Orientation of the embedded JPEG
    int orientationCode;        // the library's code for it
};

// exiftool's reading of tags, one value per line in the order asked.
std::vector<std::string> exiftoolValues(const std::string& path, const std::string& tags) {
    std::vector<std::string> values;
    FILE* pipe = ::popen(("exiftool -s -s -s " + tags + " '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return values;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        values.push_back(s);
    }
    ::pclose(pipe);
    return values;
}

void PrintTo(const UncompressedCase& c, std::ostream* os) { *os << c.name; }

class RafUncompressed : public ::testing::TestWithParam<UncompressedCase> {};

TEST_P(RafUncompressed, MatchesDcrawSampleForSampleAndColourForColour) {
    if (!rawtest::haveProgram("dcraw"))
        GTEST_SKIP() << "dcraw is not installed";
    const UncompressedCase& c = GetParam();
    RafBody body = c.body(1560, 1032);
    body.orientation = c.orientation;
    const auto frame = rawtest::randomFrame(std::size_t(body.frameColumns) * body.frameRows,
                                            body.bits, 11);
    const std::string path = tempPath(std::string(c.name) + ".raf");
    writeFile(path, rawtest::buildRaf(body, frame));

    Kavorin raw;
    ASSERT_EQ(raw.open_file(path.c_str()), 0) << raw.lastError();
    EXPECT_STREQ(raw.makeText, "FUJIFILM");
    EXPECT_EQ(std::string(raw.modelText), body.model);
    EXPECT_EQ(std::string(raw.bodySerialText), body.bodySerial);
    EXPECT_EQ(std::string(raw.internalSerialText), body.internalSerial);
    EXPECT_EQ(raw.frameColumns, body.frameColumns);
    EXPECT_EQ(raw.frameRows, body.frameRows);
    EXPECT_EQ(raw.visibleLeft, body.cropLeft);
    EXPECT_EQ(raw.visibleTop, body.cropTop);
    EXPECT_EQ(raw.visibleColumns, body.cropColumns);
    EXPECT_EQ(raw.visibleRows, body.cropRows);
    EXPECT_EQ(raw.mosaicCode, c.mosaicCode);
    EXPECT_EQ(raw.colorCount, 3);
    EXPECT_EQ(raw.sampleMaximum, (1u << body.bits) - 1);
    EXPECT_EQ(raw.thumbKind, 1);
    EXPECT_EQ(raw.orientationCode, c.orientationCode);
    EXPECT_FLOAT_EQ(raw.exposureSeconds, 1.0f / 250);
    EXPECT_FLOAT_EQ(raw.apertureFNumber, 5.6f);

    // The same names, serials, orientation and crop as exiftool reads them.
    if (rawtest::haveProgram("exiftool")) {
        const auto v = exiftoolValues(path, "-Model -SerialNumber -InternalSerialNumber "
                                            "-Orientation# -RawImageCropTopLeft "
                                            "-RawImageCroppedSize -RawImageFullSize");
        ASSERT_EQ(v.size(), 7u);
        EXPECT_EQ(v[0], raw.modelText);
        EXPECT_EQ(v[1], raw.bodySerialText);
        EXPECT_EQ(v[2], raw.internalSerialText);
        EXPECT_EQ(v[3], std::to_string(c.orientation));
        EXPECT_EQ(v[4], std::to_string(raw.visibleTop) + " " + std::to_string(raw.visibleLeft));
        EXPECT_EQ(v[5], std::to_string(raw.visibleColumns) + "x" + std::to_string(raw.visibleRows));
        EXPECT_EQ(v[6], std::to_string(raw.frameColumns) + "x" + std::to_string(raw.frameRows));
    }
    ASSERT_EQ(raw.unpack(), 0) << raw.lastError();
    ASSERT_NE(raw.frameSamples, nullptr);

    // The whole frame comes back as written.
    const std::size_t pitch = raw.frameRowBytes / 2;
    for (std::uint32_t r = 0; r < body.frameRows; ++r)
        ASSERT_EQ(0, std::memcmp(raw.frameSamples + r * pitch, &frame[r * body.frameColumns],
                                 body.frameColumns * 2u))
            << "row " << r;

    // dcraw keeps an image of its own size inside the frame: find it and compare every sample.
    const rawtest::Pgm dump = rawtest::dcrawRawDump(path);
    ASSERT_FALSE(dump.samples.empty()) << "dcraw could not read " << path;
    ASSERT_LE(dump.width, body.frameColumns);
    ASSERT_LE(dump.height, body.frameRows);
    bool found = false;
    unsigned top = 0, left = 0;
    for (unsigned t = 0; t + dump.height <= body.frameRows && !found; ++t)
        for (unsigned l = 0; l + dump.width <= body.frameColumns && !found; ++l) {
            bool same = true;
            for (unsigned y = 0; y < dump.height && same; ++y)
                same = std::memcmp(&dump.samples[std::size_t(y) * dump.width],
                                   raw.frameSamples + (t + y) * pitch + l, dump.width * 2u) == 0;
            if (same)
                found = true, top = t, left = l;
        }
    ASSERT_TRUE(found) << "dcraw's image is not inside our frame";

    // dcraw's pattern starts at its image's top-left corner, which is frame (top, left).
    const auto pattern = dcrawFilterRows(path);
    ASSERT_FALSE(pattern.empty());
    for (unsigned r = 0; r < 6; ++r)
        for (unsigned col = 0; col < 6; ++col) {
            const std::string& row = pattern[r % pattern.size()];
            const char letter = row[col % row.size()];
            const int expected = letter == 'R' ? 0 : letter == 'B' ? 2 : 1;
            int ours = raw.COLOR(int(top + r), int(left + col));
            if (ours == 3)
                ours = 1; // the second green of a Bayer mosaic
            EXPECT_EQ(ours, expected) << "frame position " << top + r << "," << left + col;
            EXPECT_EQ(ours, rawtest::bodyColor(body, top + r, left + col));
        }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, RafUncompressed,
    ::testing::Values(UncompressedCase{"XT2_XTrans14BitWords", rawtest::xt2Body, 9, 1, 0},
                      UncompressedCase{"XE2_XTrans14BitWordsOtherPhase", rawtest::xe2Body, 9, 6, 6},
                      UncompressedCase{"XPro1_XTrans12BitPacked", rawtest::xpro1Body, 9, 8, 5},
                      UncompressedCase{"GFX50S_BayerRGGB14BitWords", rawtest::gfx50sBody, 1030, 3, 3}),
    [](const ::testing::TestParamInfo<UncompressedCase>& p) { return std::string(p.param.name); });

// Per-position black levels: X-Trans files keep all 36 (position n of the tile anchored at the
// frame origin takes entry 41 - n), Bayer files one per colour.
TEST(RafLevels, BlackPatternFollowsTheRawSectionLevels) {
    RafBody xt = rawtest::xt2Body(780, 516);
    const auto frame = rawtest::randomFrame(std::size_t(780) * 516, 14, 1);
    Kavorin raw;
    auto bytes = rawtest::buildRaf(xt, frame);
    ASSERT_EQ(raw.open_buffer(bytes.data(), bytes.size()), 0) << raw.lastError();
    EXPECT_EQ(raw.blackPattern[4], 6u);
    EXPECT_EQ(raw.blackPattern[5], 6u);
    for (unsigned n = 0; n < 36; ++n)
        EXPECT_EQ(raw.blackBase + raw.blackPattern[41 - n], xt.black[n]) << "position " << n;

    RafBody gfx = rawtest::gfx50sBody(780, 516);
    bytes = rawtest::buildRaf(gfx, frame);
    ASSERT_EQ(raw.open_buffer(bytes.data(), bytes.size()), 0) << raw.lastError();
    for (unsigned i = 0; i < 4; ++i) {
        const int colour = raw.COLOR(int(i / 2), int(i % 2));
        EXPECT_EQ(raw.blackBase + raw.blackPattern[colour], gfx.black[i]) << "colour " << colour;
    }
}

// The tag store of a RAF file ends with flags 3: the header's format version (key 0x100001,
// non-zero) and records of the RAF directory (keys with 0x30000) both reach the callback.
TEST(RafTags, ReportsTheHeaderVersionAndDirectoryRecords) {
    struct Seen {
        std::set<int> keys;
    } seen;
    Kavorin raw;
    raw.set_exifparser_handler(
        [](void* context, int tag, int, int, unsigned, Kavorin_abstract_datastream*, std::int64_t) {
            static_cast<Seen*>(context)->keys.insert(tag);
        },
        &seen);
    const RafBody body = rawtest::xt2Body(780, 516);
    const auto bytes = rawtest::buildRaf(body, rawtest::randomFrame(std::size_t(780) * 516, 14, 2));
    ASSERT_EQ(raw.open_buffer(bytes.data(), bytes.size()), 0) << raw.lastError();
    EXPECT_TRUE(seen.keys.count(0x100001));
    EXPECT_TRUE(seen.keys.count(0x30000 | 0x131));
    EXPECT_TRUE(seen.keys.count(0xA431)); // body serial from the embedded JPEG's Exif IFD
}

struct CompressedCase {
    const char* name;
    RafBody (*body)(std::uint16_t, std::uint16_t);
    int bits;
    std::uint16_t columns, rows;
};

void PrintTo(const CompressedCase& c, std::ostream* os) { *os << c.name; }

class RafCompressed : public ::testing::TestWithParam<CompressedCase> {};

std::vector<std::uint8_t> compressedRaf(const CompressedCase& c, std::vector<std::uint16_t>& frame) {
    RafBody body = c.body(c.columns, c.rows);
    body.bits = c.bits;
    body.samples = rawtest::RafSamples::Compressed;
    frame = rawtest::randomFrame(std::size_t(c.columns) * c.rows, c.bits, 5);
    // Smooth the noise so that most codes are short, as in real pictures.
    for (std::size_t i = 1; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint16_t>((frame[i - 1] * 7u + frame[i]) / 8u);
    std::array<std::uint8_t, 36> tile{};
    for (unsigned r = 0; r < 6; ++r)
        for (unsigned col = 0; col < 6; ++col)
            tile[r * 6 + col] = static_cast<std::uint8_t>(rawtest::bodyColor(body, r, col));
    const auto strip =
        rawtest::encodeFujiCompressed(frame, c.columns, c.rows, body.xtrans, tile, c.bits);
    return rawtest::buildRafWithPayload(body, strip);
}

TEST_P(RafCompressed, DecodesToTheEncodedFrame) {
    const CompressedCase& c = GetParam();
    std::vector<std::uint16_t> frame;
    const auto bytes = compressedRaf(c, frame);
    Kavorin raw;
    ASSERT_EQ(raw.open_buffer(bytes.data(), bytes.size()), 0) << raw.lastError();
    ASSERT_EQ(raw.unpack(), 0) << raw.lastError();
    const std::size_t pitch = raw.frameRowBytes / 2;
    for (std::uint32_t r = 0; r < c.rows; ++r)
        ASSERT_EQ(0, std::memcmp(raw.frameSamples + r * pitch, &frame[r * c.columns], c.columns * 2u))
            << "row " << r;
}

TEST_P(RafCompressed, CutFileIsRefused) {
    const CompressedCase& c = GetParam();
    std::vector<std::uint16_t> frame;
    auto bytes = compressedRaf(c, frame);
    bytes.resize(bytes.size() - bytes.size() / 20);
    Kavorin raw;
    const int opened = raw.open_buffer(bytes.data(), bytes.size());
    if (opened == 0)
        EXPECT_NE(raw.unpack(), 0);
    EXPECT_NE(std::strlen(raw.lastError()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, RafCompressed,
    ::testing::Values(CompressedCase{"XT2_XTrans14TwoBlocks", rawtest::xt2Body, 14, 1560, 516},
                      CompressedCase{"XT3_XTrans12OneBlock", rawtest::xt3Body, 12, 720, 258},
                      CompressedCase{"GFX50S_Bayer14ThreeBlocks", rawtest::gfx50sBody, 14, 2000, 264},
                      CompressedCase{"GFX50S_Bayer12TwoBlocks", rawtest::gfx50sBody, 12, 1024, 258}),
    [](const ::testing::TestParamInfo<CompressedCase>& p) { return std::string(p.param.name); });

// Cut anywhere (header, JPEG, directory, raw-section directory, samples), a RAF opens with a
// non-zero result or fails to unpack; it never crashes.
TEST(RafRobustness, TruncatedFilesAreRefusedCleanly) {
    const RafBody body = rawtest::xt2Body(780, 516);
    const auto whole = rawtest::buildRaf(body, rawtest::randomFrame(std::size_t(780) * 516, 14, 3));
    for (std::size_t length : {std::size_t(0), std::size_t(50), std::size_t(107), std::size_t(120),
                               std::size_t(500), std::size_t(9000), whole.size() / 4,
                               whole.size() / 2, whole.size() - 1}) {
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        Kavorin raw;
        if (raw.open_buffer(cut.data(), cut.size()) == 0)
            EXPECT_NE(raw.unpack(), 0) << "cut at " << length;
    }
}

} // namespace
