#include "stage_image.h"

#include "frame_bands.h"
#include "stage_fill.h"

#include "dng_exceptions.h"
#include "dng_host.h"
#include "dng_pixel_buffer.h"
#include "dng_simple_image.h"
#include "dng_tag_types.h"

#include <new>

bool allocateImage(std::unique_ptr<dng_simple_image>& stageImage, const RawFrameView& frame,
                   bool floatSamples, dng_host& host) {
    const std::uint32_t pixelType = floatSamples ? ttFloat : ttShort;
    try {
        const dng_rect bounds(0, 0, frame.frameRows, frame.frameColumns);
        // The memory of the image kept from the last file serves any file that fits in it (a
        // trimmed image or another sample type included); a larger file replaces it, the old
        // memory going first.
        if (stageImage && stageImage->Reshape(bounds, pixelType))
            return true;
        stageImage.reset();
        stageImage = std::make_unique<dng_simple_image>(bounds, 1, pixelType, host.Allocator());
        return true;
    } catch (const dng_exception&) {
        stageImage.reset();
        return false;
    } catch (const std::bad_alloc&) {
        stageImage.reset();
        return false;
    }
}

void fillDngImage(dng_simple_image& image, const RawFrameView& frame, const LevelTable& table,
                  int flags, const std::array<double, 4>& gains, const GainSurfaces& surfaces,
                  dng_host* host) {
    dng_pixel_buffer buffer;
    image.GetPixelBuffer(buffer);
    StagePlane plane;
    plane.pixels = buffer.fData;
    plane.rowBytes = std::ptrdiff_t(buffer.fRowStep) * std::ptrdiff_t(buffer.fPixelSize);
    plane.rows = image.Height();
    plane.columns = image.Width();
    plane.floatSamples = image.PixelType() == ttFloat;
    forEachBand(host, plane.rows, 32,
                [&](std::uint32_t, std::uint32_t first, std::uint32_t end) {
                    fillStageRows(plane, frame, table, flags, gains, surfaces, first, end);
                });
}
