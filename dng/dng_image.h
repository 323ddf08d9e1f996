#pragma once
// dng_image: an image of one to three planes of one pixel type within a bounds rectangle.
// Get copies samples out, Put copies them in; concurrent Get calls are safe, Put needs the
// caller's exclusive use. Subclasses hold the samples (dng_simple_image).

#include "dng_pixel_buffer.h"
#include "dng_rect.h"

#include <cstdint>

class dng_image {
public:
    virtual ~dng_image() = default;
    dng_image(const dng_image&) = delete;
    dng_image& operator=(const dng_image&) = delete;

    const dng_rect& Bounds() const { return m_bounds; }
    dng_point Size() const { return m_bounds.Size(); }
    std::uint32_t Width() const { return m_bounds.W(); }
    std::uint32_t Height() const { return m_bounds.H(); }
    std::uint32_t Planes() const { return m_planes; }
    std::uint32_t PixelType() const { return m_pixelType; }
    std::uint32_t PixelSize() const { return PixelTypeSize(m_pixelType); }

    // Copies the image's samples into `buffer` for the part of buffer.fArea inside the bounds
    // and the buffer's planes that the image has. Samples outside are left as they are.
    void Get(dng_pixel_buffer& buffer) const;
    // Copies samples from `buffer` into the image, clipped the same way.
    void Put(const dng_pixel_buffer& buffer);

    // Keeps only the part `r` of the image; afterwards the bounds are (0, 0, H, W) of the part
    // of `r` inside the old bounds (empty when they do not overlap).
    virtual void Trim(const dng_rect& r);

protected:
    dng_image(const dng_rect& bounds, std::uint32_t planes, std::uint32_t pixelType);

    // Copy within `area` (already clipped to the bounds) for planes [plane, plane + planes).
    virtual void DoGet(dng_pixel_buffer& buffer, const dng_rect& area, std::uint32_t plane,
                       std::uint32_t planes) const = 0;
    virtual void DoPut(const dng_pixel_buffer& buffer, const dng_rect& area, std::uint32_t plane,
                       std::uint32_t planes) = 0;

    dng_rect m_bounds;
    std::uint32_t m_planes;
    std::uint32_t m_pixelType;
};
