// Fujifilm RAF: a fixed header (camera model at +28, offsets at +84), an embedded JPEG whose Exif
// holds the camera's metadata (Fujifilm maker notes with the internal serial, 0x0010), a directory
// of big-endian records (0x0100 frame height and width, 0x0110 visible top and left, 0x0111
// visible height and width, 0x0121 frame size of older files, 0x0131 the 6 x 6 X-Trans layout,
// stored last position first), and the raw data.

#include "raw/format/format.h"
#include "raw/format/tiff_metadata.h"

namespace raw {

namespace {

constexpr std::uint16_t kRafFrameSize = 0x0100;
constexpr std::uint16_t kRafVisibleOrigin = 0x0110;
constexpr std::uint16_t kRafVisibleSize = 0x0111;
constexpr std::uint16_t kRafOldFrameSize = 0x0121;
constexpr std::uint16_t kRafXTransLayout = 0x0131;
constexpr std::uint16_t kFujiInternalSerial = 0x0010;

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

// The codec for the raw data. Until a decoder is chosen here the file is identified but not
// decodable.
std::unique_ptr<FrameDecoder> chooseRafDecoder(const FormatInput& in, const RawIdentity& id) {
    (void)in;
    (void)id;
    throwUnsupported("RAF: raw data is not decoded");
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
    if (raf.jpegLength > 0 && in.file.contains(raf.jpegOffset, raf.jpegLength) &&
        in.file.sub(raf.jpegOffset, 2).startsWith("\xFF\xD8", 2)) {
        id.thumbKind = 1;
        id.thumbOffset = raf.jpegOffset;
        id.thumbSize = raf.jpegLength;
    }

    std::uint32_t height = 0, width = 0;
    if (recordPair(raf, kRafFrameSize, height, width) || recordPair(raf, kRafOldFrameSize, height, width)) {
        checkFrameCaps(width, height, "RAF");
        id.frameColumns = width;
        id.frameRows = height;
    }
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

    const RafRecord* xtrans = raf.find(kRafXTransLayout);
    if (xtrans != nullptr && xtrans->data.size() >= 36) {
        std::array<std::uint8_t, 36> rgb{};
        for (std::size_t i = 0; i < 36; ++i)
            rgb[35 - i] = xtrans->data.at(i);
        id.cfa = xtransLayout(rgb);
    }
    if (id.cfa.rows == 0)
        id.cfa = bayerLayout({0, 1, 1, 2});
    id.mosaicCode = mosaicCodeOf(id.cfa);
    id.colorCount = 3;
    id.sampleMaximum = (1u << 14) - 1;

    bindDecoder(result, [&] { return chooseRafDecoder(in, id); });
    return result;
}

} // namespace raw
