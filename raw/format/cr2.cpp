// Canon CR2: a TIFF file ("II*\0", then "CR" at +8) whose fourth IFD holds the raw data as one
// lossless JPEG strip, cut into vertical slices by tag 0xC640 (count, width, last width). The
// frame is the JPEG's samples; the maker notes' SensorInfo (tag 0x00E0: width at [1], height at
// [2], borders left [5], top [6], right [7], bottom [8]) gives the visible area. The maker notes
// carry the serial (0x000C, a number) and the internal serial (0x0096). Without a maker-note black
// the black comes from the masked columns left of the visible area.

#include "raw/codec/cr2_slices.h"
#include "raw/codec/ljpeg_decoder.h"
#include "raw/format/block_checks.h"
#include "raw/format/format.h"
#include "raw/format/tiff_metadata.h"

namespace raw {

namespace {

constexpr std::uint16_t kCr2Slices = 0xC640;
constexpr std::uint16_t kCr2CfaPattern = 0xC5E0;
constexpr std::uint16_t kCompression = 0x0103;
constexpr std::uint16_t kCanonSerial = 0x000C;
constexpr std::uint16_t kCanonSensorInfo = 0x00E0;
constexpr std::uint16_t kCanonInternalSerial = 0x0096;

// The IFD with the raw strip: the one with the slice tag, else the fourth IFD.
const TiffDirectory* findCr2RawDirectory(const TiffTree& tree) {
    for (const TiffDirectory& dir : tree.chain)
        if (dir.find(kCr2Slices) != nullptr)
            return &dir;
    if (tree.chain.size() >= 4 && tree.chain[3].valueOr(kCompression, 0) == 6)
        return &tree.chain[3];
    return nullptr;
}

class Cr2Decoder : public FrameDecoder {
public:
    Cr2Decoder(ByteView jpeg, Cr2SliceLayout layout, std::uint32_t width, std::uint32_t height,
               bool blackFromBorder)
        : m_slices(jpeg, layout, width, height), m_blackFromBorder(blackFromBorder) {}
    void decode(RawFrame& frame, unsigned maxThreads) override { m_slices.decode(frame, maxThreads); }
    void finish(const RawFrame& frame, RawIdentity& id) override {
        std::array<std::uint32_t, 4> black{};
        if (m_blackFromBorder && blackFromLeftBorder(frame, id, black)) {
            const std::vector<std::uint32_t> tile = {black[id.cfa.at(0, 0)], black[id.cfa.at(0, 1)],
                                                     black[id.cfa.at(1, 0)], black[id.cfa.at(1, 1)]};
            id.setBlackTile(tile, 2, 2);
        }
    }

private:
    Cr2SliceDecoder m_slices;
    bool m_blackFromBorder;
};

// The codec for the raw strip: lossless JPEG in slices.
std::unique_ptr<FrameDecoder> chooseCr2Decoder(const FormatInput& in, const TiffDirectory& raw,
                                               const RawIdentity& id, const Cr2SliceLayout& layout) {
    const std::vector<DataBlock> strips = stripBlocks(raw);
    if (strips.size() != 1)
        throwCorrupt("CR2: " + std::to_string(strips.size()) + " raw strips");
    checkEntropyCodedSize(strips[0].size, std::uint64_t(id.frameColumns) * id.frameRows, "CR2");
    return std::make_unique<Cr2Decoder>(in.file.sub(strips[0].offset, strips[0].size), layout,
                                        id.frameColumns, id.frameRows, true);
}

} // namespace

FormatResult identifyCr2(const FormatInput& in) {
    FormatResult result;
    RawIdentity& id = result.identity;
    id.format = "CR2";
    const TiffTree& tree = *in.tiff;
    readCommonMetadata(tree, id);
    findLargestPreview(tree, in.file, id);

    std::vector<std::uint32_t> sensor;
    if (const TiffDirectory* maker = tree.makerNote()) {
        if (const TiffEntry* e = maker->find(kCanonSerial); e != nullptr && e->count >= 1 && e->complete())
            id.bodySerial = std::to_string(e->u32(0));
        if (const TiffEntry* e = maker->find(kCanonInternalSerial))
            id.internalSerial = e->text();
        if (const TiffEntry* e = maker->find(kCanonSensorInfo); e != nullptr && e->count >= 9 && e->complete())
            for (std::uint32_t i = 0; i < 9; ++i)
                sensor.push_back(e->u32(i));
    }

    // Colour layout at the frame's origin: 1 RGGB, 2 GRBG, 3 GBRG, 4 BGGR (RGGB when absent).
    std::array<std::uint8_t, 4> rgb = {0, 1, 1, 2};
    const TiffDirectory* raw = findCr2RawDirectory(tree);
    if (raw != nullptr) {
        switch (raw->valueOr(kCr2CfaPattern, 1)) {
        case 2: rgb = {1, 0, 2, 1}; break;
        case 3: rgb = {1, 2, 0, 1}; break;
        case 4: rgb = {2, 1, 1, 0}; break;
        default: break;
        }
    }
    id.cfa = bayerLayout(rgb);
    id.mosaicCode = mosaicCodeOf(id.cfa);
    id.colorCount = 3;

    // Frame: the lossless JPEG's samples when its header is readable, else the sensor size.
    Cr2SliceLayout layout;
    bool haveJpeg = false;
    unsigned precision = 14;
    if (raw != nullptr) {
        if (const TiffEntry* slices = raw->find(kCr2Slices); slices != nullptr && slices->count >= 3 &&
                                                             slices->complete()) {
            layout.sliceCount = slices->u32(0);
            layout.sliceWidth = slices->u32(1);
            layout.lastSliceWidth = slices->u32(2);
        }
        try {
            const std::vector<DataBlock> strips = stripBlocks(*raw);
            if (strips.size() == 1) {
                const LjpegHeader h = LjpegDecoder::readFrameHeader(in.file.clip(strips[0].offset, strips[0].size));
                const std::uint64_t samples = std::uint64_t(h.width) * h.components * h.height;
                std::uint64_t width = std::uint64_t(h.width) * h.components;
                if (layout.lastSliceWidth != 0)
                    width = std::uint64_t(layout.sliceCount) * layout.sliceWidth + layout.lastSliceWidth;
                if (width == 0 || samples % width != 0)
                    result.noDecoderReason = "CR2: slices of " + std::to_string(width) +
                                             " columns do not divide the " + std::to_string(samples) +
                                             " samples of the raw data";
                if (width != 0 && samples % width == 0) {
                    checkFrameCaps(width, samples / width, "CR2");
                    id.frameColumns = static_cast<std::uint32_t>(width);
                    id.frameRows = static_cast<std::uint32_t>(samples / width);
                    precision = h.precision;
                    haveJpeg = true;
                }
            }
        } catch (const RawError& e) {
            if (e.kind() == RawErrorKind::TooLarge)
                throw;
            result.noDecoderReason = std::string("CR2: raw data unreadable: ") + e.what();
            // The header is read from the strip cut at the file's end: a strip that runs past
            // the end makes the file too short for its raw data.
            try {
                const std::vector<DataBlock> strips = stripBlocks(*raw);
                const std::uint64_t end =
                    strips.size() == 1 ? in.file.sourceEnd(strips[0].offset, strips[0].size) : 0;
                if (end > in.file.size())
                    result.noDecoderNeeded = end;
            } catch (const RawError&) {
            }
        }
    }
    if (!haveJpeg && sensor.size() >= 9) {
        checkFrameCaps(sensor[1], sensor[2], "CR2");
        id.frameColumns = sensor[1];
        id.frameRows = sensor[2];
    }
    id.sampleMaximum = (1u << precision) - 1;
    id.visibleIsFrame();
    if (sensor.size() >= 9) {
        const std::uint32_t left = sensor[5], top = sensor[6], right = sensor[7], bottom = sensor[8];
        if (left <= right && top <= bottom && right < id.frameColumns && bottom < id.frameRows) {
            id.visibleLeft = left;
            id.visibleTop = top;
            id.visibleColumns = right - left + 1;
            id.visibleRows = bottom - top + 1;
        }
    }

    if (raw == nullptr) {
        result.noDecoderReason = "CR2: no raw image directory";
        return result;
    }
    if (!haveJpeg) {
        if (result.noDecoderReason.empty())
            result.noDecoderReason = "CR2: raw data missing";
        return result;
    }
    bindDecoder(result, [&] { return chooseCr2Decoder(in, *raw, id, layout); });
    return result;
}

} // namespace raw
