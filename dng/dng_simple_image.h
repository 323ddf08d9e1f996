#pragma once
// dng_simple_image: a dng_image whose samples sit in one memory block (planar, rows packed).
// Owns its block. Reads from several threads are safe; writes need exclusive use.

#include "dng_image.h"
#include "dng_memory.h"

#include <memory>

class dng_simple_image : public dng_image {
public:
    // Allocates bounds.H() x bounds.W() x planes samples with `allocator`, all zero. A size that
    // cannot be held raises dng_exception(dng_error_memory); planes must be 1..3 and the pixel
    // type ttByte, ttShort or ttFloat.
    dng_simple_image(const dng_rect& bounds, std::uint32_t planes, std::uint32_t pixelType,
                     dng_memory_allocator& allocator);

    // A view of all samples for direct access (rows of fRowStep samples, planes fPlaneStep apart).
    void GetPixelBuffer(dng_pixel_buffer& buffer) const { buffer = m_buffer; }

    void Trim(const dng_rect& r) override;

    // Makes this an image of `bounds` with the same planes and samples of `pixelType` in the
    // memory it already holds, when that is large enough: true. The samples then hold whatever
    // the memory held before. False, with the image unchanged, when the memory is too small.
    bool Reshape(const dng_rect& bounds, std::uint32_t pixelType);

protected:
    void DoGet(dng_pixel_buffer& buffer, const dng_rect& area, std::uint32_t plane,
               std::uint32_t planes) const override;
    void DoPut(const dng_pixel_buffer& buffer, const dng_rect& area, std::uint32_t plane,
               std::uint32_t planes) override;

private:
    std::unique_ptr<dng_memory_block> m_memory;
    dng_pixel_buffer m_buffer;
};
