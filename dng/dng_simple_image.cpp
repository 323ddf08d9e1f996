/*
 * An image over one allocated block: its view is planar and packed, reads and writes copy through
 * CopyArea, and Reshape and Trim change the view without moving or reallocating memory.
 */
#include "dng_simple_image.h"

#include "dng_exceptions.h"

dng_simple_image::dng_simple_image(const dng_rect& bounds, std::uint32_t planes,
                                   std::uint32_t pixelType, dng_memory_allocator& allocator)
    : dng_image(bounds, planes, pixelType),
      m_buffer(bounds, 0, planes, pixelType, pcPlanar, nullptr) {
    m_memory = allocator.Allocate(m_buffer.BufferSize());
    m_buffer.fData = m_memory->Buffer();
}

bool dng_simple_image::Reshape(const dng_rect& bounds, std::uint32_t pixelType) {
    // The candidate view is checked against the block's logical size before any member changes, so
    // a false return leaves the image as it was.
    dng_pixel_buffer buffer(bounds, 0, m_planes, pixelType, pcPlanar, nullptr);
    if (buffer.BufferSize() > m_memory->LogicalSize())
        return false;
    buffer.fData = m_memory->Buffer();
    m_bounds = bounds;
    m_pixelType = pixelType;
    m_buffer = buffer;
    return true;
}

void dng_simple_image::Trim(const dng_rect& r) {
    const dng_rect kept = r & m_bounds;
    if (kept.IsEmpty()) {
        // An empty intersection gives zero bounds but leaves the data pointer where it was.
        m_bounds = dng_rect();
        m_buffer.fArea = m_bounds;
        return;
    }
    // The samples stay where they are; the view starts at the kept rectangle's corner and
    // keeps the old row and plane steps.
    m_buffer.fData = m_buffer.DirtyPixel(kept.t, kept.l, 0);
    m_bounds = dng_rect(kept.H(), kept.W());
    m_buffer.fArea = m_bounds;
}

void dng_simple_image::DoGet(dng_pixel_buffer& buffer, const dng_rect& area, std::uint32_t plane,
                             std::uint32_t planes) const {
    buffer.CopyArea(m_buffer, area, plane, planes);
}

void dng_simple_image::DoPut(const dng_pixel_buffer& buffer, const dng_rect& area,
                             std::uint32_t plane, std::uint32_t planes) {
    m_buffer.CopyArea(buffer, area, plane, planes);
}
