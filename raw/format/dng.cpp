// DNG: the raw image is the IFD (IFD0 or a SubIFD) with NewSubFileType 0 and photometric
// interpretation CFA (32803) or LinearRaw (34892). Its filter pattern, black levels (with their
// repeat dimensions), white level, linearization table and active area come from DNG tags; the
// pixels are uncompressed (8 to 16 bits, rows bit-packed high bit first, 16-bit samples in the
// file's byte order) or JPEG (compression 7: lossless, or the sequential DCT some video cameras
// write), in strips or tiles.

#include "raw/codec/dct_jpeg_decoder.h"
#include "raw/format/format.h"
#include "raw/format/tiff_metadata.h"
#include "raw/format/tiled_frame_decoder.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace raw {

namespace {

constexpr std::uint16_t kBitsPerSample = 0x0102;
constexpr std::uint16_t kCompression = 0x0103;
constexpr std::uint16_t kPhotometric = 0x0106;
constexpr std::uint16_t kSamplesPerPixel = 0x0115;
constexpr std::uint16_t kRowsPerStrip = 0x0116;
constexpr std::uint16_t kTileWidth = 0x0142;
constexpr std::uint16_t kTileLength = 0x0143;
constexpr std::uint16_t kSampleFormat = 0x0153;
constexpr std::uint16_t kUniqueCameraModel = 0xC614;
constexpr std::uint16_t kCfaPlaneColor = 0xC616;
constexpr std::uint16_t kCfaLayoutTag = 0xC617;
constexpr std::uint16_t kLinearizationTable = 0xC618;
constexpr std::uint16_t kBlackLevelRepeatDim = 0xC619;
constexpr std::uint16_t kBlackLevel = 0xC61A;
constexpr std::uint16_t kWhiteLevel = 0xC61D;
constexpr std::uint16_t kCameraSerialNumber = 0xC62F;
constexpr std::uint16_t kActiveArea = 0xC68D;

constexpr std::uint32_t kPhotometricCfa = 32803;
constexpr std::uint32_t kPhotometricLinearRaw = 34892;
constexpr std::uint32_t kMaxLinearizationEntries = 65536;
constexpr std::size_t kMaxCfaPatternValues = 256; // a 16 x 16 repeat

// Filter colours mapped through CFAPlaneColor (default red, green, blue = 0, 1, 2).
CfaLayout dngCfaLayout(const TiffTree& tree, const TiffDirectory& raw) {
    const TiffEntry* planes = raw.find(kCfaPlaneColor);
    if (planes == nullptr || planes->count == 0)
        return readCfaLayout(tree, raw);
    // The pattern's values index the plane colours; re-read the pattern through that map.
    CfaLayout plain = readCfaLayout(tree, raw);
    if (planes->count != 3 || planes->u32(0) != 0 || planes->u32(1) != 1 || planes->u32(2) != 2)
        return CfaLayout(); // other plane colours (CMY, four colours) are no RGB mosaic
    return plain;
}

void readBlackLevels(const TiffDirectory& raw, RawIdentity& id) {
    unsigned rows = 1, columns = 1;
    if (const TiffEntry* dim = raw.find(kBlackLevelRepeatDim); dim != nullptr && dim->count >= 2) {
        rows = dim->u32(0);
        columns = dim->u32(1);
    }
    const TiffEntry* black = raw.find(kBlackLevel);
    if (black == nullptr || black->count == 0)
        return;
    std::vector<std::uint32_t> values;
    const bool tiles6 = rows >= 1 && columns >= 1 && 6 % rows == 0 && 6 % columns == 0;
    const std::size_t count = tiles6 ? std::size_t(rows) * columns : 1;
    if (black->count < count)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = black->real(i);
        // Kept as declared up to the 32-bit range, so that a black above every sample is
        // reported as the file gives it.
        const double held = std::min(v, 4294967295.0);
        values.push_back(!(v > 0) ? 0u : static_cast<std::uint32_t>(std::llround(held)));
    }
    if (tiles6)
        id.setBlackTile(values, rows, columns);
    else
        id.setBlackTile(values, 1, 1);
}

std::vector<std::uint16_t> readLinearization(const TiffDirectory& raw) {
    std::vector<std::uint16_t> table;
    const TiffEntry* e = raw.find(kLinearizationTable);
    if (e == nullptr || e->count == 0)
        return table;
    if (e->count > kMaxLinearizationEntries)
        throwCorrupt("DNG: linearization table of " + std::to_string(e->count) + " entries");
    table.reserve(e->count);
    for (std::uint32_t i = 0; i < e->count; ++i)
        table.push_back(static_cast<std::uint16_t>(std::min<std::uint32_t>(e->u32(i), 65535)));
    return table;
}

// The codec for the raw IFD's data: strips or tiles, uncompressed or lossless JPEG.
std::unique_ptr<FrameDecoder> chooseDngDecoder(const FormatInput& in, const TiffDirectory& raw,
                                               const RawIdentity& id) {
    if (raw.valueOr(kSamplesPerPixel, 1) != 1)
        throwUnsupported("DNG: " + std::to_string(raw.valueOr(kSamplesPerPixel, 1)) +
                         " samples per pixel is not a single-plane mosaic");
    if (raw.valueOr(kSampleFormat, 1) == 3)
        throwUnsupported("DNG: floating-point samples are not supported");
    if (raw.valueOr(kCfaLayoutTag, 1) != 1)
        throwUnsupported("DNG: non-rectangular filter layout " +
                         std::to_string(raw.valueOr(kCfaLayoutTag, 1)));
    const std::uint32_t compression = raw.valueOr(kCompression, 1);
    const unsigned bits = raw.valueOr(kBitsPerSample, 16);
    TileCodec codec;
    if (compression == 7) {
        codec.compression = TileCompression::LosslessJpeg;
    } else if (compression == 1) {
        if (bits < 1 || bits > 16)
            throwUnsupported("DNG: " + std::to_string(bits) + " bits per sample");
        codec.bits = bits;
        codec.packing = bits == 16 ? SamplePacking::Words16 : SamplePacking::MsbFirst;
    } else {
        throwUnsupported("DNG: compression " + std::to_string(compression) + " is not supported");
    }

    std::vector<TileJob> jobs;
    const std::vector<DataBlock> tiles = tileBlocks(raw);
    if (!tiles.empty()) {
        const std::uint32_t tileWidth = raw.valueOr(kTileWidth, 0);
        const std::uint32_t tileHeight = raw.valueOr(kTileLength, 0);
        if (tileWidth == 0 || tileHeight == 0 || tileWidth > kMaxFrameWidth || tileHeight > kMaxFrameHeight)
            throwCorrupt("DNG: tile size " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight));
        const std::uint32_t across = (id.frameColumns + tileWidth - 1) / tileWidth;
        const std::uint32_t down = (id.frameRows + tileHeight - 1) / tileHeight;
        if (tiles.size() < std::size_t(across) * down)
            throwCorrupt("DNG: " + std::to_string(tiles.size()) + " tiles where " +
                         std::to_string(std::size_t(across) * down) + " are needed");
        for (std::uint32_t ty = 0; ty < down; ++ty) {
            for (std::uint32_t tx = 0; tx < across; ++tx) {
                const DataBlock& block = tiles[std::size_t(ty) * across + tx];
                TileJob job;
                job.left = tx * tileWidth;
                job.top = ty * tileHeight;
                job.width = tileWidth;
                job.height = tileHeight;
                job.data = ByteStream(in.file.sub(block.offset, block.size), raw.order);
                jobs.push_back(job);
            }
        }
    } else {
        const std::vector<DataBlock> strips = stripBlocks(raw);
        std::vector<std::size_t> offsets, sizes;
        for (const DataBlock& b : strips) {
            offsets.push_back(b.offset);
            sizes.push_back(b.size);
        }
        jobs = stripJobs(in.file, raw.order, offsets, sizes, id.frameColumns, id.frameRows,
                         raw.valueOr(kRowsPerStrip, id.frameRows), "DNG");
    }
    // Compression 7 covers lossless and DCT JPEG alike; the first tile's frame marker tells them
    // apart (SOF0 / SOF1 sequential DCT, otherwise lossless).
    if (compression == 7 && !jobs.empty()) {
        const ByteStream& first = jobs.front().data;
        const std::uint8_t frame = jpegFrameMarker(first.view().sub(first.position()));
        if (frame == 0xC0 || frame == 0xC1)
            codec.compression = TileCompression::DctJpeg;
    }
    return std::make_unique<TiledFrameDecoder>(std::move(jobs), codec, readLinearization(raw), "DNG");
}

} // namespace

FormatResult identifyDng(const FormatInput& in) {
    FormatResult result;
    RawIdentity& id = result.identity;
    id.format = "DNG";
    const TiffTree& tree = *in.tiff;
    readCommonMetadata(tree, id);
    const TiffDirectory& ifd0 = tree.chain.front();
    if (const TiffEntry* serial = ifd0.find(kCameraSerialNumber))
        id.bodySerial = serial->text();
    if (id.make.empty()) {
        // Without Make, UniqueCameraModel names the camera: its first word is taken as the make.
        if (const TiffEntry* unique = ifd0.find(kUniqueCameraModel)) {
            const std::string name = unique->text();
            const std::size_t space = name.find(' ');
            id.make = name.substr(0, space);
            if (id.model.empty() && space != std::string::npos)
                id.model = name.substr(space + 1);
        }
    }
    findLargestPreview(tree, in.file, id);

    const TiffDirectory* raw = findRawDirectory(tree);
    if (raw == nullptr) {
        result.noDecoderReason = "DNG: no raw image directory";
        return result;
    }
    readFrameSize(*raw, id, "DNG");
    id.visibleIsFrame();
    if (const TiffEntry* area = raw->find(kActiveArea); area != nullptr && area->count >= 4) {
        const std::uint32_t top = area->u32(0), left = area->u32(1);
        const std::uint32_t bottom = area->u32(2), right = area->u32(3);
        if (top < bottom && left < right && bottom <= id.frameRows && right <= id.frameColumns) {
            id.visibleTop = top;
            id.visibleLeft = left;
            id.visibleRows = bottom - top;
            id.visibleColumns = right - left;
        }
    }
    const std::uint32_t photometric = raw->valueOr(kPhotometric, 0);
    const unsigned bits = raw->valueOr(kBitsPerSample, 16);
    if (photometric == kPhotometricCfa) {
        id.cfa = dngCfaLayout(tree, *raw);
        id.mosaicCode = mosaicCodeOf(id.cfa);
        std::set<std::uint8_t> colours;
        // The colours of the pattern's first kMaxCfaPatternValues positions: a real pattern
        // repeats within far fewer, and a raised count must not make this walk the file.
        if (const TiffEntry* pattern = raw->find(0x828E)) {
            const std::size_t length =
                std::min<std::size_t>(pattern->value.size(), kMaxCfaPatternValues);
            const std::uint8_t* values = pattern->value.bytes(0, length);
            colours.insert(values, values + length);
        }
        id.colorCount = static_cast<int>(colours.size());
    } else if (photometric == kPhotometricLinearRaw) {
        id.colorCount = static_cast<int>(raw->valueOr(kSamplesPerPixel, 1));
        id.mosaicCode = 0;
    }
    readBlackLevels(*raw, id);
    const std::uint32_t white = raw->valueOr(kWhiteLevel, 0);
    id.sampleMaximum = white != 0 ? white : (bits >= 16 ? 65535u : (1u << bits) - 1);

    bindDecoder(result, [&] { return chooseDngDecoder(in, *raw, id); });
    return result;
}

} // namespace raw
