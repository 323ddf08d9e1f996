#pragma once
// Previews stored beside the raw image of a DNG: dng_jpeg_preview (a complete JPEG stream) and
// dng_image_preview (an uncompressed 8-bit image, the thumbnail), held by dng_preview_list.
// Each object owns its data; the list owns its previews. Not thread-safe.

#include "dng_image.h"
#include "dng_memory.h"
#include "dng_point.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Colour space of a preview, as stored in the PreviewColorSpace tag.
enum PreviewColorSpaceEnum : std::uint32_t {
    previewColorSpace_Unknown = 0,
    previewColorSpace_GrayGamma22 = 1,
    previewColorSpace_sRGB = 2,
    previewColorSpace_AdobeRGB = 3,
    previewColorSpace_ProPhotoRGB = 4
};

// Describes how a preview was made. Empty texts are not written.
class dng_preview_info {
public:
    bool fIsPrimary = true;
    std::string fApplicationName;
    std::string fApplicationVersion;
    std::string fSettingsName;
    std::string fDateTime;
    PreviewColorSpaceEnum fColorSpace = previewColorSpace_Unknown;
};

class dng_preview {
public:
    virtual ~dng_preview() = default;
    dng_preview_info fInfo;

protected:
    dng_preview() = default;
};

// Photometric interpretations used by previews.
enum : std::uint16_t { piBlackIsZero = 1, piRGB = 2, piYCbCr = 6 };

class dng_jpeg_preview : public dng_preview {
public:
    // Height (v) and width (h) of the decoded picture.
    dng_point fPreviewSize;
    std::uint16_t fPhotometricInterpretation = piYCbCr;
    dng_point fYCbCrSubSampling = dng_point(1, 1);
    std::uint16_t fYCbCrPositioning = 2;
    // The JPEG stream, from its start-of-image marker to its end-of-image marker.
    std::unique_ptr<dng_memory_block> fCompressedData;
};

class dng_image_preview : public dng_preview {
public:
    // An 8-bit image of 1 (grey) or 3 (RGB) planes.
    std::unique_ptr<dng_image> fImage;
};

class dng_preview_list {
public:
    static constexpr std::size_t kMaxDNGPreviews = 20;

    // Takes over `preview`; a list that already holds kMaxDNGPreviews drops it.
    void Append(std::unique_ptr<dng_preview> preview);
    std::size_t Count() const { return m_previews.size(); }
    const dng_preview& Preview(std::size_t index) const { return *m_previews.at(index); }

private:
    std::vector<std::unique_ptr<dng_preview>> m_previews;
};
