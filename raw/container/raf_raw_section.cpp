/*
 * Parses the raw section of a RAF file when it starts with a big- or little-endian TIFF header. It
 * reads IFD0, follows tag 0xF000 to a second directory, and takes from it the frame's columns,
 * rows, bit depth, strip offset and size, and optional black levels. Every directory offset, the
 * strip offset included, counts from the section's start and is read in the section's byte order.
 * A missing required tag or a non-integer value throws.
 */
#include "raw/container/raf_raw_section.h"

#include "raw/io/byte_stream.h"
#include "raw/raw_error.h"

#include <string>

namespace raw {

namespace {

constexpr std::uint16_t kSampleDirectory = 0xF000;
constexpr std::uint16_t kColumns = 0xF001;
constexpr std::uint16_t kRows = 0xF002;
constexpr std::uint16_t kBits = 0xF003;
constexpr std::uint16_t kStripOffset = 0xF007;
constexpr std::uint16_t kStripSize = 0xF008;
constexpr std::uint16_t kBlack = 0xF00A;
constexpr unsigned kMaxEntries = 1000;

// One directory entry: tag, type, count and the stream positioned at its value (inline or at
// the offset it holds, relative to the section's start).
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    ByteStream value;
};

std::vector<Entry> readDirectory(const ByteStream& section, std::size_t offset) {
    ByteStream s = section;
    s.seek(offset);
    const std::uint16_t count = s.getU16();
    if (count > kMaxEntries)
        throwCorrupt("RAF: raw section directory of " + std::to_string(count) + " entries");
    std::vector<Entry> entries;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t tag = s.getU16();
        const std::uint16_t type = s.getU16();
        const std::uint32_t n = s.getU32();
        // Bytes per value: 2 for types 3 and 8, 4 for types 4, 9 and 13, and 1 for any other type.
        // Thus three SHORTs need 6 bytes and sit at an offset, while two fit inline.
        const unsigned width = type == 3 || type == 8 ? 2 : type == 4 || type == 9 || type == 13 ? 4 : 1;
        const std::size_t bytes = checkedMul(n, width, "RAF raw section value");
        ByteStream value = s.substream(s.position(), 4);
        // A value of more than 4 bytes lies at the offset the field holds. An offset whose bytes
        // fall outside the section leaves an empty value rather than failing the whole directory.
        if (bytes > 4) {
            const std::uint32_t at = s.peekU32();
            value = s.substream(0, 0);
            if (section.view().contains(at, bytes))
                value = section.substream(at, bytes);
        }
        // The 4-byte value field is skipped in both cases, which keeps s at the start of the next
        // 12-byte entry.
        s.skip(4);
        entries.push_back({tag, type, n, value});
    }
    return entries;
}

// Returns the first entry with the tag.
const Entry* find(const std::vector<Entry>& entries, std::uint16_t tag) {
    for (const Entry& e : entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

// Integer value i of a SHORT or LONG entry.
std::uint32_t integer(const Entry& e, std::uint32_t i = 0) {
    if (i >= e.count)
        throwCorrupt("RAF: raw section tag " + std::to_string(e.tag) + " has too few values");
    ByteStream v = e.value;
    // Signed types are read as unsigned, so an SSHORT of -1 yields 65535.
    if (e.type == 3 || e.type == 8) {
        v.seek(std::size_t(i) * 2);
        return v.getU16();
    }
    if (e.type == 4 || e.type == 9 || e.type == 13) {
        v.seek(std::size_t(i) * 4);
        return v.getU32();
    }
    throwCorrupt("RAF: raw section tag " + std::to_string(e.tag) + " is not an integer");
}

std::uint32_t required(const std::vector<Entry>& entries, std::uint16_t tag) {
    const Entry* e = find(entries, tag);
    if (e == nullptr)
        throwCorrupt("RAF: raw section lacks tag " + std::to_string(tag));
    return integer(*e);
}

} // namespace

std::optional<RafRawSection> RafRawSection::parse(ByteView file, std::size_t sectionOffset) {
    if (!file.contains(sectionOffset, 8))
        return std::nullopt;
    const ByteView head = file.sub(sectionOffset, 4);
    ByteOrder order;
    if (head.startsWith("MM\0*", 4))
        order = ByteOrder::Big;
    else if (head.startsWith("II*\0", 4))
        order = ByteOrder::Little;
    else
        return std::nullopt;
    // Offsets inside the section count from its TIFF header.
    const ByteStream section(file.sub(sectionOffset), order);
    ByteStream s = section;
    s.seek(4);
    // IFD0's offset is the 32-bit word after the 4-byte header, read in the section's byte order.
    const std::vector<Entry> ifd0 = readDirectory(section, s.getU32());
    const Entry* link = find(ifd0, kSampleDirectory);
    if (link == nullptr)
        throwCorrupt("RAF: raw section without its sample directory (0xF000)");
    const std::vector<Entry> dir = readDirectory(section, integer(*link));

    RafRawSection r;
    r.columns = required(dir, kColumns);
    r.rows = required(dir, kRows);
    r.bits = required(dir, kBits);
    // The strip offset counts from the section; adding sectionOffset makes it a file offset, so
    // 0x100 in a section at 0x5000 gives 0x5100.
    r.stripOffset = checkedAdd(sectionOffset, required(dir, kStripOffset), "RAF strip offset");
    r.stripSize = required(dir, kStripSize);
    // Black levels are optional; up to kMaxBlackValues of them are copied in their stored order.
    if (const Entry* black = find(dir, kBlack)) {
        if (black->count > kMaxBlackValues)
            throwCorrupt("RAF: " + std::to_string(black->count) + " black levels");
        for (std::uint32_t i = 0; i < black->count; ++i)
            r.black.push_back(integer(*black, i));
    }
    return r;
}

} // namespace raw
