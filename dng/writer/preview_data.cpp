/*
 * Writes a preview's data as one strip and builds the directory entries that describe it, for
 * either a JPEG preview (its compressed stream as is) or an 8-bit image preview (its samples,
 * uncompressed). Both public functions pick the variant by the preview's dynamic type, and both go
 * through jpegData or previewImage, so the tags and the written data pass the same checks and
 * agree on the strip's byte count. Anything else, or a preview that fails those checks, throws.
 * evenOffset gives the strip an even position that fits a 32-bit TIFF offset.
 */
#include "preview_data.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_preview.h"
#include "dng/dng_stream.h"
#include "dng/dng_tag_types.h"

#include <limits>
#include <vector>

namespace dng_detail {

namespace {

enum : std::uint16_t {
    kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258, kCompression = 259,
    kPhotometric = 262, kStripOffsets = 273, kSamplesPerPixel = 277, kRowsPerStrip = 278,
    kStripByteCounts = 279, kPlanarConfiguration = 284, kYCbCrSubSampling = 530,
    kYCbCrPositioning = 531, kPreviewApplicationName = 50966, kPreviewApplicationVersion = 50967,
    kPreviewSettingsName = 50968, kPreviewColorSpace = 50970, kPreviewDateTime = 50971
};

constexpr std::uint16_t kCompressionNone = 1;
constexpr std::uint16_t kCompressionJpeg = 7;

// Pads to an even position first, so a stream at 1001 yields offset 1002. Throws image-too-big
// when that position no longer fits a 32-bit offset.
std::uint32_t evenOffset(dng_stream& stream) {
    stream.PadAlign2();
    if (stream.Position() > std::numeric_limits<std::uint32_t>::max())
        ThrowException(dng_error_image_too_big_tiff);
    return static_cast<std::uint32_t>(stream.Position());
}

// Each entry is optional: an empty string or an unknown colour space leaves its entry out rather
// than writing an empty value.
void addInfo(IfdBuilder& ifd, const dng_preview_info& info) {
    if (!info.fApplicationName.empty())
        ifd.addAscii(kPreviewApplicationName, info.fApplicationName);
    if (!info.fApplicationVersion.empty())
        ifd.addAscii(kPreviewApplicationVersion, info.fApplicationVersion);
    if (!info.fSettingsName.empty())
        ifd.addAscii(kPreviewSettingsName, info.fSettingsName);
    if (!info.fDateTime.empty())
        ifd.addAscii(kPreviewDateTime, info.fDateTime);
    if (info.fColorSpace != previewColorSpace_Unknown)
        ifd.addLong(kPreviewColorSpace, info.fColorSpace);
}

// Throws a program error for a preview with no bytes or a non-positive size. A stream too long for
// a 32-bit byte count is reported as image-too-big instead.
const dng_memory_block& jpegData(const dng_jpeg_preview& jpeg) {
    if (!jpeg.fCompressedData || jpeg.fCompressedData->LogicalSize() == 0 ||
        jpeg.fPreviewSize.v <= 0 || jpeg.fPreviewSize.h <= 0)
        ThrowProgramError("JPEG preview without data or size");
    if (jpeg.fCompressedData->LogicalSize() > std::numeric_limits<std::uint32_t>::max())
        ThrowException(dng_error_image_too_big_tiff);
    return *jpeg.fCompressedData;
}

const dng_image& previewImage(const dng_image_preview& preview) {
    const dng_image* image = preview.fImage.get();
    if (image == nullptr || image->PixelType() != ttByte || image->Width() == 0 ||
        image->Height() == 0 || (image->Planes() != 1 && image->Planes() != 3))
        ThrowProgramError("Image preview must be 8-bit grey or RGB");
    // Computed in 64 bits so the limit check sees the true size. For example, 40000 x 40000 x 3 =
    // 4.8e9 exceeds 4294967295 and throws.
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(image->Width()) * image->Height() * image->Planes();
    if (bytes > std::numeric_limits<std::uint32_t>::max())
        ThrowException(dng_error_image_too_big_tiff);
    return *image;
}

void addJpegTags(const dng_jpeg_preview& jpeg, std::uint32_t offset, IfdBuilder& ifd) {
    const auto size = static_cast<std::uint32_t>(jpegData(jpeg).LogicalSize());
    // Any interpretation other than BlackIsZero is counted as three samples per pixel, YCbCr
    // included.
    const bool grey = jpeg.fPhotometricInterpretation == piBlackIsZero;
    const std::uint16_t samples = grey ? 1 : 3;
    ifd.addShortOrLong(kImageWidth, {static_cast<std::uint32_t>(jpeg.fPreviewSize.h)});
    ifd.addShortOrLong(kImageLength, {static_cast<std::uint32_t>(jpeg.fPreviewSize.v)});
    ifd.addShorts(kBitsPerSample, std::vector<std::uint16_t>(samples, 8));
    ifd.addShort(kCompression, kCompressionJpeg);
    ifd.addShort(kPhotometric, jpeg.fPhotometricInterpretation);
    ifd.addLong(kStripOffsets, offset);
    ifd.addShort(kSamplesPerPixel, samples);
    // Rows per strip equal to the height puts the whole preview in the single strip at `offset`.
    ifd.addShortOrLong(kRowsPerStrip, {static_cast<std::uint32_t>(jpeg.fPreviewSize.v)});
    ifd.addLong(kStripByteCounts, size);
    ifd.addShort(kPlanarConfiguration, 1);
    // Subsampling and positioning are written only for YCbCr, where they apply.
    if (jpeg.fPhotometricInterpretation == piYCbCr) {
        ifd.addShorts(kYCbCrSubSampling, {static_cast<std::uint16_t>(jpeg.fYCbCrSubSampling.h),
                                          static_cast<std::uint16_t>(jpeg.fYCbCrSubSampling.v)});
        ifd.addShort(kYCbCrPositioning, jpeg.fYCbCrPositioning);
    }
    addInfo(ifd, jpeg.fInfo);
}

void addImageTags(const dng_image_preview& preview, std::uint32_t offset, IfdBuilder& ifd) {
    const dng_image& image = previewImage(preview);
    const std::uint32_t planes = image.Planes();
    const std::uint32_t width = image.Width();
    const std::uint32_t height = image.Height();
    ifd.addShortOrLong(kImageWidth, {width});
    ifd.addShortOrLong(kImageLength, {height});
    ifd.addShorts(kBitsPerSample, std::vector<std::uint16_t>(planes, 8));
    ifd.addShort(kCompression, kCompressionNone);
    ifd.addShort(kPhotometric, planes == 3 ? piRGB : piBlackIsZero);
    ifd.addLong(kStripOffsets, offset);
    ifd.addShort(kSamplesPerPixel, static_cast<std::uint16_t>(planes));
    ifd.addShortOrLong(kRowsPerStrip, {height});
    // Cannot overflow: previewImage has already checked that this product fits 32 bits.
    ifd.addLong(kStripByteCounts, width * height * planes);
    ifd.addShort(kPlanarConfiguration, 1);
    addInfo(ifd, preview.fInfo);
}

} // namespace

void addPreviewTags(const dng_preview& preview, std::uint32_t dataOffset, IfdBuilder& ifd) {
    // The JPEG variant is tried first. The same order is used in writePreviewData, so both
    // functions treat a preview as the same kind.
    if (const auto* jpeg = dynamic_cast<const dng_jpeg_preview*>(&preview))
        addJpegTags(*jpeg, dataOffset, ifd);
    else if (const auto* image = dynamic_cast<const dng_image_preview*>(&preview))
        addImageTags(*image, dataOffset, ifd);
    else
        ThrowProgramError("Unknown preview kind");
}

std::uint32_t writePreviewData(dng_stream& stream, const dng_preview& preview) {
    const std::uint32_t offset = evenOffset(stream);
    if (const auto* jpeg = dynamic_cast<const dng_jpeg_preview*>(&preview)) {
        const dng_memory_block& data = jpegData(*jpeg);
        stream.Put(data.Buffer(), static_cast<std::uint32_t>(data.LogicalSize()));
    } else if (const auto* thumbnail = dynamic_cast<const dng_image_preview*>(&preview)) {
        const dng_image& image = previewImage(*thumbnail);
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(image.Width()) * image.Height() *
                                          image.Planes());
        // Interleaved 8-bit planes give width x height x planes bytes, matching the
        // PlanarConfiguration 1 and StripByteCounts entries written in addImageTags.
        dng_pixel_buffer buffer(image.Bounds(), 0, image.Planes(), ttByte, pcInterleaved, samples.data());
        image.Get(buffer);
        stream.Put(samples.data(), static_cast<std::uint32_t>(samples.size()));
    } else {
        ThrowProgramError("Unknown preview kind");
    }
    // The position of the data's first byte, after padding. This is the value to use as
    // `dataOffset` for the same preview.
    return offset;
}

} // namespace dng_detail
