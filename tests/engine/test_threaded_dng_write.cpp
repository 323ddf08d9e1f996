// Writing DNGs through the threaded host: the file is byte-identical for 1 and 8 threads, and a
// tile whose compression fails makes the write fail instead of leaving a broken tile behind.

#include "dng_threaded_host.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_image_writer.h"
#include "dng/dng_memory_stream.h"
#include "dng/dng_negative.h"
#include "dng/dng_simple_image.h"
#include "dng/dng_tag_types.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Builds a one-channel negative whose active area is the whole image, with white level 16383 and
// black level 512, and hands it the image as stage 1. Both tests use it, so the byte comparison
// and the failing write carry the same metadata.
std::unique_ptr<dng_negative> makeNegative(dng_host& host, std::unique_ptr<dng_image> image) {
    auto negative = host.Make_dng_negative();
    negative->SetColorChannels(1);
    negative->SetActiveArea(image->Bounds());
    negative->SetWhiteLevel(16383);
    negative->SetBlackLevel(512);
    negative->SetModelName("Test camera");
    negative->SetStage1Image(std::move(image));
    return negative;
}

std::unique_ptr<dng_simple_image> makeImage(dng_host& host, std::uint32_t pixelType,
                                            std::uint32_t height, std::uint32_t width) {
    // The pixel type decides the sample layout: ttFloat gives 32-bit floats, and anything else is
    // written as 16-bit.
    auto image = std::make_unique<dng_simple_image>(dng_rect(height, width), 1, pixelType, host.Allocator());
    dng_pixel_buffer pixels;
    image->GetPixelBuffer(pixels);
    // Fixed seed: every call produces the same samples, so the three writes in a test start from
    // identical images.
    std::uint32_t state = 12345;
    for (std::uint32_t row = 0; row < height; ++row)
        for (std::uint32_t col = 0; col < width; ++col) {
            // The state is a linear congruential generator that advances once per sample in
            // row-major order, so a change to the loop order changes every later sample.
            state = state * 1664525u + 1013904223u;
            // A diagonal ramp of 0 to 4095 plus noise of 0 to 63 taken from the top bits. Values
            // run from 512 to 4670, which stays above the black level and below the white level.
            const std::uint32_t v = 512 + ((row * 5 + col * 3) & 4095) + ((state >> 24) & 63);
            const auto r = static_cast<std::int32_t>(row);
            const auto c = static_cast<std::int32_t>(col);
            if (pixelType == ttFloat)
                *pixels.DirtyPixel_real32(r, c) = static_cast<float>(v) * 0.25f;
            else
                *pixels.DirtyPixel_uint16(r, c) = static_cast<std::uint16_t>(v);
        }
    return image;
}

// Each call builds a new negative and image, so no state from one host's write reaches another's.
// The last argument selects an uncompressed write.
std::vector<std::uint8_t> writeWith(dng_host& host, std::uint32_t pixelType, bool uncompressed) {
    auto negative = makeNegative(host, makeImage(host, pixelType, 1100, 1700));
    dng_memory_stream stream(host.Allocator());
    dng_image_writer writer;
    writer.WriteDNG(host, stream, *negative, negative->Metadata(), nullptr, dngVersion_1_4_0_0,
                    uncompressed);
    auto block = stream.AsMemoryBlock(host.Allocator());
    // LogicalSize bounds the copy to the bytes actually written, not the block's capacity.
    return std::vector<std::uint8_t>(block->Buffer_uint8(), block->Buffer_uint8() + block->LogicalSize());
}

struct SameBytesCase {
    const char* name;
    std::uint32_t pixelType;
    bool uncompressed;
};

void PrintTo(const SameBytesCase& c, std::ostream* os) { *os << c.name; }

class SameBytes : public ::testing::TestWithParam<SameBytesCase> {};

TEST_P(SameBytes, OneAndEightThreadsWriteIdenticalFiles) {
    // The plain host gives the reference bytes, and the threaded hosts with 1 and 8 threads must
    // match it exactly.
    dng_host plain;
    dng_threaded_host one(1);
    dng_threaded_host eight(8);
    const auto reference = writeWith(plain, GetParam().pixelType, GetParam().uncompressed);
    EXPECT_EQ(writeWith(one, GetParam().pixelType, GetParam().uncompressed), reference);
    EXPECT_EQ(writeWith(eight, GetParam().pixelType, GetParam().uncompressed), reference);
}

INSTANTIATE_TEST_SUITE_P(Variants, SameBytes,
                         ::testing::Values(SameBytesCase{"lossless_16bit", ttShort, false},
                                           SameBytesCase{"deflate_float", ttFloat, false},
                                           SameBytesCase{"uncompressed_16bit", ttShort, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// An image whose samples cannot be read in one region, as a failing tile.
class FailingImage : public dng_simple_image {
public:
    // Same 1100 x 1700 size and ttShort type as makeImage, so the writer lays out its tiles the
    // same way.
    FailingImage(dng_host& host, const dng_rect& bad)
        : dng_simple_image(dng_rect(1100, 1700), 1, ttShort, host.Allocator()), m_bad(bad) {}

protected:
    void DoGet(dng_pixel_buffer& buffer, const dng_rect& area, std::uint32_t plane,
               std::uint32_t planes) const override {
        // The rectangle is one pixel at row 600, column 900. Any read whose area overlaps it
        // throws a memory-full error instead of returning samples.
        if ((area & m_bad).NotEmpty())
            ThrowMemoryFull("tile buffer");
        dng_simple_image::DoGet(buffer, area, plane, planes);
    }

private:
    dng_rect m_bad;
};

TEST(ThreadedWrite, FailingTileFailsTheWrite) {
    dng_threaded_host host(8);
    auto negative = makeNegative(host, std::make_unique<FailingImage>(host, dng_rect(600, 900, 601, 901)));
    dng_memory_stream stream(host.Allocator());
    dng_image_writer writer;
    // The threaded host prints a line when a worker thread catches an exception. The test requires
    // exactly one such line.
    testing::internal::CaptureStdout();
    try {
        writer.WriteDNG(host, stream, *negative, negative->Metadata());
        ADD_FAILURE() << "the write reported success with a tile missing";
    } catch (const dng_exception& e) {
        // The error code thrown inside a worker thread must reach the caller unchanged.
        EXPECT_EQ(e.ErrorCode(), dng_error_memory);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "areaThread catches something\n");
}

} // namespace
