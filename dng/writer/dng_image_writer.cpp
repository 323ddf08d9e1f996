#include "dng/dng_image_writer.h"

#include "exif_tags.h"
#include "ifd_builder.h"
#include "preview_data.h"
#include "raw_image_data.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_exif.h"
#include "dng/dng_host.h"
#include "dng/dng_metadata.h"
#include "dng/dng_negative.h"
#include "dng/dng_preview.h"
#include "dng/dng_stream.h"
#include "dng/dng_tag_types.h"

#include "platform/utf8_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// File layout (little-endian TIFF): the 8-byte header, the directories (IFD0, Exif, GPS, the
// raw and preview sub-directories) with their values, then the raw image data and the preview
// data. Directory sizes do not depend on the offsets they hold, so they are built with zero
// offsets first, their positions planned, the data written after them, and the directories
// written last into the space before the data. Readers that read a fixed run of bytes after a
// directory value (as some do for ImageDescription) thus never meet the end of the file.
// IFD0 holds the thumbnail when there is one (raw image and other previews as SubIFDs);
// otherwise IFD0 holds the raw image itself.

using namespace dng_detail;

namespace {

enum : std::uint16_t {
    kNewSubFileType = 254, kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258,
    kCompression = 259, kPhotometric = 262, kStripOffsets = 273, kOrientation = 274,
    kSamplesPerPixel = 277, kRowsPerStrip = 278, kStripByteCounts = 279,
    kPlanarConfiguration = 284, kPredictor = 317, kTileWidth = 322, kTileLength = 323,
    kTileOffsets = 324, kTileByteCounts = 325, kSubIFDs = 330, kSampleFormat = 339,
    kExifIFD = 34665, kGPSIFD = 34853,
    kDNGVersion = 50706, kDNGBackwardVersion = 50707, kUniqueCameraModel = 50708,
    kBlackLevelRepeatDim = 50713, kBlackLevel = 50714, kWhiteLevel = 50717,
    kDefaultScale = 50718, kDefaultCropOrigin = 50719, kDefaultCropSize = 50720,
    kBaselineExposure = 50730, kBaselineNoise = 50731, kBaselineSharpness = 50732,
    kAntiAliasStrength = 50738, kDNGPrivateData = 50740, kOriginalRawFileName = 50827,
    kActiveArea = 50829, kOriginalDefaultFinalSize = 51089,
    kOriginalBestQualityFinalSize = 51090, kOriginalDefaultCropSize = 51091,
    kNoiseReductionApplied = 50935
};

constexpr std::uint16_t kPhotometricLinearRaw = 34892;
constexpr std::uint16_t kCompressionNone = 1;
constexpr std::uint16_t kCompressionLosslessJpeg = 7;
constexpr std::uint16_t kCompressionDeflate = 8;
constexpr std::uint16_t kPredictorFloatingPoint = 3;
constexpr std::uint16_t kSampleFormatFloat = 3;

std::vector<std::uint8_t> versionBytes(std::uint32_t version) {
    return {static_cast<std::uint8_t>(version >> 24), static_cast<std::uint8_t>(version >> 16),
            static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version)};
}

// Black levels as SHORT when they are whole numbers that fit, else RATIONAL in 1/65536 steps
// rounded to the nearest step.
void addBlackLevels(IfdBuilder& ifd, const dng_negative& negative) {
    const std::uint32_t count = negative.BlackLevelCount();
    if (count == 0)
        return;
    if (count == 4)
        ifd.addShorts(kBlackLevelRepeatDim, {2, 2});
    bool whole = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        const double b = negative.BlackLevel(i);
        whole = whole && b == std::floor(b) && b <= 65535.0;
    }
    if (whole) {
        std::vector<std::uint16_t> values;
        for (std::uint32_t i = 0; i < count; ++i)
            values.push_back(static_cast<std::uint16_t>(negative.BlackLevel(i)));
        ifd.addShorts(kBlackLevel, values);
        return;
    }
    std::vector<dng_urational> values;
    for (std::uint32_t i = 0; i < count; ++i) {
        dng_urational r;
        r.Set_real64(negative.BlackLevel(i), 65536);
        values.push_back(r);
    }
    ifd.addRationals(kBlackLevel, values);
}

// The WhiteLevel written for the raw image: the negative's level, held at the largest value of
// a 16-bit integer sample (a level above it could never be reached); float samples keep the
// negative's level. A black level at or above it would describe no range of values at all, so
// such a negative is refused before anything is written.
std::uint32_t writtenWhiteLevel(const dng_negative& negative, bool isFloat) {
    constexpr std::uint32_t kLargest16BitSample = 65535;
    const std::uint32_t white =
        isFloat ? negative.WhiteLevel() : std::min(negative.WhiteLevel(), kLargest16BitSample);
    for (std::uint32_t i = 0; i < negative.BlackLevelCount(); ++i)
        if (!(negative.BlackLevel(i) < static_cast<double>(white)))
            ThrowBadFormat("Black level not below the white level");
    return white;
}

void addRawDataTags(IfdBuilder& ifd, const RawImageLayout& layout) {
    if (layout.tiled) {
        ifd.addShortOrLong(kTileWidth, {layout.unitWidth});
        ifd.addShortOrLong(kTileLength, {layout.unitHeight});
        ifd.addLongs(kTileOffsets, layout.offsets);
        ifd.addLongs(kTileByteCounts, layout.byteCounts);
    } else {
        ifd.addLongs(kStripOffsets, layout.offsets);
        ifd.addShortOrLong(kRowsPerStrip, {layout.unitHeight});
        ifd.addLongs(kStripByteCounts, layout.byteCounts);
    }
}

void addRawImageTags(IfdBuilder& ifd, const dng_negative& negative, const dng_image& image,
                     const RawImageLayout& layout) {
    const bool isFloat = image.PixelType() == ttFloat;
    ifd.addLong(kNewSubFileType, 0);
    ifd.addShortOrLong(kImageWidth, {image.Width()});
    ifd.addShortOrLong(kImageLength, {image.Height()});
    ifd.addShort(kBitsPerSample, isFloat ? 32 : 16);
    switch (layout.compression) {
    case RawCompression::None: ifd.addShort(kCompression, kCompressionNone); break;
    case RawCompression::LosslessJpeg: ifd.addShort(kCompression, kCompressionLosslessJpeg); break;
    case RawCompression::DeflateFloat:
        ifd.addShort(kCompression, kCompressionDeflate);
        ifd.addShort(kPredictor, kPredictorFloatingPoint);
        break;
    }
    ifd.addShort(kPhotometric, kPhotometricLinearRaw);
    ifd.addShort(kSamplesPerPixel, 1);
    ifd.addShort(kPlanarConfiguration, 1);
    if (isFloat)
        ifd.addShort(kSampleFormat, kSampleFormatFloat);
    addRawDataTags(ifd, layout);

    const std::uint32_t white = writtenWhiteLevel(negative, isFloat);
    addBlackLevels(ifd, negative);
    ifd.addShortOrLong(kWhiteLevel, {white});
    ifd.addRationals(kDefaultScale, {negative.DefaultScaleH(), negative.DefaultScaleV()});
    if (negative.DefaultCropOriginH().IsValid() && negative.DefaultCropOriginV().IsValid())
        ifd.addRationals(kDefaultCropOrigin, {negative.DefaultCropOriginH(), negative.DefaultCropOriginV()});
    if (negative.DefaultCropSizeH().IsValid() && negative.DefaultCropSizeV().IsValid())
        ifd.addRationals(kDefaultCropSize, {negative.DefaultCropSizeH(), negative.DefaultCropSizeV()});
    if (negative.AntiAliasStrength().IsValid())
        ifd.addRational(kAntiAliasStrength, negative.AntiAliasStrength());
    const dng_rect& active = negative.ActiveArea();
    if (active.NotEmpty()) {
        // Edges relative to the stored image, which begins at (0, 0).
        for (std::int32_t edge : {active.t, active.l, active.b, active.r})
            if (edge < 0)
                ThrowProgramError("Active area outside the image");
        if (static_cast<std::uint32_t>(active.b) > image.Height() ||
            static_cast<std::uint32_t>(active.r) > image.Width())
            ThrowProgramError("Active area outside the image");
        ifd.addShortOrLong(kActiveArea, {static_cast<std::uint32_t>(active.t), static_cast<std::uint32_t>(active.l),
                                         static_cast<std::uint32_t>(active.b), static_cast<std::uint32_t>(active.r)});
    }
}

void addDngIfd0Tags(IfdBuilder& ifd0, const dng_negative& negative, const dng_metadata& metadata,
                    std::uint32_t backwardVersion) {
    ifd0.addBytes(kDNGVersion, ttByte, versionBytes(dngVersion_1_4_0_0));
    ifd0.addBytes(kDNGBackwardVersion, ttByte, versionBytes(backwardVersion));

    // UniqueCameraModel is required; without a model name the EXIF model (or a placeholder)
    // stands in so that readers can still match profiles by it.
    std::string model = negative.ModelName();
    if (model.empty() && metadata.GetExif() != nullptr)
        model = metadata.GetExif()->fModel.str();
    if (model.empty())
        model = "Unknown camera";
    ifd0.addAscii(kUniqueCameraModel, model);

    ifd0.addShort(kOrientation, static_cast<std::uint16_t>(metadata.BaseOrientation().GetTIFF()));
    ifd0.addSRational(kBaselineExposure, negative.BaselineExposureR());
    if (negative.BaselineNoiseR().IsValid())
        ifd0.addRational(kBaselineNoise, negative.BaselineNoiseR());
    if (negative.BaselineSharpnessR().IsValid())
        ifd0.addRational(kBaselineSharpness, negative.BaselineSharpnessR());
    if (negative.NoiseReductionApplied().IsValid())
        ifd0.addRational(kNoiseReductionApplied, negative.NoiseReductionApplied());

    const std::string& rawName = negative.OriginalRawFileName();
    if (!rawName.empty()) {
        // ASCII where it is printable ASCII; otherwise the UTF-8 bytes with a closing NUL as
        // BYTE, which DNG allows for this tag, so that names in any script (or with a character
        // an ASCII field would show as an escape) survive unchanged.
        if (platform::isPrintableAscii(rawName)) {
            ifd0.addAscii(kOriginalRawFileName, rawName);
        } else {
            std::vector<std::uint8_t> bytes(rawName.begin(), rawName.end());
            bytes.push_back(0);
            ifd0.addBytes(kOriginalRawFileName, ttByte, bytes);
        }
    }
    if (const dng_memory_block* priv = negative.PrivateData(); priv != nullptr && priv->LogicalSize() > 0)
        ifd0.addBytes(kDNGPrivateData, ttByte, priv->Buffer_uint8(), priv->LogicalSize());

    if (negative.OriginalDefaultCropSizeH().IsValid() && negative.OriginalDefaultCropSizeV().IsValid())
        ifd0.addRationals(kOriginalDefaultCropSize,
                          {negative.OriginalDefaultCropSizeH(), negative.OriginalDefaultCropSizeV()});
    const dng_point& finalSize = negative.OriginalDefaultFinalSize();
    if (finalSize.h > 0 && finalSize.v > 0)
        ifd0.addShortOrLong(kOriginalDefaultFinalSize,
                            {static_cast<std::uint32_t>(finalSize.h), static_cast<std::uint32_t>(finalSize.v)});
    const dng_point& bestSize = negative.OriginalBestQualityFinalSize();
    if (bestSize.h > 0 && bestSize.v > 0)
        ifd0.addShortOrLong(kOriginalBestQualityFinalSize,
                            {static_cast<std::uint32_t>(bestSize.h), static_cast<std::uint32_t>(bestSize.v)});
}

const dng_image& checkedStage1Image(const dng_negative& negative) {
    const dng_image* image = negative.Stage1Image();
    if (image == nullptr)
        ThrowProgramError("The negative has no raw image");
    if (image->Planes() != 1 || negative.ColorChannels() != 1)
        ThrowProgramError("Only one-channel raw images are written");
    if (image->PixelType() != ttShort && image->PixelType() != ttFloat)
        ThrowProgramError("Raw image must be 16-bit integer or 32-bit float");
    if (image->Width() == 0 || image->Height() == 0)
        ThrowBadFormat("The raw image is empty");
    return *image;
}

} // namespace

void dng_image_writer::WriteDNG(dng_host& host, dng_stream& stream, const dng_negative& negative,
                                const dng_metadata& metadata, const dng_preview_list* previewList,
                                std::uint32_t maxBackwardVersion, bool uncompressed) {
    const dng_image& image = checkedStage1Image(negative);
    const bool isFloat = image.PixelType() == ttFloat;
    const RawCompression compression = uncompressed ? RawCompression::None
                                       : isFloat    ? RawCompression::DeflateFloat
                                                    : RawCompression::LosslessJpeg;
    // Floating-point samples and deflate compression came with DNG 1.4; everything else this
    // writer uses (LinearRaw, lossless JPEG tiles, ActiveArea) reads with 1.1 readers.
    const std::uint32_t backwardVersion = isFloat ? dngVersion_1_4_0_0 : dngVersion_1_1_0_0;
    if (backwardVersion > maxBackwardVersion)
        ThrowException(dng_error_unsupported_dng,
                       "The image needs a newer DNG version than the one allowed");

    const bool haveList = previewList != nullptr && previewList->Count() > 0;
    std::size_t thumbnailIndex = haveList ? previewList->Count() : 0;
    if (haveList)
        for (std::size_t i = 0; i < previewList->Count(); ++i)
            if (dynamic_cast<const dng_image_preview*>(&previewList->Preview(i)) != nullptr) {
                thumbnailIndex = i;
                break;
            }
    const bool haveThumbnail = haveList && thumbnailIndex < previewList->Count();

    // Directories with zero offsets; their sizes are final.
    RawImageLayout layout = planRawImage(image, compression);
    IfdBuilder ifd0;
    IfdBuilder rawIfd;
    IfdBuilder& rawTarget = haveThumbnail ? rawIfd : ifd0;
    addRawImageTags(rawTarget, negative, image, layout);

    struct PreviewPlan {
        const dng_preview* preview;
        IfdBuilder* ifd;
    };
    std::vector<IfdBuilder> previewIfds;
    std::vector<PreviewPlan> previews;
    if (haveList) {
        previewIfds.reserve(previewList->Count());
        for (std::size_t i = 0; i < previewList->Count(); ++i) {
            IfdBuilder& target = i == thumbnailIndex ? ifd0 : previewIfds.emplace_back();
            target.addLong(kNewSubFileType, 1);
            addPreviewTags(previewList->Preview(i), 0, target);
            previews.push_back({&previewList->Preview(i), &target});
        }
    }

    const dng_exif* exif = metadata.GetExif();
    IfdBuilder exifIfd;
    IfdBuilder gpsIfd;
    if (exif != nullptr) {
        addExifIfd0Tags(ifd0, *exif);
        exifIfd = buildExifIfd(*exif);
        gpsIfd = buildGpsIfd(*exif);
    }
    addDngIfd0Tags(ifd0, negative, metadata, backwardVersion);

    // Sub-directories in file order after IFD0.
    std::vector<const IfdBuilder*> subDirectories;
    if (haveThumbnail)
        subDirectories.push_back(&rawIfd);
    for (const auto& previewIfd : previewIfds)
        subDirectories.push_back(&previewIfd);
    const bool haveExif = exif != nullptr;
    const bool haveGps = !gpsIfd.empty();
    if (!subDirectories.empty())
        ifd0.addIfdOffsets(kSubIFDs, std::vector<std::uint32_t>(subDirectories.size(), 0));
    if (haveExif)
        ifd0.addIfdOffsets(kExifIFD, {0});
    if (haveGps)
        ifd0.addIfdOffsets(kGPSIFD, {0});

    // Positions: IFD0 at 8, then Exif, GPS and the sub-directories (all sizes are even).
    constexpr std::uint64_t kIfd0Offset = 8;
    std::uint64_t position = kIfd0Offset + ifd0.size();
    auto place = [&](const IfdBuilder& ifd) {
        const std::uint64_t at = position;
        position += ifd.size();
        if (position > std::numeric_limits<std::uint32_t>::max())
            ThrowException(dng_error_image_too_big_tiff);
        return static_cast<std::uint32_t>(at);
    };
    const std::uint32_t exifOffset = haveExif ? place(exifIfd) : 0;
    const std::uint32_t gpsOffset = haveGps ? place(gpsIfd) : 0;
    std::vector<std::uint32_t> subOffsets;
    for (const IfdBuilder* sub : subDirectories)
        subOffsets.push_back(place(*sub));
    if (!subOffsets.empty())
        ifd0.addIfdOffsets(kSubIFDs, subOffsets);
    if (haveExif)
        ifd0.addIfdOffsets(kExifIFD, {exifOffset});
    if (haveGps)
        ifd0.addIfdOffsets(kGPSIFD, {gpsOffset});

    // The data after the directories.
    stream.SetLittleEndian();
    stream.SetWritePosition(position);
    writeRawImageData(host, stream, image, layout);
    addRawDataTags(rawTarget, layout);
    for (const auto& plan : previews) {
        host.SniffForAbort();
        const std::uint32_t offset = writePreviewData(stream, *plan.preview);
        addPreviewTags(*plan.preview, offset, *plan.ifd);
    }
    const std::uint64_t end = stream.Position();

    // Header and directories into the space before the data.
    stream.SetWritePosition(0);
    stream.Put_uint8('I');
    stream.Put_uint8('I');
    stream.Put_uint16(42);
    stream.Put_uint32(static_cast<std::uint32_t>(kIfd0Offset));
    std::vector<std::pair<const IfdBuilder*, std::uint32_t>> order = {{&ifd0, static_cast<std::uint32_t>(kIfd0Offset)}};
    if (haveExif)
        order.push_back({&exifIfd, exifOffset});
    if (haveGps)
        order.push_back({&gpsIfd, gpsOffset});
    for (std::size_t i = 0; i < subDirectories.size(); ++i)
        order.push_back({subDirectories[i], subOffsets[i]});
    for (const auto& [ifd, planned] : order)
        if (ifd->write(stream) != planned)
            ThrowProgramError("Directory written away from its planned offset");

    stream.SetWritePosition(end);
    stream.Flush();
    if (stream.Length() > end)
        stream.SetLength(end);
}
