/*
 * Reads the fixed big-endian header of a Fujifilm RAF file, its raw-data directory, and the place
 * of the Exif inside its embedded JPEG. parse checks the magic and the header length, copies the
 * text fields and the six offset and length pairs from +84, then walks the directory's tag and
 * size records. When a sink is given, it reports the format version and each record to it. find
 * searches the records in file order, and exifTiffOffset scans the embedded JPEG's marker segments
 * for an APP1 Exif segment.
 */
#include "raw/container/raf_container.h"

#include "raw/container/tag_keys.h"

#include <cstring>

namespace raw {

namespace {

// Text of a fixed-width field: it stops at the first NUL or at the field's end, then drops
// trailing spaces, so "AB  " followed by NULs yields "AB".
std::string fixedText(ByteView bytes) {
    const auto* p = reinterpret_cast<const char*>(bytes.data());
    std::size_t n = 0;
    while (n < bytes.size() && p[n] != '\0')
        ++n;
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return std::string(p, n);
}

} // namespace

bool RafContainer::hasSignature(ByteView file) {
    return file.startsWith("FUJIFILMCCD-RAW ", 16);
}

RafContainer RafContainer::parse(ByteView file, const TagSink& sink) {
    ByteStream s(file, ByteOrder::Big);
    s.expectMagic("FUJIFILMCCD-RAW ");
    if (file.size() < kHeaderSize)
        throwTruncated("RAF: header of " + std::to_string(file.size()) + " bytes");
    RafContainer raf;
    raf.formatVersion = fixedText(file.sub(16, 4));
    raf.cameraId = fixedText(file.sub(20, 8));
    raf.model = fixedText(file.sub(28, 32));
    raf.directoryVersion = fixedText(file.sub(60, 4));
    s.seek(84);
    raf.jpegOffset = s.getU32();
    raf.jpegLength = s.getU32();
    raf.directoryOffset = s.getU32();
    raf.directoryLength = s.getU32();
    raf.rawOffset = s.getU32();
    raf.rawLength = s.getU32();
    if (sink)
        sink(TagReport{tagkeys::kRafFormatVersion, tagkeys::kUndefined, 4, ByteOrder::Big, 16, 0});

    // The directory: a 32-bit record count, then records of tag (16 bits), size (16 bits), data.
    if (raf.directoryOffset != 0 && file.contains(raf.directoryOffset, 4)) {
        // A directory length of zero lets the directory run to the end of the file.
        ByteStream d(file.clip(raf.directoryOffset, raf.directoryLength == 0
                                                          ? file.size()
                                                          : raf.directoryLength),
                     ByteOrder::Big);
        const std::uint32_t count = d.getU32();
        if (count > kMaxRecords)
            throwCorrupt("RAF: directory claims " + std::to_string(count) + " records");
        // The count is capped at kMaxRecords, and the loop also stops once fewer than 4 bytes
        // remain for the next tag and size.
        for (std::uint32_t i = 0; i < count && d.remaining() >= 4; ++i) {
            RafRecord r;
            r.tag = d.getU16();
            const std::uint16_t size = d.getU16();
            // Taken after the tag and size are read, this is the file offset of the record's data:
            // the directory's offset plus the position inside it.
            r.offset = raf.directoryOffset + d.position();
            if (size > d.remaining())
                break; // a record cut off by the end of the directory
            r.data = d.getBytes(size);
            raf.records.push_back(r);
            if (sink)
                sink(TagReport{tagkeys::makeKey(tagkeys::kRafDirectoryFamily, r.tag),
                               tagkeys::kUndefined, size, ByteOrder::Big, r.offset, 0});
        }
    }
    return raf;
}

// Returns the first record with the tag, so later duplicates are never found.
const RafRecord* RafContainer::find(std::uint16_t tag) const {
    for (const RafRecord& r : records)
        if (r.tag == tag)
            return &r;
    return nullptr;
}

std::optional<std::size_t> RafContainer::exifTiffOffset(ByteView file) const {
    // JPEG segments after the start marker: FF xx, a 16-bit big-endian length, the data. The
    // Exif segment is APP1 (FFE1) whose data starts with "Exif\0\0", then the TIFF header.
    const ByteView jpeg = file.clip(jpegOffset, jpegLength);
    if (jpeg.size() < 4 || jpeg.at(0) != 0xFF || jpeg.at(1) != 0xD8)
        return std::nullopt;
    std::size_t pos = 2;
    // At most 64 segments are examined; a length that jumps past the JPEG's end stops the scan at
    // the loop test.
    for (int segments = 0; segments < 64 && pos + 4 <= jpeg.size(); ++segments) {
        if (jpeg.at(pos) != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = jpeg.at(pos + 1);
        if (marker == 0xDA || marker == 0xD9)
            return std::nullopt; // image data begins: no Exif before it
        // The length counts its own two bytes but not the marker, so the next segment starts at
        // pos + 2 + length. The TIFF header lies at pos + 10: marker 2, length 2, then "Exif\0\0"
        // 6.
        const std::size_t length = std::size_t(jpeg.at(pos + 2)) << 8 | jpeg.at(pos + 3);
        if (marker == 0xE1 && length >= 8 && jpeg.contains(pos + 4, 6) &&
            jpeg.sub(pos + 4, 6).startsWith("Exif\0\0", 6))
            return jpegOffset + pos + 10;
        pos += 2 + length;
    }
    return std::nullopt;
}

} // namespace raw
