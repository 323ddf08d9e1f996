#pragma once
// dng_pixel_buffer: a view of samples in memory (not owned): an area, a range of planes, a pixel
// type and the steps between rows, columns and planes (in samples). A plain value; the memory's
// owner decides who may touch it.

#include "dng_rect.h"

#include <cstddef>
#include <cstdint>

// How the planes of a pixel lie in memory.
enum : std::uint32_t {
    pcInterleaved = 1,    // all planes of a pixel together (RGBRGB...)
    pcPlanar = 2,         // one whole plane after the other
    pcRowInterleaved = 3  // one row of each plane after the other
};

class dng_pixel_buffer {
public:
    dng_rect fArea;
    std::uint32_t fPlane = 0;
    std::uint32_t fPlanes = 1;
    std::int32_t fRowStep = 0;
    std::int32_t fColStep = 0;
    std::int32_t fPlaneStep = 0;
    std::uint32_t fPixelType = 0;
    std::uint32_t fPixelSize = 0;
    void* fData = nullptr;
    bool fDirty = true;

    dng_pixel_buffer() = default;
    // Steps for a tightly packed buffer of the area's size in the given layout. Throws
    // dng_exception(dng_error_memory) when a step does not fit in 32 bits, and a program
    // error for an unknown pixel type.
    dng_pixel_buffer(const dng_rect& area, std::uint32_t plane, std::uint32_t planes,
                     std::uint32_t pixelType, std::uint32_t planarConfiguration, void* data);

    // Bytes the packed layout of the constructor needs.
    std::size_t BufferSize() const;

    const void* ConstPixel(std::int32_t row, std::int32_t col, std::uint32_t plane = 0) const {
        return static_cast<const std::uint8_t*>(fData) + byteOffset(row, col, plane);
    }
    void* DirtyPixel(std::int32_t row, std::int32_t col, std::uint32_t plane = 0) {
        return static_cast<std::uint8_t*>(fData) + byteOffset(row, col, plane);
    }

    const std::uint8_t* ConstPixel_uint8(std::int32_t row, std::int32_t col, std::uint32_t plane = 0) const {
        return static_cast<const std::uint8_t*>(ConstPixel(row, col, plane));
    }
    std::uint8_t* DirtyPixel_uint8(std::int32_t row, std::int32_t col, std::uint32_t plane = 0) {
        return static_cast<std::uint8_t*>(DirtyPixel(row, col, plane));
    }
    const std::uint16_t* ConstPixel_uint16(std::int32_t row, std::int32_t col, std::uint32_t plane = 0) const {
        return static_cast<const std::uint16_t*>(ConstPixel(row, col, plane));
    }
    std::uint16_t* DirtyPixel_uint16(std::int32_t row, std::int32_t col, std::uint32_t plane = 0) {
        return static_cast<std::uint16_t*>(DirtyPixel(row, col, plane));
    }
    const float* ConstPixel_real32(std::int32_t row, std::int32_t col, std::uint32_t plane = 0) const {
        return static_cast<const float*>(ConstPixel(row, col, plane));
    }
    float* DirtyPixel_real32(std::int32_t row, std::int32_t col, std::uint32_t plane = 0) {
        return static_cast<float*>(DirtyPixel(row, col, plane));
    }

    std::int32_t RowStep() const { return fRowStep; }
    std::int32_t ColStep() const { return fColStep; }
    std::int32_t PlaneStep() const { return fPlaneStep; }

    // Copies the samples of `area` (inside both buffers' areas) and of the planes
    // [plane, plane + planes) from `src` into this buffer. Pixel types must match.
    void CopyArea(const dng_pixel_buffer& src, const dng_rect& area, std::uint32_t plane,
                  std::uint32_t planes);

private:
    std::ptrdiff_t byteOffset(std::int32_t row, std::int32_t col, std::uint32_t plane) const {
        return ((static_cast<std::ptrdiff_t>(row) - fArea.t) * fRowStep +
                (static_cast<std::ptrdiff_t>(col) - fArea.l) * fColStep +
                (static_cast<std::ptrdiff_t>(plane) - static_cast<std::ptrdiff_t>(fPlane)) * fPlaneStep) *
               static_cast<std::ptrdiff_t>(fPixelSize);
    }
};

// Bytes of one sample of a pixel type (ttByte 1, ttShort 2, ttFloat 4 ...); 0 when unknown.
std::uint32_t PixelTypeSize(std::uint32_t pixelType);
