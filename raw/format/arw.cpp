// Sony ARW: a TIFF file whose raw image sits in a SubIFD (CFA photometric): uncompressed
// (compression 1, 14-bit samples in 16-bit words), Sony-compressed (32767: ARW1 curve-coded
// columns or ARW2 blocks of 32 samples, told apart by bits per sample and strip size) or lossless
// JPEG tiles (7).

#include "raw/codec/sony_arw2.h"
#include "raw/codec/sony_ljpeg_tile.h"
#include "raw/format/block_checks.h"
#include "raw/format/format.h"
#include "raw/format/tiff_metadata.h"
#include "raw/format/tiled_frame_decoder.h"

#include "platform/parallel_for.h"

#include <algorithm>

namespace raw {

namespace {

constexpr std::uint16_t kBitsPerSample = 0x0102;
constexpr std::uint16_t kCompression = 0x0103;
constexpr std::uint16_t kTileWidth = 0x0142;
constexpr std::uint16_t kTileLength = 0x0143;
constexpr std::uint16_t kSonyToneCurve = 0x7010;
constexpr std::uint16_t kSonyRawImageSize = 0x7038;
constexpr std::uint16_t kSonyBlackLevel = 0x7310;
constexpr std::uint16_t kSonyCropTopLeft = 0x74C7;
constexpr std::uint16_t kSonyCropSize = 0x74C8;
constexpr std::uint16_t kSonyWhiteLevel = 0x787F;
constexpr std::uint32_t kSonyCompressed = 32767;
constexpr std::uint32_t kLosslessJpeg = 7;

// The four knees of the tone curve (tag 0x7010), all zero when the file has none.
std::array<std::uint16_t, 4> toneCurveKnees(const TiffDirectory& raw) {
    std::array<std::uint16_t, 4> knees{};
    if (const TiffEntry* e = raw.find(kSonyToneCurve); e != nullptr && e->count >= 4 && e->complete())
        for (std::size_t i = 0; i < 4; ++i)
            knees[i] = static_cast<std::uint16_t>(e->u32(i));
    return knees;
}

// Sony's 8-bit block compression; its rows decode in parallel.
class Arw2FrameDecoder : public FrameDecoder {
public:
    Arw2FrameDecoder(SonyArw2Decoder codec, std::uint32_t width, std::uint32_t height)
        : m_codec(std::move(codec)), m_width(width), m_height(height) {}
    void decode(RawFrame& frame, unsigned maxThreads) override {
        SampleWindow window;
        window.origin = frame.samples.data();
        window.pitch = frame.width;
        window.columns = std::min(frame.width, m_width);
        window.rows = std::min(frame.height, m_height);
        m_codec.decode(window, maxThreads);
    }

private:
    SonyArw2Decoder m_codec;
    std::uint32_t m_width, m_height;
};

// Lossless JPEG tiles whose four components are the 2 x 2 filter blocks; tiles decode in
// parallel.
class SonyTileFrameDecoder : public FrameDecoder {
public:
    explicit SonyTileFrameDecoder(std::vector<TileJob> tiles) : m_tiles(std::move(tiles)) {}
    void decode(RawFrame& frame, unsigned maxThreads) override {
        platform::parallelFor(
            m_tiles.size(),
            [&](std::size_t i) {
                const TileJob& tile = m_tiles[i];
                if (tile.left >= frame.width || tile.top >= frame.height)
                    return;
                SampleWindow window;
                window.origin = frame.row(tile.top) + tile.left;
                window.pitch = frame.width;
                window.columns = std::min(tile.width, frame.width - tile.left);
                window.rows = std::min(tile.height, frame.height - tile.top);
                decodeSonyLjpegTile(tile.data.view(), tile.width, tile.height, window);
            },
            maxThreads);
    }

private:
    std::vector<TileJob> m_tiles;
};

std::unique_ptr<FrameDecoder> sonyTileDecoder(const FormatInput& in, const TiffDirectory& raw,
                                              const RawIdentity& id) {
    const std::uint32_t tileWidth = raw.valueOr(kTileWidth, 0);
    const std::uint32_t tileHeight = raw.valueOr(kTileLength, 0);
    if (tileWidth == 0 || tileHeight == 0 || tileWidth > kMaxFrameWidth || tileHeight > kMaxFrameHeight)
        throwCorrupt("ARW: tile size " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight));
    const std::vector<DataBlock> blocks = tileBlocks(raw);
    const std::size_t across = (std::size_t(id.frameColumns) + tileWidth - 1) / tileWidth;
    const std::size_t down = (std::size_t(id.frameRows) + tileHeight - 1) / tileHeight;
    if (blocks.size() < across * down)
        throwCorrupt("ARW: " + std::to_string(blocks.size()) + " tiles where " +
                     std::to_string(across * down) + " are needed");
    std::vector<TileJob> tiles;
    std::vector<ByteView> data;
    for (std::size_t i = 0; i < across * down; ++i) {
        TileJob job;
        job.left = static_cast<std::uint32_t>((i % across) * tileWidth);
        job.top = static_cast<std::uint32_t>((i / across) * tileHeight);
        job.width = tileWidth;
        job.height = tileHeight;
        job.data = ByteStream(in.file.sub(blocks[i].offset, blocks[i].size), raw.order);
        checkEntropyCodedSize(blocks[i].size, std::uint64_t(tileWidth) * tileHeight, "ARW");
        data.push_back(job.data.view());
        tiles.push_back(job);
    }
    checkDisjointBlocks(data, "ARW");
    return std::make_unique<SonyTileFrameDecoder>(std::move(tiles));
}

// The codec for the raw data: uncompressed (1), Sony-compressed (32767; the 8-bit block form has
// one byte per sample) or lossless JPEG tiles (7). Compressions without a decoder here leave the
// file identified but not decodable.
std::unique_ptr<FrameDecoder> chooseArwDecoder(const FormatInput& in, const TiffDirectory& raw,
                                               const RawIdentity& id) {
    const std::uint32_t compression = raw.valueOr(kCompression, 1);
    const unsigned bits = raw.valueOr(kBitsPerSample, 12);
    switch (compression) {
    case 1:
        return uncompressedStripDecoder(in.file, raw, id.frameColumns, id.frameRows, bits, "ARW");
    case kSonyCompressed: {
        const std::vector<DataBlock> strips = stripBlocks(raw);
        if (strips.size() != 1)
            throwCorrupt("ARW: " + std::to_string(strips.size()) + " raw strips where one is expected");
        if (strips[0].size != checkedMul(id.frameColumns, id.frameRows, "ARW frame"))
            throwUnsupported("ARW: Sony compression with " + std::to_string(strips[0].size) +
                             " bytes for " + std::to_string(id.frameColumns) + " x " +
                             std::to_string(id.frameRows) + " samples is not decoded");
        SonyArw2Decoder codec(ByteStream(in.file.sub(strips[0].offset, strips[0].size)),
                              id.frameColumns, id.frameRows, toneCurveKnees(raw));
        return std::make_unique<Arw2FrameDecoder>(std::move(codec), id.frameColumns, id.frameRows);
    }
    case kLosslessJpeg:
        return sonyTileDecoder(in, raw, id);
    default:
        throwUnsupported("ARW: compression " + std::to_string(compression) + " is not decoded");
    }
}

// The visible area: the crop of tags 0x74C7 (left, top) and 0x74C8 (width, height), else the
// image size of tag 0x7038 from the top-left corner (the lossless files pad the frame to whole
// tiles), else the whole frame.
void readVisibleArea(const TiffDirectory& raw, RawIdentity& id) {
    id.visibleIsFrame();
    auto pair = [&](std::uint16_t tag, std::uint32_t& a, std::uint32_t& b) {
        const TiffEntry* e = raw.find(tag);
        if (e == nullptr || e->count < 2 || !e->complete())
            return false;
        a = e->u32(0);
        b = e->u32(1);
        return true;
    };
    std::uint32_t width = 0, height = 0, left = 0, top = 0;
    if (pair(kSonyCropSize, width, height) && pair(kSonyCropTopLeft, left, top)) {
    } else if (pair(kSonyRawImageSize, width, height)) {
        left = top = 0;
    } else {
        return;
    }
    if (width == 0 || height == 0 || std::uint64_t(left) + width > id.frameColumns ||
        std::uint64_t(top) + height > id.frameRows)
        return;
    id.visibleLeft = left;
    id.visibleTop = top;
    id.visibleColumns = width;
    id.visibleRows = height;
}

// Black per colour (tag 0x7310, red, green, green, blue) and white (0x787F) of the raw IFD, in
// the units of the decoded samples: the 8-bit block compression yields 12-bit samples from
// 14-bit levels.
void readLevels(const TiffDirectory& raw, RawIdentity& id) {
    const bool blockCompressed = raw.valueOr(kCompression, 1) == kSonyCompressed;
    const unsigned shift = blockCompressed ? 2 : 0;
    if (const TiffEntry* e = raw.find(kSonyBlackLevel); e != nullptr && e->count >= 4 && e->complete()) {
        const std::array<std::uint32_t, 4> byColour = {e->u32(0) >> shift, e->u32(1) >> shift,
                                                       e->u32(3) >> shift, e->u32(2) >> shift};
        if (id.cfa.rows == 2)
            id.setBlackTile({byColour[id.cfa.at(0, 0)], byColour[id.cfa.at(0, 1)],
                             byColour[id.cfa.at(1, 0)], byColour[id.cfa.at(1, 1)]},
                            2, 2);
    }
    if (const TiffEntry* e = raw.find(kSonyWhiteLevel); e != nullptr && e->count >= 1 && e->complete()) {
        id.sampleMaximum = e->u32(0) >> shift;
    } else if (blockCompressed) {
        // Without a white level the tone curve's top is the largest sample.
        id.sampleMaximum = SonyArw2Decoder::largestSample(toneCurveKnees(raw));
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
    readVisibleArea(*raw, id);
    id.cfa = readCfaLayout(tree, *raw);
    id.mosaicCode = mosaicCodeOf(id.cfa);
    id.colorCount = 3;
    const unsigned bits = raw->valueOr(kBitsPerSample, 12);
    id.sampleMaximum = bits >= 16 ? 65535u : (1u << bits) - 1;
    readLevels(*raw, id);
    bindDecoder(result, [&] { return chooseArwDecoder(in, *raw, id); });
    return result;
}

} // namespace raw
