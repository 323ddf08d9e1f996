/*
 * Collects IFDs, their entries and data blobs in memory, then lays out and writes a whole TIFF in
 * a single build() call. The adding methods record only a tag, type, count and value bytes
 * (already in the chosen byte order through put), or a reference to another IFD or to blobs, so no
 * offset exists before build(). build() places things in a fixed order: the 8-byte header,
 * top-level IFDs, each embedded IFD right after its prefix, out-of-line values, blob offset
 * arrays, then blobs. It then writes every part, resolving each reference to its final offset. The
 * IFD indices from addIfd and the blob indices from blob are the handles that later calls take.
 */
#pragma once
// TiffBuilder: writes small TIFF files in memory for tests: IFDs with entries of any type, IFD
// pointers (SubIFDs, Exif, chains), data blobs referenced by offset tags, and IFDs embedded as the
// value of a tag behind a prefix (maker notes whose offsets count from the file's TIFF header).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rawtest {

class TiffBuilder {
public:
    enum Type : std::uint16_t { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, SByte = 6,
                                Undefined = 7, SShort = 8, SLong = 9, SRational = 10, Float = 11, Double = 12 };

    // IFD0 is created here, so index 0 always exists and the header's first-IFD offset always has
    // an IFD to point at.
    explicit TiffBuilder(bool littleEndian = true) : m_little(littleEndian) { addIfd(); }

    // A new IFD; index 0 (IFD0) exists from the start.
    int addIfd() {
        m_ifds.emplace_back();
        // IFDs are never removed, so a returned index stays valid for every later call, including
        // build().
        return static_cast<int>(m_ifds.size() - 1);
    }

    // An entry with raw value bytes already in the file's byte order.
    void raw(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::vector<std::uint8_t> bytes) {
        // The count is stored as given and is not derived from bytes. Values of at most 4 bytes go
        // inline in the entry, and longer ones get a position in build().
        Entry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.bytes = std::move(bytes);
        // Entries keep insertion order for now; build() sorts each table by tag, so callers may
        // add tags in any order.
        m_ifds[static_cast<std::size_t>(ifd)].entries.push_back(std::move(e));
    }
    // Each value is cut to 2 bytes by put, and the count is the number of values: {6, 6} gives
    // count 2 and 4 inline bytes.
    void shorts(int ifd, std::uint16_t tag, const std::vector<std::uint32_t>& v, std::uint16_t type = Short) {
        std::vector<std::uint8_t> b;
        for (std::uint32_t x : v)
            put(b, x, 2);
        raw(ifd, tag, type, static_cast<std::uint32_t>(v.size()), b);
    }
    // Four bytes per value, so a single LONG stays inline and two or more go out of line.
    void longs(int ifd, std::uint16_t tag, const std::vector<std::uint32_t>& v, std::uint16_t type = Long) {
        std::vector<std::uint8_t> b;
        for (std::uint32_t x : v)
            put(b, x, 4);
        raw(ifd, tag, type, static_cast<std::uint32_t>(v.size()), b);
    }
    void bytes(int ifd, std::uint16_t tag, const std::vector<std::uint8_t>& v, std::uint16_t type = Byte) {
        // Bytes are copied as they are, because single bytes have no byte order.
        raw(ifd, tag, type, static_cast<std::uint32_t>(v.size()), v);
    }
    void ascii(int ifd, std::uint16_t tag, const std::string& text) {
        std::vector<std::uint8_t> b(text.begin(), text.end());
        // The terminating NUL is counted, so "Synthetic" gives count 10 and is stored out of line.
        b.push_back(0);
        raw(ifd, tag, Ascii, static_cast<std::uint32_t>(b.size()), b);
    }
    void rationals(int ifd, std::uint16_t tag, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& v,
                   std::uint16_t type = Rational) {
        std::vector<std::uint8_t> b;
        for (const auto& r : v) {
            put(b, r.first, 4);
            put(b, r.second, 4);
        }
        // The count is the number of pairs; each pair takes 8 bytes, so any rational is stored out
        // of line.
        raw(ifd, tag, type, static_cast<std::uint32_t>(v.size()), b);
    }
    // A LONG entry whose value is the offset of another IFD.
    void pointer(int ifd, std::uint16_t tag, int target) {
        Entry e;
        e.tag = tag;
        e.type = Long;
        e.count = 1;
        // No value bytes are kept; build() writes the target IFD's final offset into the value
        // field.
        e.targetIfd = target;
        m_ifds[static_cast<std::size_t>(ifd)].entries.push_back(e);
    }
    // The next-IFD link of ifd.
    void chain(int ifd, int next) { m_ifds[static_cast<std::size_t>(ifd)].next = next; }
    // A blob of bytes placed after everything else; returns its index.
    int blob(std::vector<std::uint8_t> bytes) {
        // The bytes are kept until build(), which places every blob after all IFDs and values,
        // each on an even offset.
        m_blobs.push_back(std::move(bytes));
        return static_cast<int>(m_blobs.size() - 1);
    }
    // LONG entries holding the offsets (and optionally sizes) of blobs.
    void blobOffsets(int ifd, std::uint16_t offsetsTag, const std::vector<int>& blobs,
                     std::uint16_t countsTag = 0) {
        Entry e;
        e.tag = offsetsTag;
        e.type = Long;
        // The count equals the number of blobs. With one blob, build() writes its offset inline;
        // with more, it writes an out-of-line array of offsets.
        e.count = static_cast<std::uint32_t>(blobs.size());
        e.blobs = blobs;
        m_ifds[static_cast<std::size_t>(ifd)].entries.push_back(e);
        // Sizes are read from m_blobs now, so every listed blob must already have been added. The
        // sizes become an ordinary LONG entry.
        if (countsTag != 0) {
            std::vector<std::uint32_t> sizes;
            for (int b : blobs)
                sizes.push_back(static_cast<std::uint32_t>(m_blobs[static_cast<std::size_t>(b)].size()));
            longs(ifd, countsTag, sizes);
        }
    }
    // An UNDEFINED entry whose value is prefix followed by IFD target (offsets inside target count
    // from the file's TIFF header, as in Canon and Sony maker notes).
    void embedded(int ifd, std::uint16_t tag, int target, std::vector<std::uint8_t> prefix) {
        Entry e;
        e.tag = tag;
        e.type = Undefined;
        // The count is left at zero here; build() sets it to the prefix length plus the target
        // IFD's table size.
        e.embeddedIfd = target;
        e.bytes = std::move(prefix);
        m_ifds[static_cast<std::size_t>(ifd)].entries.push_back(e);
        // The flag keeps the target out of the top-level layout pass, so it is placed only after
        // its prefix.
        m_ifds[static_cast<std::size_t>(target)].embedded = true;
    }

    // The file: header, top-level IFDs, embedded IFDs, out-of-line values, blobs.
    std::vector<std::uint8_t> build() {
        // ifdPos holds each IFD's offset, and prefixPos holds where an embedded IFD's prefix
        // starts.
        std::vector<std::size_t> ifdPos(m_ifds.size()), prefixPos(m_ifds.size());
        // Positions start after the 8-byte header: the byte-order mark, the magic number and the
        // first-IFD offset.
        std::size_t pos = 8;
        for (std::size_t i = 0; i < m_ifds.size(); ++i)
            if (!m_ifds[i].embedded) {
                ifdPos[i] = pos;
                // blockSize counts only the entry table, because values are placed later: 18
                // entries give 2 + 216 + 4 = 222 bytes.
                pos += blockSize(i);
            }
        // Embedded IFDs follow in the order their owning entries were added. For example, a
        // 10-byte prefix at 300 puts the IFD at 310.
        for (auto& ifd : m_ifds)
            for (auto& e : ifd.entries)
                if (e.embeddedIfd >= 0) {
                    const auto t = static_cast<std::size_t>(e.embeddedIfd);
                    prefixPos[t] = pos;
                    ifdPos[t] = pos + e.bytes.size();
                    // The count spans the prefix and the entry table only; that IFD's own
                    // out-of-line values are placed later with all others.
                    e.count = static_cast<std::uint32_t>(e.bytes.size() + blockSize(t));
                    pos = ifdPos[t] + blockSize(t);
                }
        // Out-of-line values.
        for (auto& ifd : m_ifds)
            for (auto& e : ifd.entries)
                if (e.embeddedIfd < 0 && e.targetIfd < 0 && e.blobs.empty() && e.bytes.size() > 4) {
                    // Adding pos & 1 moves an odd position up by one, so every out-of-line value
                    // starts on an even offset.
                    pos += pos & 1;
                    e.valuePos = pos;
                    pos += e.bytes.size();
                }
        for (auto& ifd : m_ifds)
            for (auto& e : ifd.entries)
                if (!e.blobs.empty() && e.count > 1) {
                    // Offset arrays for two or more blobs take 4 bytes per blob and have no
                    // alignment step.
                    e.valuePos = pos;
                    pos += 4 * e.count;
                }
        std::vector<std::size_t> blobPos;
        for (const auto& b : m_blobs) {
            pos += pos & 1;
            blobPos.push_back(pos);
            pos += b.size();
        }

        // The buffer is sized once and zero-filled, so alignment gaps and unused inline bytes stay
        // zero.
        std::vector<std::uint8_t> out(pos, 0);
        if (m_little)
            std::memcpy(out.data(), "II*\0", 4);
        else
            std::memcpy(out.data(), "MM\0*", 4);
        // ifdPos is never empty, because the constructor always adds IFD0.
        at(out, 4, ifdPos.empty() ? 0 : static_cast<std::uint32_t>(ifdPos[0]), 4);
        for (std::size_t i = 0; i < m_ifds.size(); ++i) {
            auto& ifd = m_ifds[i];
            // Sorting happens after positions are fixed. It changes neither table sizes nor any
            // entry's valuePos, which moves with its entry. Stable sorting keeps duplicate tags in
            // insertion order.
            std::stable_sort(ifd.entries.begin(), ifd.entries.end(),
                             [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
            std::size_t p = ifdPos[i];
            at(out, p, static_cast<std::uint32_t>(ifd.entries.size()), 2);
            p += 2;
            for (const Entry& e : ifd.entries) {
                at(out, p, e.tag, 2);
                at(out, p + 2, e.type, 2);
                at(out, p + 4, e.count, 4);
                if (e.embeddedIfd >= 0) {
                    const auto t = static_cast<std::size_t>(e.embeddedIfd);
                    // The value offset points at the prefix; the IFD itself, written in its own
                    // loop turn, lies right after it.
                    at(out, p + 8, static_cast<std::uint32_t>(prefixPos[t]), 4);
                    std::copy(e.bytes.begin(), e.bytes.end(), out.begin() + static_cast<long>(prefixPos[t]));
                } else if (e.targetIfd >= 0) {
                    at(out, p + 8, static_cast<std::uint32_t>(ifdPos[static_cast<std::size_t>(e.targetIfd)]), 4);
                } else if (!e.blobs.empty()) {
                    // With count 1, the 4-byte value field holds the blob's offset itself.
                    if (e.count == 1) {
                        at(out, p + 8, static_cast<std::uint32_t>(blobPos[static_cast<std::size_t>(e.blobs[0])]), 4);
                    } else {
                        at(out, p + 8, static_cast<std::uint32_t>(e.valuePos), 4);
                        for (std::size_t k = 0; k < e.blobs.size(); ++k)
                            at(out, e.valuePos + 4 * k,
                               static_cast<std::uint32_t>(blobPos[static_cast<std::size_t>(e.blobs[k])]), 4);
                    }
                } else if (e.bytes.size() > 4) {
                    at(out, p + 8, static_cast<std::uint32_t>(e.valuePos), 4);
                    std::copy(e.bytes.begin(), e.bytes.end(), out.begin() + static_cast<long>(e.valuePos));
                } else {
                    // Short values are left-justified in the 4-byte field, and the rest stays zero
                    // from the buffer.
                    std::copy(e.bytes.begin(), e.bytes.end(), out.begin() + static_cast<long>(p + 8));
                }
                p += 12;
            }
            // A next offset of 0 ends the IFD chain.
            at(out, p, ifd.next >= 0 ? static_cast<std::uint32_t>(ifdPos[static_cast<std::size_t>(ifd.next)]) : 0, 4);
        }
        // Blobs are copied last, into the slots reserved for them during layout.
        for (std::size_t b = 0; b < m_blobs.size(); ++b)
            std::copy(m_blobs[b].begin(), m_blobs[b].end(), out.begin() + static_cast<long>(blobPos[b]));
        return out;
    }

    // Appends value in this file's byte order.
    void put(std::vector<std::uint8_t>& b, std::uint32_t value, int width) const {
        for (int i = 0; i < width; ++i) {
            // Byte i takes bits 8i and up for little-endian, in reverse order for big-endian:
            // 0x1234 at width 2 gives 34 12 or 12 34. Bits above the width are dropped.
            const int shift = m_little ? 8 * i : 8 * (width - 1 - i);
            b.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }

private:
    // One IFD entry. The adding methods set at most one of embeddedIfd, targetIfd or blobs, and
    // build() checks them in that order.
    struct Entry {
        std::uint16_t tag = 0, type = 0;
        std::uint32_t count = 0;
        std::vector<std::uint8_t> bytes;
        int targetIfd = -1;
        int embeddedIfd = -1;
        std::vector<int> blobs;
        // Set only by build(), for entries written out of line or as blob offset arrays.
        std::size_t valuePos = 0;
    };
    struct Ifd {
        std::vector<Entry> entries;
        // -1 means no next IFD, so the link is written as 0.
        int next = -1;
        bool embedded = false;
    };

    // Entry count (2 bytes), 12 bytes per entry, and the 4-byte next-IFD link.
    std::size_t blockSize(std::size_t i) const { return 2 + 12 * m_ifds[i].entries.size() + 4; }

    void at(std::vector<std::uint8_t>& out, std::size_t pos, std::uint32_t value, int width) const {
        std::vector<std::uint8_t> b;
        put(b, value, width);
        // Overwrites bytes already reserved in out, using put so the byte order matches the stored
        // values.
        std::copy(b.begin(), b.end(), out.begin() + static_cast<long>(pos));
    }

    // Chosen once in the constructor. It decides both the header mark and every multi-byte value
    // put writes.
    bool m_little;
    std::vector<Ifd> m_ifds;
    // Blob payloads indexed by the values blob() returns.
    std::vector<std::vector<std::uint8_t>> m_blobs;
};

} // namespace rawtest
