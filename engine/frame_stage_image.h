#pragma once
// FrameStageImage: the one-plane image the DNG writer stores, with no samples of its own. Each
// part the writer asks for (a tile, a strip) is worked out from the decoded frame at that
// moment, exactly as the stage image would be filled: black subtraction, gains and the sample
// type are applied while the part is written into the writer's small buffer. The frame is read
// once, band by band, and no frame-sized image is written and read back. Parts may be asked for
// on several threads at once. The frame's samples are borrowed and must outlive the image.

#include "gain_surface.h"
#include "levels.h"
#include "raw_frame_view.h"
#include "stage_fill.h"

#include "dng/dng_image.h"
#include "dng/dng_point.h"

#include <array>

class FrameStageImage : public dng_image {
public:
    // frameRows x frameColumns samples of ttFloat (floatSamples) or ttShort, as fillStagePlane
    // writes them with these flags, gains and surfaces.
    FrameStageImage(const RawFrameView& frame, const LevelTable& table, int flags,
                    const std::array<double, 4>& gains, const GainSurfaces& surfaces,
                    bool floatSamples);
    FrameStageImage(const FrameStageImage&) = delete;
    FrameStageImage& operator=(const FrameStageImage&) = delete;

    void Trim(const dng_rect& r) override;

protected:
    void DoGet(dng_pixel_buffer& buffer, const dng_rect& area, std::uint32_t plane,
               std::uint32_t planes) const override;
    // The samples come from the frame: writing into the image is a program error.
    void DoPut(const dng_pixel_buffer& buffer, const dng_rect& area, std::uint32_t plane,
               std::uint32_t planes) override;

private:
    RawFrameView m_frame;
    LevelTable m_table;
    std::array<double, 4> m_gains;
    GainSurfaces m_surfaces;
    StageSpanFill m_fill; // refers to the members above
    // Frame position of the image's (0, 0): moved by Trim.
    dng_point m_origin;
};
