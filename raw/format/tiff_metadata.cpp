/*
 * Reads camera metadata from a parsed TIFF tree into a RawIdentity, and finds the raw image
 * directory, its colour filter layout, its strip or tile blocks and the largest embedded JPEG
 * preview. Most functions look tags up in IFD0, in the Exif directory or across every directory of
 * the tree, and write only the fields of id they find. Date texts pass through parseExifDate, and
 * preview candidates pass through looksLikePreviewJpeg. Several reads catch RawError, so a cut-off
 * or unreadable entry leaves a field at its default instead of ending the whole read.
 */
#include "raw/format/tiff_metadata.h"

#include <cstdio>

namespace raw {

namespace {

constexpr std::uint16_t kNewSubFileType = 0x00FE;
constexpr std::uint16_t kImageWidth = 0x0100;
constexpr std::uint16_t kImageLength = 0x0101;
constexpr std::uint16_t kCompression = 0x0103;
constexpr std::uint16_t kPhotometric = 0x0106;
constexpr std::uint16_t kMake = 0x010F;
constexpr std::uint16_t kModel = 0x0110;
constexpr std::uint16_t kStripOffsets = 0x0111;
constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kStripByteCounts = 0x0117;
constexpr std::uint16_t kSoftware = 0x0131;
constexpr std::uint16_t kDateTime = 0x0132;
constexpr std::uint16_t kTileOffsets = 0x0144;
constexpr std::uint16_t kTileByteCounts = 0x0145;
constexpr std::uint16_t kJpegOffset = 0x0201;
constexpr std::uint16_t kJpegLength = 0x0202;
constexpr std::uint16_t kCfaRepeatPatternDim = 0x828D;
constexpr std::uint16_t kCfaPattern = 0x828E;
constexpr std::uint16_t kExposureTime = 0x829A;
constexpr std::uint16_t kFNumber = 0x829D;
constexpr std::uint16_t kDateTimeOriginal = 0x9003;
constexpr std::uint16_t kExifCfaPattern = 0xA302;
constexpr std::uint16_t kBodySerialNumber = 0xA431;

constexpr std::uint32_t kPhotometricCfa = 32803;
constexpr std::uint32_t kPhotometricLinearRaw = 34892;
// The most strips or tiles a frame may have: one-row strips of the tallest frame take 16384,
// and each block costs some hundred bytes of lists before a sample is read.
constexpr std::size_t kMaxBlocks = 1u << 16;

// A missing entry reads as an empty string, so callers can assign the result without a null test.
std::string textOf(const TiffEntry* e) { return e != nullptr ? e->text() : std::string(); }

// True for data that starts like a JPEG and whose frame header, if present before the scan, is a
// baseline or progressive one (not the lossless kind that holds raw data).
bool looksLikePreviewJpeg(ByteView data) {
    if (data.size() < 4 || data.at(0) != 0xFF || data.at(1) != 0xD8)
        return false;
    // The walk starts after the two start bytes and moves from segment to segment by the
    // big-endian length after each marker: a segment FF E1 of length 0x0010 at position 2 moves
    // the walk to 20.
    std::size_t pos = 2;
    // At most 64 segments are visited. Running out of segments or data counts as a preview, as
    // does a byte other than FF where a marker should stand.
    for (int i = 0; i < 64 && pos + 4 <= data.size(); ++i) {
        if (data.at(pos) != 0xFF)
            return true;
        const std::uint8_t marker = data.at(pos + 1);
        if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF)
            return false; // lossless frame: raw data
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xDA)
            return true;
        pos += 2 + (std::size_t(data.at(pos + 2)) << 8 | data.at(pos + 3));
    }
    return true;
}

} // namespace

void checkFrameCaps(std::uint64_t width, std::uint64_t height, const char* format) {
    // Each dimension is checked before the product is formed, because the || stops at the first
    // failing test, and the product is taken in 64 bits.
    if (width > kMaxFrameWidth || height > kMaxFrameHeight || width * height > kMaxFramePixels)
        throwTooLarge(std::string(format) + ": frame of " + std::to_string(width) + " x " +
                      std::to_string(height) + " samples exceeds the limits");
}

void readFrameSize(const TiffDirectory& dir, RawIdentity& id, const char* format) {
    // A missing tag gives 0, which passes the caps and leaves the frame size at zero.
    const std::uint32_t width = dir.valueOr(kImageWidth, 0);
    const std::uint32_t height = dir.valueOr(kImageLength, 0);
    checkFrameCaps(width, height, format);
    id.frameColumns = width;
    id.frameRows = height;
}

std::optional<std::int64_t> parseExifDate(const std::string& text) {
    int year, month, day, hour, minute, second;
    if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                    &second) != 6)
        return std::nullopt;
    // The lower bound on year keeps y positive below, so the divisions by 400, 4 and 100 round
    // down as the calendar arithmetic needs. A second of 60 passes.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // Days since 1970-01-01 of a proleptic Gregorian date (civil calendar arithmetic).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    // Months are counted from March (March 0 to February 11), so a leap day falls at the end of
    // the counted year, and January and February belong to the year before.
    const int monthIndex = month > 2 ? month - 3 : month + 9;
    const int dayOfYear = (153 * monthIndex + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970:01:01 00:00:00, y = 1969, era = 4, yearOfEra = 369, monthIndex = 10 and dayOfYear =
    // 306. Then dayOfEra = 134685 + 92 - 3 + 306 = 135080, and 4 * 146097 + 135080 - 719468 = 0
    // days.
    const std::int64_t days = std::int64_t(era) * 146097 + dayOfEra - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// An empty chain leaves id untouched. The text fields and orientation come from IFD0 only, while
// exposure, f-number and body serial are searched for in the Exif directories.
void readCommonMetadata(const TiffTree& tree, RawIdentity& id) {
    if (tree.chain.empty())
        return;
    const TiffDirectory& ifd0 = tree.chain.front();
    id.make = textOf(ifd0.find(kMake));
    id.model = textOf(ifd0.find(kModel));
    id.software = textOf(ifd0.find(kSoftware));
    id.orientationCode = orientationFromExif(ifd0.valueOr(kOrientation, 0));
    try {
        if (const TiffEntry* e = tree.findFirst(kExposureTime, DirectoryKind::Exif))
            id.exposureSeconds = static_cast<float>(e->real(0));
        if (const TiffEntry* e = tree.findFirst(kFNumber, DirectoryKind::Exif))
            id.apertureFNumber = static_cast<float>(e->real(0));
    } catch (const RawError&) {
        // A cut-off value leaves the field at 0.
    }
    std::optional<std::int64_t> when;
    // The first entry that is present and parses wins, in this order: Exif DateTimeOriginal, then
    // IFD0's DateTimeOriginal, then IFD0's DateTime. An entry that fails to parse passes the turn
    // to the next, and with none the shot time stays 0.
    for (const TiffEntry* e : {tree.findFirst(kDateTimeOriginal, DirectoryKind::Exif),
                               ifd0.find(kDateTimeOriginal), ifd0.find(kDateTime)})
        if (!when && e != nullptr)
            when = parseExifDate(e->text());
    id.shotTimeSeconds = when.value_or(0);
    id.bodySerial = textOf(tree.findFirst(kBodySerialNumber, DirectoryKind::Exif));
}

// Only Main and SubIfd directories compete, and only those with a NewSubFileType of 0 (a missing
// tag counts as 0) and one of the two raw photometric values. The largest width x height wins, and
// on a tie the first found stays, because the test is strictly greater.
const TiffDirectory* findRawDirectory(const TiffTree& tree) {
    const TiffDirectory* best = nullptr;
    std::uint64_t bestArea = 0;
    for (const TiffDirectory* dir : tree.allDirectories()) {
        if (dir->kind != DirectoryKind::Main && dir->kind != DirectoryKind::SubIfd)
            continue;
        if (dir->valueOr(kNewSubFileType, 0) != 0)
            continue;
        const std::uint32_t photometric = dir->valueOr(kPhotometric, 0);
        if (photometric != kPhotometricCfa && photometric != kPhotometricLinearRaw)
            continue;
        const std::uint64_t area =
            std::uint64_t(dir->valueOr(kImageWidth, 0)) * dir->valueOr(kImageLength, 0);
        if (best == nullptr || area > bestArea) {
            best = dir;
            bestArea = area;
        }
    }
    return best;
}

CfaLayout readCfaLayout(const TiffTree& tree, const TiffDirectory& dir) {
    unsigned rows = 0, columns = 0;
    ByteView values;
    try {
        const TiffEntry* dim = dir.find(kCfaRepeatPatternDim);
        const TiffEntry* pattern = dir.find(kCfaPattern);
        // The directory's own pair needs a dimension entry with at least two values; otherwise the
        // Exif CFAPattern is read. If neither exists, rows and columns stay 0 and the layout comes
        // back empty.
        if (dim != nullptr && pattern != nullptr && dim->count >= 2) {
            rows = dim->u32(0);
            columns = dim->u32(1);
            values = pattern->value;
        } else if (const TiffEntry* exif = tree.findFirst(kExifCfaPattern, DirectoryKind::Exif)) {
            // Exif form: columns and rows as two 16-bit values, then the colours.
            ByteStream s = exif->stream();
            columns = s.getU16();
            rows = s.getU16();
            // A value above 16 is taken as written in the other byte order: 0x0200 reads as 512
            // and swaps to 2.
            if (columns > 16 || rows > 16) { // written in the other byte order
                columns = (columns >> 8) | ((columns & 0xFF) << 8);
                rows = (rows >> 8) | ((rows & 0xFF) << 8);
            }
            values = s.getBytes(s.remaining());
        }
    } catch (const RawError&) {
        return CfaLayout();
    }
    // Only 2 x 2 and 6 x 6 patterns with enough colour bytes give a layout. A RawError while
    // reading above also gives an empty one.
    if (rows == 2 && columns == 2 && values.size() >= 4)
        return bayerLayout({values.at(0), values.at(1), values.at(2), values.at(3)});
    if (rows == 6 && columns == 6 && values.size() >= 36) {
        std::array<std::uint8_t, 36> rgb{};
        for (std::size_t i = 0; i < 36; ++i)
            rgb[i] = values.at(i);
        return xtransLayout(rgb);
    }
    return CfaLayout();
}

namespace {
std::vector<DataBlock> blocks(const TiffDirectory& dir, std::uint16_t offsetsTag,
                              std::uint16_t countsTag) {
    std::vector<DataBlock> out;
    const TiffEntry* offsets = dir.find(offsetsTag);
    const TiffEntry* counts = dir.find(countsTag);
    // Both entries must exist, have equal counts and stay within kMaxBlocks; otherwise the list is
    // empty.
    if (offsets == nullptr || counts == nullptr || offsets->count != counts->count ||
        offsets->count > kMaxBlocks)
        return out;
    out.reserve(offsets->count);
    for (std::uint32_t i = 0; i < offsets->count; ++i)
        out.push_back(DataBlock{checkedAdd(dir.base, offsets->u32(i)), counts->u32(i)});
    return out;
}
} // namespace

std::vector<DataBlock> stripBlocks(const TiffDirectory& dir) {
    return blocks(dir, kStripOffsets, kStripByteCounts);
}

std::vector<DataBlock> tileBlocks(const TiffDirectory& dir) {
    return blocks(dir, kTileOffsets, kTileByteCounts);
}

void findLargestPreview(const TiffTree& tree, ByteView file, RawIdentity& id) {
    // A candidate replaces the current one only when it is strictly larger than id.thumbSize, no
    // larger than kMaxPreviewBytes, inside the file and shaped like a preview JPEG. So the
    // starting thumbSize acts as a floor, and of equal sizes the first one found stays.
    auto consider = [&](std::size_t offset, std::size_t size) {
        if (size <= id.thumbSize || size > kMaxPreviewBytes || !file.contains(offset, size))
            return;
        if (!looksLikePreviewJpeg(file.sub(offset, size)))
            return;
        id.thumbKind = 1;
        id.thumbOffset = offset;
        id.thumbSize = size;
    };
    for (const TiffDirectory* dir : tree.allDirectories()) {
        // The try covers one directory at a time, so a RawError skips only that directory's
        // candidates.
        try {
            const TiffEntry* offset = dir->find(kJpegOffset);
            const TiffEntry* length = dir->find(kJpegLength);
            // This offset is shifted by the directory base here, while stripBlocks has already
            // shifted the strip offsets used below.
            if (offset != nullptr && length != nullptr)
                consider(checkedAdd(dir->base, offset->u32(0)), length->u32(0));
            const std::uint32_t compression = dir->valueOr(kCompression, 0);
            const std::uint32_t photometric = dir->valueOr(kPhotometric, 0);
            // A directory is tried only when its compression is 6 or 7, its photometric value is
            // not one of the raw ones, and it holds exactly one strip.
            if ((compression == 6 || compression == 7) && photometric != kPhotometricCfa &&
                photometric != kPhotometricLinearRaw) {
                const std::vector<DataBlock> strips = stripBlocks(*dir);
                if (strips.size() == 1)
                    consider(strips[0].offset, strips[0].size);
            }
        } catch (const RawError&) {
            // An unreadable candidate is skipped.
        }
    }
}

void readSampleMaximum(const TiffDirectory& dir, RawIdentity& id) {
    constexpr std::uint16_t kBitsPerSampleTag = 0x0102;
    const unsigned bits = dir.valueOr(kBitsPerSampleTag, 12);
    // Widths of 16 bits or more are capped at 65535, which also keeps the shift within 32 bits. 14
    // bits give 16383, and an absent tag gives 4095.
    id.sampleMaximum = bits >= 16 ? 65535u : (1u << bits) - 1;
}

void setColourOrderBlack(RawIdentity& id, const TiffEntry* entry) {
    if (entry == nullptr || entry->count < 4 || !entry->complete() || id.cfa.rows != 2)
        return;
    // The entry's third and fourth values trade places here. Each mosaic cell then takes byColour
    // at the colour code cfa.at gives for it, so the black tile follows the layout's own 2 x 2
    // order.
    const std::array<std::uint32_t, 4> byColour = {entry->u32(0), entry->u32(1), entry->u32(3),
                                                   entry->u32(2)};
    id.setBlackTile({byColour[id.cfa.at(0, 0)], byColour[id.cfa.at(0, 1)],
                     byColour[id.cfa.at(1, 0)], byColour[id.cfa.at(1, 1)]},
                    2, 2);
}

} // namespace raw
