/*
 * Assembles a classic TIFF byte image in memory for tests. Entries are queued per IFD through add,
 * addRaw or the typed helpers, and value bytes given to add must already be in the file's byte
 * order, as put16 and put32 write them. build copies the queues, adds the Exif and GPS pointer
 * entries, sorts each IFD by tag, lays the IFDs out one after another behind the 8-byte header and
 * appends every value longer than four bytes after them. build leaves the queues untouched, so it
 * can be called again after more entries are added.
 */
#pragma once
// Test helper: builds a small classic TIFF in memory with IFD0, an optional Exif IFD and GPS IFD,
// entries given by tag, type, count and value bytes (or a raw 4-byte value field for bad offsets).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class TiffBuilder {
public:
    // Indexes m_ifds and the offset table in build.
    enum Ifd { IFD0 = 0, Exif = 1, GPS = 2 };

    // Selects both the MM or II header and the byte order of put16 and put32.
    explicit TiffBuilder(bool bigEndian = false) : m_bigEndian(bigEndian) {}

    // values are the entry's value bytes already in the file's byte order.
    TiffBuilder& add(Ifd ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                     std::vector<std::uint8_t> values) {
        m_ifds[ifd].push_back({tag, type, count, std::move(values), false, 0});
        return *this;
    }
    // An entry whose 4-byte value field is given as is (an offset that may point anywhere).
    TiffBuilder& addRaw(Ifd ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                        std::uint32_t valueField) {
        // Carries no value bytes, so build writes valueField verbatim and never checks it against
        // count.
        m_ifds[ifd].push_back({tag, type, count, {}, true, valueField});
        return *this;
    }
    TiffBuilder& ascii(Ifd ifd, std::uint16_t tag, const std::string& text) {
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        // The terminating NUL is counted, so "ab" gets count 3 and still fits inline.
        bytes.push_back(0);
        const auto count = static_cast<std::uint32_t>(bytes.size());
        return add(ifd, tag, 2, count, bytes);
    }
    TiffBuilder& shorts(Ifd ifd, std::uint16_t tag, std::vector<std::uint16_t> values) {
        std::vector<std::uint8_t> bytes;
        for (std::uint16_t v : values)
            put16(bytes, v);
        return add(ifd, tag, 3, static_cast<std::uint32_t>(values.size()), bytes);
    }
    TiffBuilder& longs(Ifd ifd, std::uint16_t tag, std::vector<std::uint32_t> values) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t v : values)
            put32(bytes, v);
        return add(ifd, tag, 4, static_cast<std::uint32_t>(values.size()), bytes);
    }
    // Pairs of numerator, denominator; type 5 (RATIONAL) or 10 (SRATIONAL).
    TiffBuilder& rationals(Ifd ifd, std::uint16_t tag, std::vector<std::int64_t> pairs,
                           std::uint16_t type = 5) {
        std::vector<std::uint8_t> bytes;
        for (std::int64_t v : pairs)
            put32(bytes, static_cast<std::uint32_t>(v));
        return add(ifd, tag, type, static_cast<std::uint32_t>(pairs.size() / 2), bytes);
    }
    TiffBuilder& bytes(Ifd ifd, std::uint16_t tag, std::vector<std::uint8_t> values) {
        const auto count = static_cast<std::uint32_t>(values.size());
        return add(ifd, tag, 1, count, values);
    }

    std::vector<std::uint8_t> build() const {
        // Pointer entries for the sub-IFDs that have entries, then every IFD sorted by tag.
        std::vector<Entry> ifds[3] = {m_ifds[0], m_ifds[1], m_ifds[2]};
        // The added pointer entries have empty values and raw false, which is how the write loop
        // recognises them and fills in the sub-IFD offsets.
        if (!ifds[Exif].empty())
            ifds[IFD0].push_back({34665, 4, 1, {}, false, 0});
        if (!ifds[GPS].empty())
            ifds[IFD0].push_back({34853, 4, 1, {}, false, 0});
        // stable_sort keeps entries with equal tags in the order they were added.
        for (auto& ifd : ifds)
            std::stable_sort(ifd.begin(), ifd.end(),
                             [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

        std::uint32_t ifdOffset[3] = {};
        std::uint32_t position = 8;
        for (int i = 0; i < 3; ++i) {
            // An empty Exif or GPS IFD takes no space and keeps offset 0, while IFD0 is written
            // even with no entries.
            if (i != IFD0 && ifds[i].empty())
                continue;
            ifdOffset[i] = position;
            // Each IFD needs a 2-byte count, 12 bytes per entry and a 4-byte next offset, so five
            // entries take 66 bytes; after the loop, position is where the out-of-line data
            // starts.
            position += 2 + 12 * static_cast<std::uint32_t>(ifds[i].size()) + 4;
        }
        std::vector<std::uint8_t> out;
        out.push_back(m_bigEndian ? 'M' : 'I');
        out.push_back(m_bigEndian ? 'M' : 'I');
        put16(out, 42);
        put32(out, ifdOffset[IFD0]);
        std::vector<std::uint8_t> data;
        for (int i = 0; i < 3; ++i) {
            if (i != IFD0 && ifds[i].empty())
                continue;
            put16(out, static_cast<std::uint16_t>(ifds[i].size()));
            for (const Entry& e : ifds[i]) {
                put16(out, e.tag);
                put16(out, e.type);
                put32(out, e.count);
                if (e.tag == 34665 && i == IFD0 && e.values.empty() && !e.raw) {
                    put32(out, ifdOffset[Exif]);
                } else if (e.tag == 34853 && i == IFD0 && e.values.empty() && !e.raw) {
                    put32(out, ifdOffset[GPS]);
                } else if (e.raw) {
                    put32(out, e.valueField);
                } else if (e.values.size() <= 4) {
                    std::vector<std::uint8_t> inline4 = e.values;
                    inline4.resize(4, 0);
                    out.insert(out.end(), inline4.begin(), inline4.end());
                } else {
                    // The value's offset is the end of all IFDs plus the data queued so far.
                    put32(out, position + static_cast<std::uint32_t>(data.size()));
                    data.insert(data.end(), e.values.begin(), e.values.end());
                    // Pads so that the next value starts at an even offset.
                    if (data.size() % 2)
                        data.push_back(0);
                }
            }
            // Every IFD's next-IFD offset is 0, so the Exif and GPS IFDs are reached only through
            // their pointer entries.
            put32(out, 0);
        }
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }

    void put16(std::vector<std::uint8_t>& out, std::uint16_t v) const {
        if (m_bigEndian) {
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v));
        } else {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    void put32(std::vector<std::uint8_t>& out, std::uint32_t v) const {
        for (int i = 0; i < 4; ++i) {
            // Big-endian writes the top byte first (shifts 24, 16, 8, 0); little-endian uses the
            // reverse order.
            const int shift = m_bigEndian ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }

private:
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::vector<std::uint8_t> values;
        bool raw;
        std::uint32_t valueField;
    };
    bool m_bigEndian;
    std::vector<Entry> m_ifds[3];
};
