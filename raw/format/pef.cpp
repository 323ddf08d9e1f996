// Pentax PEF: a TIFF file whose raw image is in IFD0 (CFA photometric), uncompressed
// (compression 1) or Pentax Huffman-coded (65535, with its table in maker-note tag 0x0220). The
// maker notes ("AOC\0" header) hold the serial (0x0229) and the black per colour (0x0200).

#include "raw/codec/pentax_huffman.h"
#include "raw/format/block_checks.h"
#include "raw/format/format.h"
#include "raw/format/sequential_frame_decoder.h"
#include "raw/format/tiff_metadata.h"
#include "raw/format/tiled_frame_decoder.h"

#include <algorithm>
#include <optional>

namespace raw {

namespace {

constexpr std::uint16_t kBitsPerSample = 0x0102;
constexpr std::uint16_t kCompression = 0x0103;
constexpr std::uint16_t kPentaxPreviewLength = 0x0003;
constexpr std::uint16_t kPentaxPreviewStart = 0x0004;
constexpr std::uint16_t kPentaxBlackPoint = 0x0200;
constexpr std::uint16_t kPentaxHuffmanTable = 0x0220;
constexpr std::uint16_t kPentaxSerial = 0x0229;
constexpr std::uint32_t kPentaxPacked = 32773;
constexpr std::uint32_t kPentaxCompressed = 65535;

// The codec for the raw strip: uncompressed (1; 32773, which older bodies write for 12-bit
// samples packed high bit first) or Huffman-coded (65535) with the maker notes' table, else the
// fixed one. Compressions without a decoder here leave the file identified but not decodable.
std::unique_ptr<FrameDecoder> choosePefDecoder(const FormatInput& in, const TiffDirectory& raw,
                                               const RawIdentity& id, const TiffDirectory* maker) {
    const std::uint32_t compression = raw.valueOr(kCompression, 1);
    const unsigned bits = raw.valueOr(kBitsPerSample, 12);
    switch (compression) {
    case 1:
    case kPentaxPacked:
        return uncompressedStripDecoder(in.file, raw, id.frameColumns, id.frameRows, bits, "PEF");
    case kPentaxCompressed: {
        const std::vector<DataBlock> strips = stripBlocks(raw);
        if (strips.size() != 1)
            throwCorrupt("PEF: " + std::to_string(strips.size()) + " raw strips where one is expected");
        checkEntropyCodedSize(strips[0].size, std::uint64_t(id.frameColumns) * id.frameRows, "PEF");
        std::optional<ByteStream> table;
        if (const TiffEntry* e = maker != nullptr ? maker->find(kPentaxHuffmanTable) : nullptr)
            table = e->stream();
        PentaxHuffmanDecoder codec(ByteStream(in.file.sub(strips[0].offset, strips[0].size)), table,
                                   id.frameColumns, id.frameRows);
        return std::make_unique<SequentialFrameDecoder<PentaxHuffmanDecoder>>(std::move(codec), id.frameColumns, id.frameRows);
    }
    default:
        throwUnsupported("PEF: compression " + std::to_string(compression) + " is not decoded");
    }
}

// The maker notes' preview (start 0x0004, length 0x0003) when it is a JPEG larger than the one
// found in the IFDs.
void considerMakerPreview(const TiffDirectory* maker, ByteView file, RawIdentity& id) {
    if (maker == nullptr)
        return;
    const TiffEntry* start = maker->find(kPentaxPreviewStart);
    const TiffEntry* length = maker->find(kPentaxPreviewLength);
    if (start == nullptr || length == nullptr)
        return;
    try {
        const std::size_t offset = checkedAdd(maker->base, start->u32(0));
        const std::size_t size = length->u32(0);
        if (size <= id.thumbSize || size < 4 || size > kMaxPreviewBytes ||
            !file.contains(offset, size))
            return;
        if (file.at(offset) != 0xFF || file.at(offset + 1) != 0xD8)
            return;
        id.thumbKind = 1;
        id.thumbOffset = offset;
        id.thumbSize = size;
    } catch (const RawError&) {
        // An unreadable preview entry leaves the IFDs' choice.
    }
}

} // namespace

FormatResult identifyPef(const FormatInput& in) {
    FormatResult result;
    RawIdentity& id = result.identity;
    id.format = "PEF";
    const TiffTree& tree = *in.tiff;
    readCommonMetadata(tree, id);
    findLargestPreview(tree, in.file, id);
    const TiffDirectory* maker = tree.makerNote();
    considerMakerPreview(maker, in.file, id);
    if (maker != nullptr)
        if (const TiffEntry* e = maker->find(kPentaxSerial))
            id.bodySerial = e->text();

    const TiffDirectory* raw = findRawDirectory(tree);
    if (raw == nullptr) {
        result.noDecoderReason = "PEF: no raw image directory";
        return result;
    }
    readFrameSize(*raw, id, "PEF");
    id.visibleIsFrame();
    id.cfa = readCfaLayout(tree, *raw);
    id.mosaicCode = mosaicCodeOf(id.cfa);
    id.colorCount = 3;
    readSampleMaximum(*raw, id);
    if (maker != nullptr)
        setColourOrderBlack(id, maker->find(kPentaxBlackPoint));
    bindDecoder(result, [&] { return choosePefDecoder(in, *raw, id, maker); });
    return result;
}

} // namespace raw
