/*
 * Builds views of sample memory: the constructor turns a layout into per-sample steps, BufferSize
 * gives the bytes a packed view needs, and CopyArea moves samples between two views through their
 * addressing. Steps count samples and become bytes only in the address arithmetic, so copies
 * between different layouts work.
 */
#include "dng_pixel_buffer.h"

#include "dng_exceptions.h"
#include "dng_memory.h"
#include "dng_tag_types.h"

#include <cstring>
#include <limits>

// Unknown types give 0, which the constructor rejects as unsupported.
std::uint32_t PixelTypeSize(std::uint32_t pixelType) {
    switch (pixelType) {
    case ttByte: case ttSByte: return 1;
    case ttShort: case ttSShort: return 2;
    case ttLong: case ttSLong: case ttFloat: return 4;
    case ttDouble: return 8;
    default: return 0;
    }
}

namespace {

// Steps are stored as int32, so a product above INT32_MAX raises a memory-full error instead of
// wrapping.
std::int32_t checkedStep(std::uint64_t step) {
    if (step > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        ThrowMemoryFull("Pixel buffer too large");
    return static_cast<std::int32_t>(step);
}

} // namespace

dng_pixel_buffer::dng_pixel_buffer(const dng_rect& area, std::uint32_t plane, std::uint32_t planes,
                                   std::uint32_t pixelType, std::uint32_t planarConfiguration,
                                   void* data)
    : fArea(area), fPlane(plane), fPlanes(planes), fPixelType(pixelType),
      fPixelSize(PixelTypeSize(pixelType)), fData(data) {
    if (fPixelSize == 0)
        ThrowProgramError("Unsupported pixel type");
    if (planes == 0)
        ThrowProgramError("Pixel buffer without planes");
    const std::uint64_t width = area.W();
    const std::uint64_t height = area.H();
    // Example for a 100-wide, 50-high area of 3 planes: interleaved gives column step 3, row step
    // 300, plane step 1; planar gives 1, 100, 5000; row-interleaved gives 1, 300, 100.
    switch (planarConfiguration) {
    case pcInterleaved:
        fColStep = checkedStep(planes);
        fRowStep = checkedStep(width * planes);
        fPlaneStep = 1;
        break;
    case pcPlanar:
        fColStep = 1;
        fRowStep = checkedStep(width);
        fPlaneStep = checkedStep(width * height);
        break;
    case pcRowInterleaved:
        fColStep = 1;
        fRowStep = checkedStep(width * planes);
        fPlaneStep = checkedStep(width);
        break;
    default:
        ThrowProgramError("Unknown planar configuration");
    }
}

std::size_t dng_pixel_buffer::BufferSize() const {
    return SafeSizeMul(SafeSizeMul(SafeSizeMul(fArea.H(), fArea.W()), fPlanes), fPixelSize);
}

void dng_pixel_buffer::CopyArea(const dng_pixel_buffer& src, const dng_rect& area,
                                std::uint32_t plane, std::uint32_t planes) {
    // Only sample sizes are compared, so types of equal size copy as raw bytes.
    if (src.fPixelSize != fPixelSize)
        ThrowProgramError("Pixel types differ");
    if (area.IsEmpty() || planes == 0)
        return;
    const std::uint32_t width = area.W();
    const std::size_t size = fPixelSize;
    for (std::uint32_t p = plane; p < plane + planes; ++p) {
        for (std::int32_t row = area.t; row < area.b; ++row) {
            const auto* in = src.ConstPixel_uint8(row, area.l, p);
            auto* out = DirtyPixel_uint8(row, area.l, p);
            // Column step 1 on both sides means one plane's samples in a row are adjacent, so the
            // row goes in one memcpy.
            if (src.fColStep == 1 && fColStep == 1) {
                std::memcpy(out, in, width * size);
                continue;
            }
            // Otherwise samples are copied singly, each side advancing by its own column step in
            // bytes.
            const std::ptrdiff_t inStep = src.fColStep * static_cast<std::ptrdiff_t>(size);
            const std::ptrdiff_t outStep = fColStep * static_cast<std::ptrdiff_t>(size);
            for (std::uint32_t col = 0; col < width; ++col) {
                std::memcpy(out, in, size);
                in += inStep;
                out += outStep;
            }
        }
    }
}
