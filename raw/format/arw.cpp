// Sony ARW: a TIFF file whose raw image sits in a SubIFD (CFA photometric): uncompressed
// (compression 1, 14-bit samples in 16-bit words), Sony-compressed (32767: ARW1 curve-coded
// columns or ARW2 blocks of 32 samples, told apart by bits per sample and strip size) or lossless
// JPEG tiles (7).

#include "raw/format/format.h"
#include "raw/format/tiff_metadata.h"
#include "raw/format/tiled_frame_decoder.h"

namespace raw {

namespace {

constexpr std::uint16_t kBitsPerSample = 0x0102;
constexpr std::uint16_t kCompression = 0x0103;

// The codec for the raw data. Compressions without a decoder here leave the file identified but
// not decodable.
std::unique_ptr<FrameDecoder> chooseArwDecoder(const FormatInput& in, const TiffDirectory& raw,
                                               const RawIdentity& id) {
    const std::uint32_t compression = raw.valueOr(kCompression, 1);
    const unsigned bits = raw.valueOr(kBitsPerSample, 12);
    switch (compression) {
    case 1:
        return uncompressedStripDecoder(in.file, raw, id.frameColumns, id.frameRows, bits, "ARW");
    default:
        throwUnsupported("ARW: compression " + std::to_string(compression) + " is not decoded");
    }
}

} // namespace

FormatResult identifyArw(const FormatInput& in) {
    FormatResult result;
    RawIdentity& id = result.identity;
    id.format = "ARW";
    const TiffTree& tree = *in.tiff;
    readCommonMetadata(tree, id);
    findLargestPreview(tree, in.file, id);

    const TiffDirectory* raw = findRawDirectory(tree);
    if (raw == nullptr) {
        result.noDecoderReason = "ARW: no raw image directory";
        return result;
    }
    readFrameSize(*raw, id, "ARW");
    id.visibleIsFrame();
    id.cfa = readCfaLayout(tree, *raw);
    id.mosaicCode = mosaicCodeOf(id.cfa);
    id.colorCount = 3;
    const unsigned bits = raw->valueOr(kBitsPerSample, 12);
    id.sampleMaximum = bits >= 16 ? 65535u : (1u << bits) - 1;
    bindDecoder(result, [&] { return chooseArwDecoder(in, *raw, id); });
    return result;
}

} // namespace raw
