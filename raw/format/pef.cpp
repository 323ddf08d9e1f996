// Pentax PEF: a TIFF file whose raw image is in IFD0 (CFA photometric), uncompressed
// (compression 1) or Pentax Huffman-coded (65535, with its table in maker-note tag 0x0220). The
// maker notes ("AOC\0" header) hold the serial (0x0229) and the black per colour (0x0200).

#include "raw/format/format.h"
#include "raw/format/tiff_metadata.h"
#include "raw/format/tiled_frame_decoder.h"

namespace raw {

namespace {

constexpr std::uint16_t kBitsPerSample = 0x0102;
constexpr std::uint16_t kCompression = 0x0103;
constexpr std::uint16_t kPentaxBlackPoint = 0x0200;
constexpr std::uint16_t kPentaxSerial = 0x0229;

// The codec for the raw strip. Compressions without a decoder here leave the file identified but
// not decodable.
std::unique_ptr<FrameDecoder> choosePefDecoder(const FormatInput& in, const TiffDirectory& raw,
                                               const RawIdentity& id) {
    const std::uint32_t compression = raw.valueOr(kCompression, 1);
    const unsigned bits = raw.valueOr(kBitsPerSample, 12);
    switch (compression) {
    case 1:
        return uncompressedStripDecoder(in.file, raw, id.frameColumns, id.frameRows, bits, "PEF");
    default:
        throwUnsupported("PEF: compression " + std::to_string(compression) + " is not decoded");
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
    const unsigned bits = raw->valueOr(kBitsPerSample, 12);
    id.sampleMaximum = bits >= 16 ? 65535u : (1u << bits) - 1;
    // Black per colour in the order red, green (red rows), green (blue rows), blue.
    if (maker != nullptr)
        if (const TiffEntry* e = maker->find(kPentaxBlackPoint); e != nullptr && e->count >= 4 && e->complete()) {
            std::array<std::uint32_t, 4> byColour = {e->u32(0), e->u32(1), e->u32(3), e->u32(2)};
            if (id.cfa.rows == 2)
                id.setBlackTile({byColour[id.cfa.at(0, 0)], byColour[id.cfa.at(0, 1)],
                                 byColour[id.cfa.at(1, 0)], byColour[id.cfa.at(1, 1)]},
                                2, 2);
        }
    bindDecoder(result, [&] { return choosePefDecoder(in, *raw, id); });
    return result;
}

} // namespace raw
