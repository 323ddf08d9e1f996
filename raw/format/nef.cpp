// Nikon NEF: a TIFF file whose raw image sits in a SubIFD (NewSubFileType 0, CFA photometric),
// uncompressed (compression 1) or Nikon-compressed (34713, Huffman-coded differences with a
// tone curve and tree choice in the maker notes). The maker notes (Nikon's own TIFF header at +10)
// hold the serial (0x001D, or 0x00A0 in early models) and, in later models, the black level per colour (0x003D).

#include "raw/codec/nikon_huffman.h"
#include "raw/format/block_checks.h"
#include "raw/format/format.h"
#include "raw/format/sequential_frame_decoder.h"
#include "raw/format/tiff_metadata.h"
#include "raw/format/tiled_frame_decoder.h"

#include <algorithm>
#include <string>

namespace raw {

namespace {

constexpr std::uint16_t kBitsPerSample = 0x0102;
constexpr std::uint16_t kCompression = 0x0103;
constexpr std::uint16_t kNikonCropHiSpeed = 0x001B;
constexpr std::uint16_t kNikonSerial = 0x001D;
constexpr std::uint16_t kNikonOldSerial = 0x00A0; // earlier models (D70)
constexpr std::uint16_t kNikonBlackLevel = 0x003D;
constexpr std::uint16_t kNikonCurveBlock = 0x0096;
constexpr std::uint32_t kNikonCompressed = 34713;

// The single raw strip of dir, or RawError when there is none or more than one.
DataBlock singleStrip(const TiffDirectory& dir) {
    const std::vector<DataBlock> strips = stripBlocks(dir);
    if (strips.size() != 1)
        throwCorrupt("NEF: " + std::to_string(strips.size()) + " raw strips where one is expected");
    return strips[0];
}

// The codec for the raw strip. Compression 34713 covers layouts told apart by the strip's
// length: 16-bit big-endian words with the 12 bits at the top (2 bytes per sample), packed or
// YUV samples (refused), and otherwise the Huffman code configured by maker-note tag 0x0096. Compressions without a decoder
// here leave the file identified but not decodable.
std::unique_ptr<FrameDecoder> chooseNefDecoder(const FormatInput& in, const TiffDirectory& raw,
                                               const RawIdentity& id, const TiffDirectory* maker) {
    const std::uint32_t compression = raw.valueOr(kCompression, 1);
    const unsigned bits = raw.valueOr(kBitsPerSample, 12);
    switch (compression) {
    case 1:
        return uncompressedStripDecoder(in.file, raw, id.frameColumns, id.frameRows, bits, "NEF");
    case kNikonCompressed: {
        const DataBlock strip = singleStrip(raw);
        const std::size_t samples = checkedMul(id.frameColumns, id.frameRows, "NEF frame");
        if (strip.size == checkedMul(samples, 2)) {
            if (bits != 12)
                throwUnsupported("NEF: " + std::to_string(bits) + "-bit samples in 16-bit words");
            TileCodec codec;
            codec.bits = 16;
            codec.packing = SamplePacking::Words16;
            std::vector<std::uint16_t> topAligned(65536);
            for (std::size_t v = 0; v < topAligned.size(); ++v)
                topAligned[v] = static_cast<std::uint16_t>(v >> 4);
            return std::make_unique<TiledFrameDecoder>(
                stripJobs(in.file, ByteOrder::Big, {strip.offset}, {strip.size}, id.frameColumns,
                          id.frameRows, id.frameRows, "NEF"),
                codec, std::move(topAligned), "NEF");
        }
        // Strips of exactly 1.5 or 3 bytes per sample hold packed 12-bit samples or YUV data
        // under the same compression number; neither is decoded here.
        if (checkedMul(strip.size, 2) == checkedMul(samples, 3) || strip.size == checkedMul(samples, 3))
            throwUnsupported("NEF: a compression-34713 strip of " + std::to_string(strip.size) +
                             " bytes for " + std::to_string(samples) + " samples (packed or YUV) is not decoded");
        checkEntropyCodedSize(strip.size, samples, "NEF");
        const TiffEntry* block = maker != nullptr ? maker->find(kNikonCurveBlock) : nullptr;
        if (block == nullptr)
            throwCorrupt("NEF: compressed strip without its curve block (maker-note tag 0x0096)");
        NikonHuffmanDecoder codec(ByteStream(in.file.sub(strip.offset, strip.size)), block->stream(),
                                  id.frameColumns, id.frameRows, bits);
        return std::make_unique<SequentialFrameDecoder<NikonHuffmanDecoder>>(std::move(codec), id.frameColumns, id.frameRows);
    }
    default:
        throwUnsupported("NEF: compression " + std::to_string(compression) + " is not decoded");
    }
}

// The visible area from maker-note tag 0x001B (mode, sensor width and height, cropped width and
// height, left, top) when it describes an area inside this frame; else the whole frame.
void readVisibleArea(const TiffDirectory* maker, RawIdentity& id) {
    id.visibleIsFrame();
    const TiffEntry* crop = maker != nullptr ? maker->find(kNikonCropHiSpeed) : nullptr;
    if (crop == nullptr || crop->count < 7 || !crop->complete())
        return;
    const std::uint64_t width = crop->u32(3), height = crop->u32(4);
    const std::uint64_t left = crop->u32(5), top = crop->u32(6);
    if (width == 0 || height == 0 || left + width > id.frameColumns || top + height > id.frameRows)
        return;
    id.visibleLeft = static_cast<std::uint32_t>(left);
    id.visibleTop = static_cast<std::uint32_t>(top);
    id.visibleColumns = static_cast<std::uint32_t>(width);
    id.visibleRows = static_cast<std::uint32_t>(height);
}

} // namespace

FormatResult identifyNef(const FormatInput& in) {
    FormatResult result;
    RawIdentity& id = result.identity;
    id.format = "NEF";
    const TiffTree& tree = *in.tiff;
    readCommonMetadata(tree, id);
    findLargestPreview(tree, in.file, id);
    const TiffDirectory* maker = tree.makerNote();
    if (maker != nullptr) {
        if (const TiffEntry* e = maker->find(kNikonSerial))
            id.bodySerial = e->text();
        else if (const TiffEntry* old = maker->find(kNikonOldSerial))
            id.bodySerial = old->text();
    }

    const TiffDirectory* raw = findRawDirectory(tree);
    if (raw == nullptr) {
        result.noDecoderReason = "NEF: no raw image directory";
        return result;
    }
    readFrameSize(*raw, id, "NEF");
    readVisibleArea(maker, id);
    id.cfa = readCfaLayout(tree, *raw);
    id.mosaicCode = mosaicCodeOf(id.cfa);
    id.colorCount = 3;
    readSampleMaximum(*raw, id);
    if (maker != nullptr)
        setColourOrderBlack(id, maker->find(kNikonBlackLevel));
    bindDecoder(result, [&] { return chooseNefDecoder(in, *raw, id, maker); });
    return result;
}

} // namespace raw
