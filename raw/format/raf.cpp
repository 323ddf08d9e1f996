// Fujifilm RAF: a fixed header (camera model at +28, offsets at +84), an embedded JPEG whose Exif
// holds the camera's metadata (Fujifilm maker notes with the internal serial, 0x0010), a directory
// of big-endian records (0x0100 frame height and width, 0x0110 visible top and left, 0x0111
// visible height and width, 0x0121 frame size of older files, 0x0130 sensor layout bytes, 0x0131
// the 6 x 6 X-Trans layout, stored last position first), and the raw section: on X-Trans and
// later Bayer bodies a small TIFF whose directory 0xF000 gives the frame size (0xF001, 0xF002),
// bits per sample (0xF003), the strip (0xF007, 0xF008) and per-position black levels (0xF00A).
// The strip holds 16-bit little-endian words, 12-bit samples packed low bit first, or Fujifilm's
// lossless compressed stream.

#include "raw/codec/fuji_compressed.h"
#include "raw/container/raf_raw_section.h"
#include "raw/format/block_checks.h"
#include "raw/format/format.h"
#include "raw/format/tiff_metadata.h"
#include "raw/format/tiled_frame_decoder.h"

namespace raw {

namespace {

constexpr std::uint16_t kRafFrameSize = 0x0100;
constexpr std::uint16_t kRafVisibleOrigin = 0x0110;
constexpr std::uint16_t kRafVisibleSize = 0x0111;
constexpr std::uint16_t kRafOldFrameSize = 0x0121;
constexpr std::uint16_t kRafSensorLayout = 0x0130;
constexpr std::uint16_t kRafXTransLayout = 0x0131;
constexpr std::uint16_t kFujiInternalSerial = 0x0010;

// Rows per job when unpacking an uncompressed strip: the strip is cut into row bands that are
// unpacked in parallel.
constexpr std::uint32_t kRowsPerBand = 256;

// Two big-endian 16-bit values of a record: (first, second), or nothing.
bool recordPair(const RafContainer& raf, std::uint16_t tag, std::uint32_t& first, std::uint32_t& second) {
    const RafRecord* r = raf.find(tag);
    if (r == nullptr || r->data.size() < 4)
        return false;
    ByteStream s(r->data, ByteOrder::Big);
    first = s.getU16();
    second = s.getU16();
    return true;
}

// SuperCCD bodies store their photosites in diagonal rows (the image is the frame turned by
// 45 degrees); byte 1 bit 3 of the layout record is set on sensors stored in plain rows.
bool isSuperCcd(const RafContainer& raf) {
    const RafRecord* r = raf.find(kRafSensorLayout);
    return r != nullptr && r->data.size() >= 2 && (r->data.at(1) & 0x08) == 0;
}

class FujiCompressedFrameDecoder : public FrameDecoder {
public:
    explicit FujiCompressedFrameDecoder(FujiCompressedDecoder codec) : m_codec(std::move(codec)) {}
    void decode(RawFrame& frame, unsigned maxThreads) override {
        m_codec.decode(frame.samples.data(), frame.width, maxThreads);
    }

private:
    FujiCompressedDecoder m_codec;
};

// An uncompressed strip cut into bands of whole rows for parallel unpacking.
std::unique_ptr<FrameDecoder> uncompressedDecoder(ByteView file, const RafRawSection& section,
                                                  SamplePacking packing, std::size_t rowBytes) {
    std::vector<std::size_t> offsets, sizes;
    for (std::uint32_t top = 0; top < section.rows; top += kRowsPerBand) {
        const std::uint32_t rows = std::min(kRowsPerBand, section.rows - top);
        offsets.push_back(section.stripOffset + std::size_t(top) * rowBytes);
        sizes.push_back(std::size_t(rows) * rowBytes);
    }
    TileCodec codec;
    codec.bits = section.bits;
    codec.packing = packing;
    return std::make_unique<TiledFrameDecoder>(
        stripJobs(file, ByteOrder::Little, offsets, sizes, section.columns, section.rows,
                  kRowsPerBand, "RAF"),
        codec, std::vector<std::uint16_t>(), "RAF");
}

// The codec for the raw data: 16-bit words when the strip holds two bytes per sample, then the
// compressed stream when the strip starts with its header, then 12-bit packing.
std::unique_ptr<FrameDecoder> chooseRafDecoder(const FormatInput& in, const RawIdentity& id,
                                               const std::optional<RafRawSection>& section) {
    if (isSuperCcd(*in.raf))
        throwUnsupported("RAF: SuperCCD sensor (diagonal rows) is not decoded");
    if (!section)
        throwUnsupported("RAF: raw section without its sample directory is not decoded");
    if (section->bits < 8 || section->bits > 16)
        throwUnsupported("RAF: " + std::to_string(section->bits) + " bits per sample");
    const std::size_t samples = checkedMul(section->columns, section->rows, "RAF frame");
    if (section->stripSize >= checkedMul(samples, 2))
        return uncompressedDecoder(in.file, *section, SamplePacking::Words16,
                                   std::size_t(section->columns) * 2);
    const ByteView head = in.file.clip(section->stripOffset, 4);
    if (head.size() == 4 && head.at(0) == 0x49 && head.at(1) == 0x53) {
        const ByteView strip = in.file.sub(section->stripOffset, section->stripSize);
        checkEntropyCodedSize(strip.size(), samples, "RAF");
        return std::make_unique<FujiCompressedFrameDecoder>(
            FujiCompressedDecoder(ByteStream(strip, ByteOrder::Big), section->columns,
                                  section->rows, id.mosaicCode == 9, id.cfa.colors));
    }
    if (section->bits == 12 && section->columns % 2 == 0 &&
        section->stripSize >= samples / 2 * 3)
        return uncompressedDecoder(in.file, *section, SamplePacking::LsbFirst,
                                   std::size_t(section->columns) / 2 * 3);
    throwUnsupported("RAF: strip of " + std::to_string(section->stripSize) + " bytes for " +
                     std::to_string(section->columns) + " x " + std::to_string(section->rows) +
                     " samples of " + std::to_string(section->bits) + " bits");
}

} // namespace

FormatResult identifyRaf(const FormatInput& in) {
    FormatResult result;
    RawIdentity& id = result.identity;
    id.format = "RAF";
    const RafContainer& raf = *in.raf;
    if (in.rafExif != nullptr) {
        readCommonMetadata(*in.rafExif, id);
        if (const TiffDirectory* maker = in.rafExif->makerNote())
            if (const TiffEntry* e = maker->find(kFujiInternalSerial))
                id.internalSerial = e->text();
    }
    if (id.make.empty())
        id.make = "FUJIFILM";
    if (id.model.empty())
        id.model = raf.model;
    if (raf.jpegLength > 0 && raf.jpegLength <= kMaxPreviewBytes &&
        in.file.contains(raf.jpegOffset, raf.jpegLength) &&
        in.file.sub(raf.jpegOffset, 2).startsWith("\xFF\xD8", 2)) {
        id.thumbKind = 1;
        id.thumbOffset = raf.jpegOffset;
        id.thumbSize = raf.jpegLength;
    }

    // The raw section's own directory describes the strip; a damaged one leaves the file
    // identified from its other records but without a decoder.
    std::optional<RafRawSection> section;
    std::string sectionError;
    try {
        section = RafRawSection::parse(in.file, raf.rawOffset);
    } catch (const RawError& e) {
        sectionError = e.what();
    }

    std::uint32_t height = 0, width = 0;
    if (section) {
        width = section->columns;
        height = section->rows;
    } else if (!recordPair(raf, kRafFrameSize, height, width)) {
        recordPair(raf, kRafOldFrameSize, height, width);
    }
    checkFrameCaps(width, height, "RAF");
    id.frameColumns = width;
    id.frameRows = height;
    id.visibleIsFrame();
    std::uint32_t top = 0, left = 0, rows = 0, columns = 0;
    if (recordPair(raf, kRafVisibleOrigin, top, left) && recordPair(raf, kRafVisibleSize, rows, columns) &&
        rows != 0 && columns != 0 && std::uint64_t(top) + rows <= id.frameRows &&
        std::uint64_t(left) + columns <= id.frameColumns) {
        id.visibleTop = top;
        id.visibleLeft = left;
        id.visibleRows = rows;
        id.visibleColumns = columns;
    }

    // The layout record lists the tile anchored at the frame origin from its last position to
    // its first; SuperCCD frames have no plain mosaic.
    const RafRecord* xtrans = raf.find(kRafXTransLayout);
    if (isSuperCcd(raf)) {
        id.cfa = CfaLayout();
    } else if (xtrans != nullptr && xtrans->data.size() >= 36) {
        std::array<std::uint8_t, 36> rgb{};
        for (std::size_t i = 0; i < 36; ++i)
            rgb[35 - i] = xtrans->data.at(i);
        id.cfa = xtransLayout(rgb);
    } else {
        id.cfa = bayerLayout({0, 1, 1, 2});
    }
    id.mosaicCode = mosaicCodeOf(id.cfa);
    id.colorCount = 3;

    const unsigned bits = section && section->bits >= 8 && section->bits <= 16 ? section->bits : 14;
    id.sampleMaximum = (1u << bits) - 1;
    // Black levels per position of a square tile anchored at the frame origin, in row order.
    if (section) {
        const std::size_t n = section->black.size();
        if (n == 36 && id.cfa.rows == 6)
            id.setBlackTile(section->black, 6, 6);
        else if (n == 4)
            id.setBlackTile(section->black, 2, 2);
        else if (n == 1 || (n == 36 && id.cfa.rows != 6))
            id.setBlackTile({section->black[0]}, 1, 1);
    }

    bindDecoder(result, [&] {
        if (!sectionError.empty())
            throw RawError(RawErrorKind::Corrupt, sectionError);
        return chooseRafDecoder(in, id, section);
    });
    return result;
}

} // namespace raw
