// Canon CR2 built in memory in the layouts cameras write: the lossless JPEG's samples fill the
// frame slice by slice; the maker notes give the visible area, the serials and, without a black
// level of their own, the black comes from the masked left border.

#include "raw/kavorin.h"

#include "support/ljpeg_writer.h"
#include "support/tiff_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SliceCase {
    const char* name;
    std::vector<std::uint32_t> slices; // empty: no slice tag
    unsigned components;
};

void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

constexpr unsigned kWidth = 96, kHeight = 20, kLeft = 16, kTop = 2;

// The frame's samples: masked columns left of kLeft hold about 512, the rest a ramp.
std::vector<std::uint16_t> frameSamples() {
    std::vector<std::uint16_t> frame(kWidth * kHeight);
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
            frame[y * kWidth + x] = static_cast<std::uint16_t>(x < kLeft ? 510 + (x + y) % 2 * 4 + (y % 2) * 2
                                                                          : 1000 + 37 * x + 11 * y);
    return frame;
}

std::vector<std::uint8_t> buildCr2(const SliceCase& c, const std::vector<std::uint16_t>& frame) {
    // Reorder the frame into the stream order: slice by slice, each row by row.
    std::vector<std::uint32_t> widths;
    if (c.slices.empty()) {
        widths.push_back(kWidth);
    } else {
        for (std::uint32_t i = 0; i < c.slices[0]; ++i)
            widths.push_back(c.slices[1]);
        widths.push_back(c.slices[2]);
    }
    std::vector<std::uint16_t> stream;
    std::uint32_t left = 0;
    for (std::uint32_t w : widths) {
        for (unsigned y = 0; y < kHeight; ++y)
            for (unsigned x = 0; x < w; ++x)
                stream.push_back(frame[y * kWidth + left + x]);
        left += w;
    }
    const unsigned jpegWidth = kWidth / c.components;
    const auto jpeg = rawtest::encodeLjpeg(stream, jpegWidth, kHeight, c.components, 14);

    rawtest::TiffBuilder b(true);
    const int exif = b.addIfd(), maker = b.addIfd(), ifd1 = b.addIfd(), ifd2 = b.addIfd(), ifd3 = b.addIfd();
    b.ascii(0, 0x010F, "Canon");
    b.ascii(0, 0x0110, "Canon EOS Test");
    b.pointer(0, 0x8769, exif);
    b.chain(0, ifd1);
    b.chain(ifd1, ifd2);
    b.chain(ifd2, ifd3);
    b.ascii(exif, 0x9003, "2012:02:29 23:59:58");
    b.rationals(exif, 0x829A, {{1, 125}});
    b.rationals(exif, 0x829D, {{56, 10}});
    b.embedded(exif, 0x927C, maker, {});
    b.longs(maker, 0x000C, {42});
    b.ascii(maker, 0x0096, "X1234");
    // SensorInfo: width, height, then borders left, top, right, bottom at [5..8].
    b.shorts(maker, 0x00E0, {34, kWidth, kHeight, 1, 1, kLeft, kTop, kWidth - 1, kHeight - 2, 0, 0, 0, 0, 0, 0, 0, 0});
    b.shorts(ifd1, 0x0103, {6});
    b.shorts(ifd2, 0x0103, {1});
    b.shorts(ifd3, 0x0103, {6});
    if (!c.slices.empty())
        b.shorts(ifd3, 0xC640, c.slices);
    b.blobOffsets(ifd3, 0x0111, {b.blob(jpeg)}, 0x0117);
    return b.build();
}

class Cr2Slices : public ::testing::TestWithParam<SliceCase> {};

TEST_P(Cr2Slices, FillTheFrameSliceBySlice) {
    const SliceCase& c = GetParam();
    const auto frame = frameSamples();
    const auto file = buildCr2(c, frame);
    Kavorin raw;
    ASSERT_EQ(raw.open_buffer(file.data(), file.size()), 0) << raw.lastError();
    EXPECT_STREQ(raw.makeText, "Canon");
    EXPECT_STREQ(raw.bodySerialText, "42");
    EXPECT_STREQ(raw.internalSerialText, "X1234");
    EXPECT_EQ(raw.frameColumns, kWidth);
    EXPECT_EQ(raw.frameRows, kHeight);
    EXPECT_EQ(raw.visibleLeft, kLeft);
    EXPECT_EQ(raw.visibleTop, kTop);
    EXPECT_EQ(raw.visibleColumns, kWidth - kLeft);
    EXPECT_EQ(raw.visibleRows, kHeight - 3);
    EXPECT_EQ(raw.mosaicCode, 1030u);
    EXPECT_FLOAT_EQ(raw.exposureSeconds, 1.0f / 125);
    EXPECT_FLOAT_EQ(raw.apertureFNumber, 5.6f);
    ASSERT_EQ(raw.unpack(), 0) << raw.lastError();
    for (unsigned i = 0; i < kWidth * kHeight; ++i)
        ASSERT_EQ(raw.frameSamples[i], frame[i]) << "row " << i / kWidth << " column " << i % kWidth;
    EXPECT_EQ(raw.sampleMaximum, 16383u);
    // Masked border: red 510, green in red rows 514, green in blue rows 516, blue 512.
    EXPECT_EQ(raw.blackBase, 510u);
    EXPECT_EQ(raw.blackPattern[0], 0u);
    EXPECT_EQ(raw.blackPattern[1], 4u);
    EXPECT_EQ(raw.blackPattern[3], 6u);
    EXPECT_EQ(raw.blackPattern[2], 2u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Cr2Slices,
                         ::testing::Values(SliceCase{"unsliced_two_components", {}, 2},
                                           SliceCase{"one_slice_and_the_last", {1, 40, 56}, 2},
                                           SliceCase{"three_slices_and_the_last_four_components", {3, 24, 24}, 4},
                                           SliceCase{"two_slices_one_component", {2, 30, 36}, 1}),
                         [](const ::testing::TestParamInfo<SliceCase>& p) { return std::string(p.param.name); });

TEST(Cr2Slices, SlicesThatDoNotMakeTheFrameAreRefusedAtUnpack) {
    const auto frame = frameSamples();
    auto file = buildCr2(SliceCase{"bad", {1, 40, 50}, 2}, frame); // 90 columns for a 96-wide stream
    Kavorin raw;
    ASSERT_EQ(raw.open_buffer(file.data(), file.size()), 0) << raw.lastError();
    EXPECT_NE(raw.unpack(), 0);
    EXPECT_NE(std::string(raw.lastError()).find("CR2"), std::string::npos) << raw.lastError();
}

} // namespace
