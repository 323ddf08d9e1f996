/*
 * Implements dng_image's checks: the constructor validates the plane count, the pixel type and
 * that the bounds' size is computable, and Get and Put clip a buffer to the bounds and the image's
 * planes before passing the copy to the subclass's DoGet or DoPut.
 */
#include "dng_image.h"

#include "dng_exceptions.h"
#include "dng_tag_types.h"

#include <algorithm>

dng_image::dng_image(const dng_rect& bounds, std::uint32_t planes, std::uint32_t pixelType)
    : m_bounds(bounds), m_planes(planes), m_pixelType(pixelType) {
    if (planes < 1 || planes > 3)
        ThrowProgramError("Image planes must be 1 to 3");
    if (pixelType != ttByte && pixelType != ttShort && pixelType != ttFloat)
        ThrowProgramError("Unsupported image pixel type");
    // The height and width must be computable (throws the rectangle overflow errors).
    (void)bounds.H();
    (void)bounds.W();
}

void dng_image::Get(dng_pixel_buffer& buffer) const {
    if (buffer.fPixelSize != PixelSize())
        ThrowProgramError("Pixel type of buffer and image differ");
    const dng_rect area = buffer.fArea & m_bounds;
    if (area.IsEmpty() || buffer.fPlane >= m_planes)
        return;
    // Example: a 3-plane image and a buffer with fPlane 1 and fPlanes 3 copy only planes 1 and 2,
    // since min(3, 3 - 1) = 2.
    const std::uint32_t planes = std::min(buffer.fPlanes, m_planes - buffer.fPlane);
    DoGet(buffer, area, buffer.fPlane, planes);
}

void dng_image::Put(const dng_pixel_buffer& buffer) {
    if (buffer.fPixelSize != PixelSize())
        ThrowProgramError("Pixel type of buffer and image differ");
    const dng_rect area = buffer.fArea & m_bounds;
    if (area.IsEmpty() || buffer.fPlane >= m_planes)
        return;
    const std::uint32_t planes = std::min(buffer.fPlanes, m_planes - buffer.fPlane);
    DoPut(buffer, area, buffer.fPlane, planes);
}

void dng_image::Trim(const dng_rect&) { ThrowProgramError("This image cannot be trimmed"); }
