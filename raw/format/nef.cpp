// Nikon NEF: a TIFF file whose raw image sits in a SubIFD (NewSubFileType 0, CFA photometric),
// uncompressed (compression 1) or Nikon-compressed (34713, Huffman-coded differences with a
// tone curve and tree choice in the maker notes). The maker notes (Nikon's own TIFF header at +10)
// hold the serial (0x001D, or 0x00A0 in early models) and, in later models, the black level per colour (0x003D).

#include "raw/format/format.h"
#include "raw/format/tiff_metadata.h"
#include "raw/format/tiled_frame_decoder.h"

namespace raw {

namespace {

constexpr std::uint16_t kBitsPerSample = 0x0102;
constexpr std::uint16_t kCompression = 0x0103;
constexpr std::uint16_t kNikonSerial = 0x001D;
constexpr std::uint16_t kNikonOldSerial = 0x00A0; // earlier models (D70)
constexpr std::uint16_t kNikonBlackLevel = 0x003D;

// The codec for the raw strip. Compressions without a decoder here leave the file identified but
// not decodable.
std::unique_ptr<FrameDecoder> chooseNefDecoder(const FormatInput& in, const TiffDirectory& raw,
                                               const RawIdentity& id) {
    const std::uint32_t compression = raw.valueOr(kCompression, 1);
    const unsigned bits = raw.valueOr(kBitsPerSample, 12);
    switch (compression) {
    case 1:
        return uncompressedStripDecoder(in.file, raw, id.frameColumns, id.frameRows, bits, "NEF");
    default:
        throwUnsupported("NEF: compression " + std::to_string(compression) + " is not decoded");
    }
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
    id.visibleIsFrame();
    id.cfa = readCfaLayout(tree, *raw);
    id.mosaicCode = mosaicCodeOf(id.cfa);
    id.colorCount = 3;
    const unsigned bits = raw->valueOr(kBitsPerSample, 12);
    id.sampleMaximum = bits >= 16 ? 65535u : (1u << bits) - 1;
    // Black per colour in the order red, green (red rows), green (blue rows), blue.
    if (maker != nullptr)
        if (const TiffEntry* e = maker->find(kNikonBlackLevel); e != nullptr && e->count >= 4 && e->complete()) {
            std::array<std::uint32_t, 4> byColour = {e->u32(0), e->u32(1), e->u32(3), e->u32(2)};
            if (id.cfa.rows == 2)
                id.setBlackTile({byColour[id.cfa.at(0, 0)], byColour[id.cfa.at(0, 1)],
                                 byColour[id.cfa.at(1, 0)], byColour[id.cfa.at(1, 1)]},
                                2, 2);
        }
    bindDecoder(result, [&] { return chooseNefDecoder(in, *raw, id); });
    return result;
}

} // namespace raw
