#include "dng_output.h"

#include "dng_previews.h"
#include "records.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_exif.h"
#include "dng/dng_file_stream.h"
#include "dng/dng_host.h"
#include "dng/dng_image_writer.h"
#include "dng/dng_memory.h"
#include "dng/dng_memory_stream.h"
#include "dng/dng_metadata.h"
#include "dng/dng_negative.h"
#include "dng/dng_orientation.h"
#include "dng/dng_preview.h"
#include "dng/dng_rect.h"
#include "dng/dng_simple_image.h"

#include <algorithm>
#include <limits>

namespace {

// Default crop from the margins; origin and size stay unset when the margins leave nothing.
void setDefaultCrop(dng_negative& negative, const dng_rect& activeArea, const QPoint& topLeft,
                    const QPoint& bottomRight) {
    const std::int64_t width = activeArea.W();
    const std::int64_t height = activeArea.H();
    const std::int64_t left = topLeft.x(), top = topLeft.y();
    const std::int64_t right = bottomRight.x(), bottom = bottomRight.y();
    if (left > 0 || top > 0 || right > 0 || bottom > 0) {
        const std::int64_t croppedWidth = width - left - right;
        const std::int64_t croppedHeight = height - top - bottom;
        if (croppedWidth > 0 && croppedHeight > 0) {
            negative.SetDefaultCropOrigin(dng_urational(static_cast<std::uint32_t>(left), 1),
                                          dng_urational(static_cast<std::uint32_t>(top), 1));
            negative.SetDefaultCropSize(dng_urational(static_cast<std::uint32_t>(croppedWidth), 1),
                                        dng_urational(static_cast<std::uint32_t>(croppedHeight), 1));
        }
    } else {
        negative.SetDefaultCropOrigin(dng_urational(0, 1), dng_urational(0, 1));
        negative.SetDefaultCropSize(dng_urational(static_cast<std::uint32_t>(width), 1),
                                    dng_urational(static_cast<std::uint32_t>(height), 1));
    }
}

std::int32_t clampedEdge(std::int64_t edge) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        edge, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void setLevels(dng_negative& negative, int flags, const LevelTable& table, int whiteLevel,
               const dng_rect& activeArea) {
    if (flags & JobSubtractBlack) {
        // The samples were black-subtracted while the image was filled, so the white level is
        // lowered by the same black. The white level is an unsigned 32-bit value carried in an
        // int; the difference is taken in 64 bits, and a black at or above the white level,
        // which leaves no range, is refused rather than written as a wrapped or zero level.
        const std::int64_t white = std::int64_t{static_cast<std::uint32_t>(whiteLevel)} -
                                   std::int64_t{table.channelBlack[0]};
        if (white <= 0)
            ThrowBadFormat("Black level not below the white level");
        negative.SetWhiteLevel(static_cast<std::uint32_t>(white), -1);
        return;
    }
    negative.SetWhiteLevel(static_cast<std::uint32_t>(whiteLevel), -1);
    if (table.patternSize == 4) {
        // Four blacks are read as the 2 x 2 positions from the active area's top-left corner,
        // row by row, whatever colours the mosaic puts there.
        const std::array<std::int32_t, 4> black = quadBlacksAt(table, activeArea.t, activeArea.l);
        if (black[0] == black[1] && black[0] == black[2] && black[0] == black[3])
            negative.SetBlackLevel(black[0], -1);
        else
            negative.SetQuadBlacks(black[0], black[1], black[2], black[3], -1);
    } else if (table.patternSize == 36) {
        std::int64_t sum = 0;
        for (std::int32_t black : table.positionBlack)
            sum += black;
        negative.SetBlackLevel(static_cast<double>(sum / 36), -1);
    }
}

} // namespace

dng_rect cropRectangle(const dng_rect& activeArea, const QPoint& topLeft,
                       const QPoint& bottomRight) {
    return dng_rect(clampedEdge(std::int64_t{activeArea.t} + topLeft.y()),
                    clampedEdge(std::int64_t{activeArea.l} + topLeft.x()),
                    clampedEdge(std::int64_t{activeArea.b} - bottomRight.y()),
                    clampedEdge(std::int64_t{activeArea.r} - bottomRight.x()));
}

std::unique_ptr<dng_memory_block> makerNoteBlock(const ExifTagStore& bundle, dng_host& host) {
    const QByteArray& makerNote = bundle.makerNote;
    if (makerNote.size() < 2)
        return nullptr;
    dng_memory_stream stream(host.Allocator(), nullptr, 65536);
    stream.SetBigEndian(true);
    stream.Put("Adobe", 5);
    stream.Put_uint8(0);
    stream.Put("MakN", 4);
    stream.Put_uint32(static_cast<std::uint32_t>(makerNote.size()) + 6);
    stream.Put(bundle.makerNoteBigEndian ? "MM" : "II", 2);
    stream.Put_uint32(static_cast<std::uint32_t>(bundle.makerNoteOffset));
    stream.Put(makerNote.constData(), static_cast<std::uint32_t>(makerNote.size()));
    // Each record of the private data starts at an even offset: a record of odd length is
    // followed by a zero byte that its count leaves out.
    if ((makerNote.size() + 6) % 2 != 0)
        stream.Put_uint8(0);

    const auto length = static_cast<std::size_t>(stream.Length());
    std::unique_ptr<dng_memory_block> block = host.Allocate(length);
    stream.SetReadPosition(0);
    stream.Get(block->Buffer(), static_cast<std::uint32_t>(length));
    return block;
}

void writeDng(int outputDescriptor, const QString& sourceFileName, int flags,
              const LevelTable& levelTable, int whiteLevel, const dng_rect& activeArea,
              const QPoint& cropTopLeft, const QPoint& cropBottomRight, int orientation,
              const QString& uniqueCameraModel, const QByteArray& previewBytes,
              const ExifTagStore& makerNoteBundle, std::unique_ptr<dng_image>& stageImage,
              std::unique_ptr<dng_exif>& exif, dng_host& host) {
    std::unique_ptr<dng_negative> negative = host.Make_dng_negative();
    negative->SetDefaultScale(dng_urational(1, 1), dng_urational(1, 1));
    negative->SetActiveArea(activeArea);
    negative->SetColorChannels(1);
    setDefaultCrop(*negative, activeArea, cropTopLeft, cropBottomRight);
    negative->SetOriginalDefaultCropSize(negative->DefaultCropSizeH(), negative->DefaultCropSizeV());
    const dng_point finalSize(
        static_cast<std::int32_t>(negative->DefaultCropSizeV().As_real64()),
        static_cast<std::int32_t>(negative->DefaultCropSizeH().As_real64()));
    negative->SetOriginalDefaultFinalSize(finalSize);
    negative->SetOriginalBestQualityFinalSize(finalSize);
    setLevels(*negative, flags, levelTable, whiteLevel, activeArea);
    negative->SetOriginalRawFileName(sourceFileName.toUtf8().constData());
    negative->SetNoiseReductionApplied(dng_urational(0, 1));
    negative->SetBaselineNoise(0.6);
    // A zero denominator leaves the AntiAliasStrength tag out of the file.
    negative->SetAntiAliasStrength(dng_urational(1, 0));
    negative->SetBaselineSharpness(1.33);
    negative->Metadata().SetBaseOrientation(dng_orientation(static_cast<std::uint32_t>(orientation)));
    negative->SetBaselineExposure(0.0);
    negative->SetModelName(uniqueCameraModel.toUtf8().constData());

    // The negative holds the worker's image while it is written and gives it back afterwards.
    dng_image* lent = stageImage.get();
    negative->SetStage1Image(std::move(stageImage));
    struct GiveBack {
        dng_negative& negative;
        std::unique_ptr<dng_image>& image;
        dng_image* lent;
        ~GiveBack() {
            std::unique_ptr<dng_image> held = negative.ReleaseStage1Image();
            image.reset(held.release() == lent ? lent : nullptr);
        }
    } giveBack{*negative, stageImage, lent};

    negative->Metadata().SynchronizeMetadata();
    negative->Metadata().RebuildIPTC(true);

    if (std::unique_ptr<dng_memory_block> block = makerNoteBlock(makerNoteBundle, host))
        negative->SetPrivateData(std::move(block));

    dng_preview_list previews;
    if (!previewBytes.isEmpty())
        addPreviews(previews, previewBytes, flags, host);

    dng_metadata metadata(negative->Metadata());
    metadata.ResetExif(std::move(exif));

    dng_file_stream stream(outputDescriptor, true, 8192);
    dng_image_writer writer;
    writer.WriteDNG(host, stream, *negative, metadata, previews.Count() > 0 ? &previews : nullptr,
                    dngVersion_1_4_0_0, (flags & JobCompressLossless) == 0);
    // Close, not only flush: the bytes the C library still buffers are written here, and a
    // failure to write them (a full disk) must fail the conversion.
    stream.Close();
}
