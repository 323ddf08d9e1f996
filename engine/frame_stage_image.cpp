/*
 * Presents the raw frame as a one-plane read-only DNG image whose rows are made on demand by the
 * fill object from the frame, level table, gains and gain surfaces. Trim narrows the image by
 * moving m_origin and re-basing the bounds at 0,0; DoGet adds that origin back to map each
 * requested row and column into the frame.
 */
#include "frame_stage_image.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_pixel_buffer.h"
#include "dng/dng_tag_types.h"

FrameStageImage::FrameStageImage(const RawFrameView& frame, const LevelTable& table, int flags,
                                 const std::array<double, 4>& gains,
                                 const GainSurfaces& surfaces, bool floatSamples)
    : dng_image(dng_rect(0, 0, frame.frameRows, frame.frameColumns), 1,
                floatSamples ? ttFloat : ttShort),
      m_frame(frame), m_table(table), m_gains(gains), m_surfaces(surfaces),
      m_fill(m_frame, m_table, flags, m_gains, m_surfaces, floatSamples), m_origin(0, 0) {}

void FrameStageImage::Trim(const dng_rect& r) {
    const dng_rect kept = r & m_bounds;
    // A trim that misses the bounds leaves an empty image and keeps the old origin.
    if (kept.IsEmpty()) {
        m_bounds = dng_rect();
        return;
    }
    // Trimming a full frame to rows 10 to 20 and columns 5 to 15 gives origin (10, 5) and 10 x 10
    // bounds; row 0 then reads frame row 10.
    m_origin = dng_point(m_origin.v + kept.t, m_origin.h + kept.l);
    m_bounds = dng_rect(kept.H(), kept.W());
}

void FrameStageImage::DoGet(dng_pixel_buffer& buffer, const dng_rect& area, std::uint32_t,
                            std::uint32_t) const {
    // Without samples the buffer is left as it is.
    if (m_frame.frameSamples == nullptr)
        return;
    // The fill writes a row's samples one after another, so it needs a column step of 1.
    if (buffer.fColStep != 1)
        ThrowProgramError("The frame's samples are read into whole rows only");
    const auto firstColumn = static_cast<std::uint32_t>(area.l + m_origin.h);
    const auto endColumn = static_cast<std::uint32_t>(area.r + m_origin.h);
    for (std::int32_t row = area.t; row < area.b; ++row)
        m_fill.fill(buffer.DirtyPixel(row, area.l, 0), static_cast<std::uint32_t>(row + m_origin.v),
                    firstColumn, endColumn);
}

void FrameStageImage::DoPut(const dng_pixel_buffer&, const dng_rect&, std::uint32_t,
                            std::uint32_t) {
    ThrowProgramError("The frame's image is read-only");
}
