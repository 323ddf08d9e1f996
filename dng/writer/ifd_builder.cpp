/*
 * Builds one TIFF directory in memory and serialises it. Each add call turns its values into an
 * Entry, holding widened numbers for SHORT, LONG and the rationals or raw bytes for any other
 * type, and replaces an earlier entry with the same tag. size() predicts the written length and
 * write() emits the count, the 12-byte entries sorted by tag, the next-directory offset, then the
 * values longer than 4 bytes, each padded to even length. Both measure values through valueBytes,
 * so the offsets write() hands out match the size() total.
 */
#include "ifd_builder.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_stream.h"
#include "dng/dng_tag_types.h"

#include "platform/utf8_text.h"

#include <algorithm>
#include <limits>

namespace dng_detail {

// The value length is count times the per-element size of the type; for example, 3 RATIONALs of 8
// bytes each give 24.
std::uint32_t IfdBuilder::Entry::valueBytes() const { return count * TagTypeSize(type); }

// Example: adding tag t twice leaves only the second value. The new entry goes to the end, which
// is harmless because write sorts entries by tag.
void IfdBuilder::add(Entry entry) {
    // A tag appears once per directory; a later value replaces an earlier one.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.tag == entry.tag; }),
                    m_entries.end());
    m_entries.push_back(std::move(entry));
}

bool IfdBuilder::has(std::uint16_t tag) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.tag == tag; });
}

// Each short is widened to 32 bits in numbers, and putValues narrows it again when writing.
void IfdBuilder::addShorts(std::uint16_t tag, const std::vector<std::uint16_t>& values) {
    add({tag, ttShort, static_cast<std::uint32_t>(values.size()),
         std::vector<std::uint32_t>(values.begin(), values.end()), {}});
}

void IfdBuilder::addLongs(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    add({tag, ttLong, static_cast<std::uint32_t>(values.size()), values, {}});
}

// Example: {100, 70000} becomes LONG because 70000 > 0xFFFF, while {100, 200} becomes SHORT.
void IfdBuilder::addShortOrLong(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    const bool fits = std::all_of(values.begin(), values.end(), [](std::uint32_t v) { return v <= 0xFFFF; });
    add({tag, fits ? static_cast<std::uint16_t>(ttShort) : static_cast<std::uint16_t>(ttLong),
         static_cast<std::uint32_t>(values.size()), values, {}});
}

// count is the number of rationals, and numbers holds twice that many values, each numerator
// followed by its denominator.
void IfdBuilder::addRationals(std::uint16_t tag, const std::vector<dng_urational>& values) {
    Entry entry{tag, ttRational, static_cast<std::uint32_t>(values.size()), {}, {}};
    for (const auto& v : values) {
        entry.numbers.push_back(v.n);
        entry.numbers.push_back(v.d);
    }
    add(std::move(entry));
}

void IfdBuilder::addSRationals(std::uint16_t tag, const std::vector<dng_srational>& values) {
    Entry entry{tag, ttSRational, static_cast<std::uint32_t>(values.size()), {}, {}};
    for (const auto& v : values) {
        // Signed parts keep their two's-complement bit pattern, so -1 is stored as 0xFFFFFFFF and
        // an SRATIONAL reader gets -1 back.
        entry.numbers.push_back(static_cast<std::uint32_t>(v.n));
        entry.numbers.push_back(static_cast<std::uint32_t>(v.d));
    }
    add(std::move(entry));
}

void IfdBuilder::addAscii(std::uint16_t tag, const std::string& text) {
    const std::string printable = platform::printableAscii(text);
    std::vector<std::uint8_t> bytes(printable.begin(), printable.end());
    // The NUL is counted in the entry's count; for example, "ab" gives a count of 3.
    bytes.push_back(0);
    addBytes(tag, ttAscii, bytes);
}

void IfdBuilder::addBytes(std::uint16_t tag, std::uint16_t type, const std::vector<std::uint8_t>& bytes) {
    addBytes(tag, type, bytes.data(), bytes.size());
}

void IfdBuilder::addBytes(std::uint16_t tag, std::uint16_t type, const std::uint8_t* data,
                          std::size_t count) {
    // Counts above half the 32-bit range throw a program error instead of being truncated by the
    // cast below.
    if (count > std::numeric_limits<std::uint32_t>::max() / 2)
        ThrowProgramError("Tag value too large");
    // Here count is the number of bytes, so it matches valueBytes only for one-byte types such as
    // BYTE, ASCII and UNDEFINED.
    add({tag, type, static_cast<std::uint32_t>(count), {}, std::vector<std::uint8_t>(data, data + count)});
}

void IfdBuilder::addIfdOffsets(std::uint16_t tag, const std::vector<std::uint32_t>& offsets) {
    // LONG, the type readers (and validators) expect for SubIFDs, ExifIFD and GPSInfo.
    addLongs(tag, offsets);
}

// Example: one SHORT entry and one 5-byte ASCII entry give 2 + 24 + 4 + 6 = 36, since a value over
// 4 bytes is rounded up to even.
std::uint32_t IfdBuilder::size() const {
    std::uint64_t total = 2 + 12ull * m_entries.size() + 4;
    for (const auto& e : m_entries) {
        const std::uint32_t bytes = e.valueBytes();
        if (bytes > 4)
            total += bytes + (bytes & 1);
    }
    // The total is summed in 64 bits, so overflow is caught and thrown here instead of wrapping.
    if (total > std::numeric_limits<std::uint32_t>::max())
        ThrowProgramError("Directory too large");
    return static_cast<std::uint32_t>(total);
}

// Writes only the value bytes, with multi-byte types in the stream's byte order; any type not
// listed is written from bytes.
void IfdBuilder::putValues(dng_stream& stream, const Entry& entry) {
    switch (entry.type) {
    case ttShort:
        for (auto v : entry.numbers)
            stream.Put_uint16(static_cast<std::uint16_t>(v));
        break;
    // Rationals go out as two 32-bit words each, numerator first.
    case ttLong: case ttIFD: case ttRational: case ttSRational:
        for (auto v : entry.numbers)
            stream.Put_uint32(v);
        break;
    default:
        stream.Put(entry.bytes.data(), static_cast<std::uint32_t>(entry.bytes.size()));
        break;
    }
}

std::uint32_t IfdBuilder::write(dng_stream& stream, std::uint32_t nextIfd) const {
    // Aligning first keeps the directory at an even offset, which the even value offsets and the
    // size() figure depend on.
    stream.PadAlign2();
    const std::uint64_t start = stream.Position();
    // Every offset written below is 32-bit, so a directory that would end past that range throws.
    if (start + size() > std::numeric_limits<std::uint32_t>::max())
        ThrowException(dng_error_image_too_big_tiff);

    // Pointers are sorted so that the const builder keeps its own order and no entries are copied.
    std::vector<const Entry*> sorted;
    for (const auto& e : m_entries)
        sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->tag < b->tag; });

    // Values larger than 4 bytes follow the table, in tag order, each at an even offset.
    std::uint64_t dataOffset = start + 2 + 12ull * sorted.size() + 4;
    stream.Put_uint16(static_cast<std::uint16_t>(sorted.size()));
    for (const Entry* e : sorted) {
        stream.Put_uint16(e->tag);
        stream.Put_uint16(e->type);
        stream.Put_uint32(e->count);
        const std::uint32_t bytes = e->valueBytes();
        if (bytes > 4) {
            // Example: a table at 100 with 3 entries starts the data at 100 + 2 + 36 + 4 = 142, so
            // a 5-byte value gets 142 and the next one 148.
            stream.Put_uint32(static_cast<std::uint32_t>(dataOffset));
            dataOffset += bytes + (bytes & 1);
        } else {
            // A value of up to 4 bytes sits in the entry itself, left-justified and zero-filled to
            // 4 bytes.
            putValues(stream, *e);
            stream.PutZeros(4 - bytes);
        }
    }
    stream.Put_uint32(nextIfd);
    // The second pass runs in the same sorted order, so each value lands at the offset reserved
    // for it above, and the pad byte keeps the next value even.
    for (const Entry* e : sorted) {
        const std::uint32_t bytes = e->valueBytes();
        if (bytes > 4) {
            putValues(stream, *e);
            if (bytes & 1)
                stream.Put_uint8(0);
        }
    }
    // The returned offset is the aligned start, after any pad byte written by PadAlign2.
    return static_cast<std::uint32_t>(start);
}

} // namespace dng_detail
