#pragma once
// IfdBuilder: collects the entries of one TIFF image file directory and writes it (entries
// sorted by tag, values of more than 4 bytes after the entry table, word aligned) at the
// stream's position. Values are encoded in the stream's byte order when written. Not shared.

#include "dng/dng_rational.h"

#include <cstdint>
#include <string>
#include <vector>

class dng_stream;

namespace dng_detail {

class IfdBuilder {
public:
    void addShorts(std::uint16_t tag, const std::vector<std::uint16_t>& values);
    void addShort(std::uint16_t tag, std::uint16_t value) { addShorts(tag, {value}); }
    void addLongs(std::uint16_t tag, const std::vector<std::uint32_t>& values);
    void addLong(std::uint16_t tag, std::uint32_t value) { addLongs(tag, {value}); }
    // SHORT when every value fits in 16 bits, else LONG (for sizes and levels).
    void addShortOrLong(std::uint16_t tag, const std::vector<std::uint32_t>& values);
    void addRationals(std::uint16_t tag, const std::vector<dng_urational>& values);
    void addRational(std::uint16_t tag, const dng_urational& value) { addRationals(tag, {value}); }
    void addSRationals(std::uint16_t tag, const std::vector<dng_srational>& values);
    void addSRational(std::uint16_t tag, const dng_srational& value) { addSRationals(tag, {value}); }
    // ASCII with its terminating NUL. An ASCII field holds printable ASCII only: text is UTF-8,
    // and each character outside 0x20 to 0x7E (control characters, letters beyond ASCII) and
    // each byte that is no UTF-8 are written as their escapes ("\n", "\x1b", "\u00df",
    // "\xff"), so no reader meets a line break, a terminal command or bytes of an unknown
    // encoding in a field that promises ASCII.
    void addAscii(std::uint16_t tag, const std::string& text);
    void addBytes(std::uint16_t tag, std::uint16_t type, const std::vector<std::uint8_t>& bytes);
    void addBytes(std::uint16_t tag, std::uint16_t type, const std::uint8_t* data, std::size_t count);
    // Offsets of sub-directories (SubIFDs, ExifIFD, GPSInfo).
    void addIfdOffsets(std::uint16_t tag, const std::vector<std::uint32_t>& offsets);

    bool has(std::uint16_t tag) const;
    bool empty() const { return m_entries.empty(); }

    // Bytes the directory takes when written at an even offset.
    std::uint32_t size() const;
    // Writes the directory at the stream's position (padded to an even offset first) with the
    // given next-directory offset; returns the directory's offset.
    std::uint32_t write(dng_stream& stream, std::uint32_t nextIfd = 0) const;

private:
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        // Values in host form: shorts and longs widened to 32 bits, rationals as n, d pairs,
        // bytes one per element.
        std::vector<std::uint32_t> numbers;
        std::vector<std::uint8_t> bytes;
        std::uint32_t valueBytes() const;
    };
    void add(Entry entry);
    static void putValues(dng_stream& stream, const Entry& entry);

    std::vector<Entry> m_entries;
};

} // namespace dng_detail
