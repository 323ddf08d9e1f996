// Images: planes and pixel types, Put/Get through pixel buffers of every layout, Trim, and
// allocation failure surfacing as the toolkit's exception.

#include "dng/dng_exceptions.h"
#include "dng/dng_preview.h"
#include "dng/dng_simple_image.h"
#include "dng/dng_tag_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ImageCase {
    const char* name;
    std::uint32_t planes;
    std::uint32_t pixelType;
    std::uint32_t layout;
};
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }


class ImagePutGet : public ::testing::TestWithParam<ImageCase> {};

// Sample value of (row, col, plane) as bytes of the pixel size, distinct per position.
void setSample(std::uint8_t* out, std::uint32_t size, std::int32_t row, std::int32_t col,
               std::uint32_t plane) {
    // The same function fills the source and builds the expected bytes, so the check compares raw
    // bytes and never reads them as the pixel type. For example, row 6, col 12, plane 2 gives
    // 6122, of which only the first size bytes are copied.
    const std::uint32_t value = static_cast<std::uint32_t>(row * 1000 + col * 10) + plane;
    std::memcpy(out, &value, size);
}

TEST_P(ImagePutGet, SamplesRoundTripThroughAnyLayout) {
    const auto& c = GetParam();
    // The dng_rect arguments run top, left, bottom, right, so this is 7 rows by 13 columns, as the
    // Width and Height checks below confirm.
    const dng_rect bounds(0, 0, 7, 13);
    dng_simple_image image(bounds, c.planes, c.pixelType, gDefaultDNGMemoryAllocator());
    EXPECT_EQ(image.Width(), 13u);
    EXPECT_EQ(image.Height(), 7u);
    EXPECT_EQ(image.Planes(), c.planes);
    EXPECT_EQ(image.PixelType(), c.pixelType);

    const std::uint32_t size = PixelTypeSize(c.pixelType);
    // The vector holds 7 * 13 * planes samples of PixelTypeSize bytes each. The pixel buffer over
    // it, built with c.layout, decides where each (row, col, plane) lands, and DirtyPixel_uint8
    // gives the byte address of a sample whatever its type.
    std::vector<std::uint8_t> in(7 * 13 * c.planes * size);
    dng_pixel_buffer src(bounds, 0, c.planes, c.pixelType, c.layout, in.data());
    for (std::int32_t row = 0; row < 7; ++row)
        for (std::int32_t col = 0; col < 13; ++col)
            for (std::uint32_t plane = 0; plane < c.planes; ++plane)
                setSample(src.DirtyPixel_uint8(row, col, plane), size, row, col, plane);
    // Put copies the buffer into the image's own storage. Reading it back through a buffer of
    // another layout shows that the conversion works both ways.
    image.Put(src);

    // Read back a window that sticks out of the bounds: only the inside is touched.
    std::vector<std::uint8_t> out(9 * 15 * c.planes * size, 0xEE);
    // The window spans rows -1..7 and columns -1..13 (9 x 15), a one-pixel border all round. It is
    // planar, so interleaved and row-interleaved cases cross layouts. The 0xEE fill marks any byte
    // that Get leaves alone.
    dng_pixel_buffer dst(dng_rect(-1, -1, 8, 14), 0, c.planes, c.pixelType, pcPlanar, out.data());
    image.Get(dst);
    for (std::int32_t row = -1; row < 8; ++row)
        for (std::int32_t col = -1; col < 14; ++col)
            for (std::uint32_t plane = 0; plane < c.planes; ++plane) {
                // Outside the 7 x 13 bounds the expected bytes stay 0xEE, so Get must not write
                // there.
                std::vector<std::uint8_t> expected(size, 0xEE);
                if (row >= 0 && row < 7 && col >= 0 && col < 13)
                    setSample(expected.data(), size, row, col, plane);
                // ASSERT stops at the first wrong sample, and the row, col and plane in the
                // message locate it.
                ASSERT_EQ(std::memcmp(dst.ConstPixel(row, col, plane), expected.data(), size), 0)
                    << row << "," << col << "," << plane;
            }
}

// The name lambda makes each case's name part of the test name, so the names hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImagePutGet,
    ::testing::Values(ImageCase{"byte_rgb_interleaved", 3, ttByte, pcInterleaved},
                      ImageCase{"byte_grey", 1, ttByte, pcInterleaved},
                      ImageCase{"short_one_plane", 1, ttShort, pcPlanar},
                      ImageCase{"short_two_planes_row_interleaved", 2, ttShort, pcRowInterleaved},
                      ImageCase{"float_three_planes_planar", 3, ttFloat, pcPlanar}),
    [](const auto& param) { return std::string(param.param.name); });

// The image refuses 0 and 4 planes and refuses ttDouble, while the Put/Get cases above accept 1 to
// 3 planes of byte, short and float.
TEST(SimpleImage, RefusesPlaneCountAndPixelTypeOutsideRange) {
    auto& allocator = gDefaultDNGMemoryAllocator();
    EXPECT_THROW(dng_simple_image(dng_rect(0, 0, 2, 2), 0, ttShort, allocator), dng_exception);
    EXPECT_THROW(dng_simple_image(dng_rect(0, 0, 2, 2), 4, ttShort, allocator), dng_exception);
    EXPECT_THROW(dng_simple_image(dng_rect(0, 0, 2, 2), 1, ttDouble, allocator), dng_exception);
}

// 2^30 * 2^30 * 3 planes * 4 bytes is 12 * 2^60 bytes. The constructor must report
// dng_error_memory, and reaching FAIL means it returned an image.
TEST(SimpleImage, HugeImageThrowsMemoryErrorInsteadOfCrashing) {
    try {
        // 3 planes of 2^30 x 2^30 floats: far beyond any machine.
        dng_simple_image image(dng_rect(0, 0, 1 << 30, 1 << 30), 3, ttFloat,
                               gDefaultDNGMemoryAllocator());
        FAIL() << "allocated";
    } catch (const dng_exception& e) {
        EXPECT_EQ(e.ErrorCode(), dng_error_memory);
    }
}

TEST(SimpleImage, AllocatorFailureBecomesTheException) {
    struct FailingAllocator : dng_memory_allocator {
        // Allocate never returns normally: ThrowMemoryFull throws, and the test checks that the
        // exception passes out of the image constructor.
        std::unique_ptr<dng_memory_block> Allocate(std::size_t) override { ThrowMemoryFull(); }
    } failing;
    EXPECT_THROW(dng_simple_image(dng_rect(0, 0, 4, 4), 1, ttShort, failing), dng_exception);
}

TEST(SimpleImage, TrimKeepsThePartAndMovesItToTheOrigin) {
    dng_simple_image image(dng_rect(0, 0, 10, 20), 1, ttShort, gDefaultDNGMemoryAllocator());
    dng_pixel_buffer all;
    // GetPixelBuffer points at the image's own memory, so the writes below fill the image itself.
    image.GetPixelBuffer(all);
    for (std::int32_t row = 0; row < 10; ++row)
        for (std::int32_t col = 0; col < 20; ++col)
            *all.DirtyPixel_uint16(row, col) = static_cast<std::uint16_t>(row * 100 + col);

    // This keeps rows 2..7 and columns 3..14 and moves them to the origin. New (0,0) was (2,3) and
    // holds 203, hence (row + 2) * 100 + col + 3.
    image.Trim(dng_rect(2, 3, 8, 15));
    EXPECT_EQ(image.Bounds(), dng_rect(0, 0, 6, 12));
    std::vector<std::uint16_t> out(6 * 12);
    dng_pixel_buffer buffer(image.Bounds(), 0, 1, ttShort, pcInterleaved, out.data());
    image.Get(buffer);
    for (std::int32_t row = 0; row < 6; ++row)
        for (std::int32_t col = 0; col < 12; ++col)
            ASSERT_EQ(*buffer.ConstPixel_uint16(row, col), (row + 2) * 100 + col + 3);

    // A rectangle outside the image (as margins that leave nothing give) empties it.
    image.Trim(dng_rect(50, 50, 60, 60));
    // A rectangle with no overlap leaves a 0 x 0 image rather than throwing.
    EXPECT_EQ(image.Width(), 0u);
    EXPECT_EQ(image.Height(), 0u);
}

// A kept image takes any size and sample type that fits in its memory, trimmed or not, and
// refuses (unchanged) one that does not.
TEST(SimpleImage, ReshapeUsesTheMemoryItHoldsWhenLargeEnough) {
    // The first allocation is 10 * 20 * 2 = 400 bytes. Reshape fits when the new bounds and type
    // need at most that: 10x20 short is 400, 5x20 float is 400, 7x3 short is 42, but 10x21 short
    // is 420 and 10x20 float is 800.
    dng_simple_image image(dng_rect(0, 0, 10, 20), 1, ttShort, gDefaultDNGMemoryAllocator());
    dng_pixel_buffer first;
    image.GetPixelBuffer(first);
    image.Trim(dng_rect(2, 3, 8, 15));

    struct Case {
        dng_rect bounds;
        std::uint32_t pixelType;
        bool fits;
    };
    const Case cases[] = {
        {dng_rect(0, 0, 10, 20), ttShort, true}, // back to the full size after a trim
        {dng_rect(0, 0, 5, 20), ttFloat, true},  // as many bytes, as floats
        {dng_rect(0, 0, 7, 3), ttShort, true},
        {dng_rect(0, 0, 10, 21), ttShort, false},
        {dng_rect(0, 0, 10, 20), ttFloat, false},
    };
    for (const Case& c : cases) {
        // Saved so that a refused Reshape can be shown to leave bounds and type as they were.
        const dng_rect before = image.Bounds();
        const std::uint32_t typeBefore = image.PixelType();
        EXPECT_EQ(image.Reshape(c.bounds, c.pixelType), c.fits);
        dng_pixel_buffer now;
        image.GetPixelBuffer(now);
        if (c.fits) {
            EXPECT_EQ(image.Bounds(), c.bounds);
            EXPECT_EQ(image.PixelType(), c.pixelType);
            // The same data pointer shows that no new memory was taken. A row step equal to the
            // width means one plane's rows sit packed with no padding.
            EXPECT_EQ(now.fData, first.fData);
            EXPECT_EQ(now.fRowStep, static_cast<std::int32_t>(c.bounds.W()));
        } else {
            EXPECT_EQ(image.Bounds(), before);
            EXPECT_EQ(image.PixelType(), typeBefore);
        }
    }
}

TEST(PreviewList, HoldsAJpegAndAnImagePreviewAndAtMostTwenty) {
    dng_preview_list list;
    auto jpeg = std::make_unique<dng_jpeg_preview>();
    jpeg->fPreviewSize = dng_point(1080, 1616);
    jpeg->fYCbCrSubSampling = dng_point(2, 2);
    jpeg->fCompressedData = gDefaultDNGMemoryAllocator().Allocate(16);
    list.Append(std::move(jpeg));
    auto thumb = std::make_unique<dng_image_preview>();
    thumb->fImage = std::make_unique<dng_simple_image>(dng_rect(0, 0, 171, 256), 3, ttByte,
                                                       gDefaultDNGMemoryAllocator());
    list.Append(std::move(thumb));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_NE(dynamic_cast<const dng_jpeg_preview*>(&list.Preview(0)), nullptr);
    EXPECT_NE(dynamic_cast<const dng_image_preview*>(&list.Preview(1)), nullptr);
    for (int i = 0; i < 30; ++i)
        list.Append(std::make_unique<dng_jpeg_preview>());
    // The 30 further appends neither throw nor grow the list past kMaxDNGPreviews.
    EXPECT_EQ(list.Count(), dng_preview_list::kMaxDNGPreviews);
}

} // namespace
