/*
 * Reads and patches the entries of an existing TIFF byte buffer, and writes new TIFF files from an
 * in-memory description. TiffEditor walks the IFD tree once in its constructor and records each
 * entry's position, base and byte order in m_entries. Later reads and writes go through those
 * records, while append only grows the buffer. TiffBuilder collects IFDs, entries and blobs. build
 * then places top-level IFDs from offset 8 and blobs after them, and writeIfd fills in entries,
 * out-of-line values, offsets and embedded maker-note IFDs.
 */
#include "tiff_edit.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace synth {
namespace {

// Byte size of one item of a TIFF field type. kShort is 2, kLong is 4 and kRational is 8, while
// any type not listed, including kByte, kAscii and kUndefined, counts as 1.
size_t typeSize(uint16_t type) {
    switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
    }
}

} // namespace

// Takes the buffer and walks every reachable IFD, starting at the first-IFD offset stored at byte
// 4. Anything other than 'I' at byte 0 is read as big-endian, and fewer than 8 bytes cannot hold
// that header.
TiffEditor::TiffEditor(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {
    if (m_bytes.size() < 8) throw std::invalid_argument("TiffEditor: too short");
    const bool little = m_bytes[0] == 'I';
    walk(u32(4, little), 0, little, "IFD0", 0);
}

// Bounds-checked read that throws out_of_range rather than reading past the buffer; u32 and every
// step of walk rely on it.
uint16_t TiffEditor::u16(size_t pos, bool little) const {
    if (pos + 2 > m_bytes.size()) throw std::out_of_range("TiffEditor: read past end");
    return little ? static_cast<uint16_t>(m_bytes[pos] | m_bytes[pos + 1] << 8)
                  : static_cast<uint16_t>(m_bytes[pos] << 8 | m_bytes[pos + 1]);
}

// Built from two 16-bit reads. Bytes 01 02 03 04 give 0x04030201 in little-endian, because the
// second half is the high one, and 0x01020304 in big-endian.
uint32_t TiffEditor::u32(size_t pos, bool little) const {
    const uint32_t a = u16(pos, little), b = u16(pos + 2, little);
    return little ? (b << 16 | a) : (a << 16 | b);
}

// at() makes a write past the end throw rather than grow the buffer; append is the only way to add
// bytes.
void TiffEditor::put16(size_t pos, uint16_t v, bool little) {
    m_bytes.at(pos) = static_cast<uint8_t>(little ? v : v >> 8);
    m_bytes.at(pos + 1) = static_cast<uint8_t>(little ? v >> 8 : v);
}

// The low half goes first in little-endian and last in big-endian, mirroring u32.
void TiffEditor::put32(size_t pos, uint32_t v, bool little) {
    put16(pos + (little ? 0 : 2), static_cast<uint16_t>(v), little);
    put16(pos + (little ? 2 : 0), static_cast<uint16_t>(v >> 16), little);
}

// Records every entry of the IFD at ifdPos under name, then follows its SubIFD, Exif and
// maker-note links, and for IFD-chain names only, the next link. base is added to each stored
// offset, and a depth above 4 stops the recursion, so looping links end.
void TiffEditor::walk(size_t ifdPos, size_t base, bool little, const std::string& name, int depth) {
    if (depth > 4 || ifdPos + 2 > m_bytes.size()) return;
    const unsigned n = u16(ifdPos, little);
    // SubIFD numbering continues past SubIFDs already recorded, each counted by its tag 0x00fe
    // entry, so a later pointer entry does not reuse SubIFD0.
    int subIndex = 0;
    for (const TiffEntryRef& e : m_entries)
        if (e.ifd.rfind("SubIFD", 0) == 0 && e.tag == 0x00fe) ++subIndex;
    std::vector<std::pair<size_t, std::string>> children;
    for (unsigned i = 0; i < n; ++i) {
        const size_t at = ifdPos + 2 + 12 * i;
        // A truncated entry table ends this IFD at once: children gathered so far and the next
        // link are not followed.
        if (at + 12 > m_bytes.size()) return;
        TiffEntryRef e;
        e.ifd = name;
        e.tag = u16(at, little);
        e.type = u16(at + 2, little);
        e.count = u32(at + 4, little);
        e.entryPos = at;
        e.base = base;
        e.little = little;
        const size_t size = typeSize(e.type) * e.count;
        // Values of up to four bytes sit in the entry's last four bytes; larger ones are at base
        // plus the stored offset. Example: three SHORTs are 6 bytes, so valuePos is base + u32(at
        // + 8).
        e.valuePos = size <= 4 ? at + 8 : base + u32(at + 8, little);
        m_entries.push_back(e);
        // Each of the count LONGs is a SubIFD offset; they are walked only after all of this IFD's
        // entries are recorded.
        if (e.tag == 0x014a) {
            for (uint32_t k = 0; k < e.count; ++k)
                children.emplace_back(base + u32(e.valuePos + 4 * k, little),
                                      "SubIFD" + std::to_string(subIndex + static_cast<int>(k)));
        } else if (e.tag == 0x8769) {
            children.emplace_back(base + u32(e.valuePos, little), "Exif");
        } else if (e.tag == 0x927c && e.valuePos + 16 <= m_bytes.size()) {
            const uint8_t* p = m_bytes.data() + e.valuePos;
            if (std::memcmp(p, "Nikon\0\x02", 7) == 0) {
                // With the seven-byte prefix, a byte-order mark sits 10 bytes in, and the maker
                // note's offsets, including the IFD offset at mbase + 4, are relative to that
                // mark.
                const size_t mbase = e.valuePos + 10;
                const bool ml = m_bytes[mbase] == 'I';
                walk(mbase + u32(mbase + 4, ml), mbase, ml, "MakerNote", depth + 1);
            } else if (std::memcmp(p, "AOC\0", 4) == 0) {
                // With the four-byte prefix, the byte after it sets the order, the IFD starts 6
                // bytes in, and its offsets are absolute (base 0).
                const bool ml = p[4] == 'I';
                walk(e.valuePos + 6, 0, ml, "MakerNote", depth + 1);
            }
        }
    }
    // Children inherit this IFD's base and byte order.
    for (const auto& c : children) walk(c.first, base, little, c.second, depth + 1);
    const size_t nextPos = ifdPos + 2 + 12 * n;
    // Only IFD-chain names carry a next link: a nonzero next offset in IFD0 becomes IFD1, in IFD1
    // becomes IFD2, and so on.
    if (name.rfind("IFD", 0) == 0 && nextPos + 4 <= m_bytes.size()) {
        const uint32_t next = u32(nextPos, little);
        if (next != 0) walk(base + next, base, little, "IFD" + std::to_string(std::stoi(name.substr(3)) + 1), depth + 1);
    }
}

// Returns the first match in walk order. Only the constructor fills m_entries, so the returned
// reference stays valid for the editor's lifetime.
const TiffEntryRef& TiffEditor::find(const std::string& ifd, uint16_t tag) const {
    for (const TiffEntryRef& e : m_entries)
        if (e.ifd == ifd && e.tag == tag) return e;
    throw std::invalid_argument("TiffEditor: no tag " + std::to_string(tag) + " in " + ifd);
}

bool TiffEditor::has(const std::string& ifd, uint16_t tag) const {
    for (const TiffEntryRef& e : m_entries)
        if (e.ifd == ifd && e.tag == tag) return true;
    return false;
}

// SHORT and LONG read in the entry's own byte order; every other type reads the single byte at
// valuePos + index. index is not checked against count.
uint32_t TiffEditor::value(const TiffEntryRef& e, size_t index) const {
    if (e.type == 3) return u16(e.valuePos + 2 * index, e.little);
    if (e.type == 4) return u32(e.valuePos + 4 * index, e.little);
    return m_bytes.at(e.valuePos + index);
}

// Changes only the bytes at valuePos; index is not checked against count, and a position past the
// buffer throws from at().
void TiffEditor::setValue(const TiffEntryRef& e, uint32_t v, size_t index) {
    if (e.type == 3) put16(e.valuePos + 2 * index, static_cast<uint16_t>(v), e.little);
    else if (e.type == 4) put32(e.valuePos + 4 * index, v, e.little);
    else throw std::invalid_argument("TiffEditor: setValue on a non-integer entry");
}

// Rewrites count and offset in the 12-byte entry, storing at relative to the entry's base. The
// TiffEntryRef keeps its old count and valuePos, so reading the moved value needs a fresh
// TiffEditor.
void TiffEditor::relocate(const TiffEntryRef& e, uint32_t count, size_t at) {
    put32(e.entryPos + 4, count, e.little);
    put32(e.entryPos + 8, static_cast<uint32_t>(at - e.base), e.little);
}

// Changes only the file bytes; the recorded type that value and setValue use stays as before.
void TiffEditor::setType(const TiffEntryRef& e, uint16_t type) { put16(e.entryPos + 2, type, e.little); }

// Example: a 101-byte buffer with minOffset 0 gives at 102, one zero pad byte, then data. With
// minOffset 200, the gap up to 200 is zero-filled.
size_t TiffEditor::append(const std::vector<uint8_t>& data, size_t minOffset) {
    size_t at = std::max(m_bytes.size(), minOffset);
    at += at & 1u;
    m_bytes.resize(at, 0);
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    return at;
}

// ---------------------------------------------------------------------------------------------

int TiffBuilder::addIfd() {
    // An IFD's index is its position in m_ifds; every other call takes these indices, and at()
    // throws on an unknown one.
    m_ifds.emplace_back();
    return static_cast<int>(m_ifds.size() - 1);
}

// next is an IFD index that is turned into an offset only in writeIfd; -1 means no next IFD.
void TiffBuilder::chain(int ifd, int next) { m_ifds.at(ifd).next = next; }

std::vector<uint8_t> TiffBuilder::encode16(const std::vector<uint16_t>& v) const {
    std::vector<uint8_t> out;
    for (uint16_t x : v) {
        out.push_back(static_cast<uint8_t>(m_little ? x : x >> 8));
        out.push_back(static_cast<uint8_t>(m_little ? x >> 8 : x));
    }
    return out;
}

std::vector<uint8_t> TiffBuilder::encode32(const std::vector<uint32_t>& v) const {
    std::vector<uint8_t> out;
    for (uint32_t x : v)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(x >> (m_little ? 8 * i : 8 * (3 - i))));
    return out;
}

void TiffBuilder::addShorts(int ifd, uint16_t tag, std::vector<uint16_t> values) {
    m_ifds.at(ifd).entries.push_back({tag, kShort, static_cast<uint32_t>(values.size()), encode16(values), {}, {}, false, -1, false});
}

void TiffBuilder::addLongs(int ifd, uint16_t tag, std::vector<uint32_t> values) {
    m_ifds.at(ifd).entries.push_back({tag, kLong, static_cast<uint32_t>(values.size()), encode32(values), {}, {}, false, -1, false});
}

void TiffBuilder::addAscii(int ifd, uint16_t tag, const std::string& text) {
    std::vector<uint8_t> data(text.begin(), text.end());
    // The terminating zero is part of the value and of its count, so "ab" gives count 3.
    data.push_back(0);
    m_ifds.at(ifd).entries.push_back({tag, kAscii, static_cast<uint32_t>(data.size()), data, {}, {}, false, -1, false});
}

void TiffBuilder::addBytes(int ifd, uint16_t tag, uint16_t type, std::vector<uint8_t> bytes) {
    // count is the number of whole items: 8 bytes of kRational give 1, and any leftover bytes
    // still go into the data.
    const uint32_t count = static_cast<uint32_t>(bytes.size() / typeSize(type));
    m_ifds.at(ifd).entries.push_back({tag, type, count, std::move(bytes), {}, {}, false, -1, false});
}

void TiffBuilder::addRational(int ifd, uint16_t tag, uint32_t num, uint32_t den) {
    m_ifds.at(ifd).entries.push_back({tag, kRational, 1, encode32({num, den}), {}, {}, false, -1, false});
}

void TiffBuilder::addIfdPointers(int ifd, uint16_t tag, std::vector<int> children) {
    // data stays empty; writeIfd turns the child indices into offsets once every position is
    // known.
    m_ifds.at(ifd).entries.push_back({tag, kLong, static_cast<uint32_t>(children.size()), {}, children, {}, false, -1, false});
}

int TiffBuilder::addBlob(std::vector<uint8_t> data) {
    m_blobs.push_back(std::move(data));
    return static_cast<int>(m_blobs.size() - 1);
}

void TiffBuilder::addBlobs(int ifd, uint16_t offsetTag, uint16_t countTag, std::vector<int> blobs) {
    const uint32_t n = static_cast<uint32_t>(blobs.size());
    m_ifds.at(ifd).entries.push_back({offsetTag, kLong, n, {}, {}, blobs, false, -1, false});
    // Both entries list the same blobs; the second, flagged blobCounts, is written with their byte
    // sizes instead of their offsets.
    m_ifds.at(ifd).entries.push_back({countTag, kLong, n, {}, {}, blobs, true, -1, false});
}

void TiffBuilder::addMakerNote(int ifd, uint16_t tag, std::vector<uint8_t> prefix, int makerIfd,
                               bool offsetsFromMakerNote) {
    // Marking the IFD embedded keeps build from placing it at top level, so it is written only
    // inside this entry.
    m_ifds.at(makerIfd).embedded = true;
    Entry e{tag, kUndefined, 0, std::move(prefix), {}, {}, false, makerIfd, offsetsFromMakerNote};
    // The byte count is fixed here from makerIfd's current entries, so that IFD must be complete
    // before this call.
    e.count = static_cast<uint32_t>(e.data.size() + ifdSize(makerIfd));
    m_ifds.at(ifd).entries.push_back(std::move(e));
}

// Entries, next link, then every out-of-line value (each at an even offset).
size_t TiffBuilder::ifdSize(int ifd) const {
    const Ifd& d = m_ifds.at(ifd);
    // Example: one entry of three SHORTs takes 2 + 12 + 4 = 18 bytes of table plus a 6-byte value,
    // 24 in all. A 5-byte value would take 6.
    size_t size = 2 + 12 * d.entries.size() + 4;
    for (const Entry& e : d.entries) {
        // A maker note's count is already its byte size.
        size_t bytes = e.makerIfd >= 0 ? e.count : typeSize(e.type) * e.count;
        if (bytes > 4) size += bytes + (bytes & 1u);
    }
    return size;
}

void TiffBuilder::writeIfd(std::vector<uint8_t>& out, int ifd, size_t at, size_t base,
                           const std::vector<size_t>& ifdPos, const std::vector<size_t>& blobPos) const {
    // Works on a copy so that sorting by tag leaves m_ifds alone; stable_sort keeps equal tags in
    // the order they were added.
    Ifd d = m_ifds.at(ifd);
    std::stable_sort(d.entries.begin(), d.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    auto put = [&](size_t pos, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<long>(pos));
    };
    put(at, encode16({static_cast<uint16_t>(d.entries.size())}));
    // Out-of-line values start right after the next link, in entry order, matching the size
    // ifdSize reserved.
    size_t data = at + 2 + 12 * d.entries.size() + 4;
    for (size_t i = 0; i < d.entries.size(); ++i) {
        const Entry& e = d.entries[i];
        const size_t pos = at + 2 + 12 * i;
        std::vector<uint8_t> value = e.data;
        // Pointer and blob entries get their values only now, as offsets relative to base, or as
        // byte sizes for blobCounts.
        if (!e.ifds.empty()) {
            std::vector<uint32_t> offs;
            for (int c : e.ifds) offs.push_back(static_cast<uint32_t>(ifdPos.at(c) - base));
            value = encode32(offs);
        } else if (!e.blobs.empty()) {
            std::vector<uint32_t> vals;
            for (int b : e.blobs)
                vals.push_back(static_cast<uint32_t>(e.blobCounts ? m_blobs.at(b).size() : blobPos.at(b) - base));
            value = encode32(vals);
        }
        put(pos, encode16({e.tag, e.type}));
        put(pos + 4, encode32({e.count}));
        const size_t bytes = e.makerIfd >= 0 ? e.count : value.size();
        // Short values go inline; a value under four bytes leaves the rest zero, since out starts
        // zero-filled.
        if (bytes <= 4) {
            put(pos + 8, value);
        } else {
            put(pos + 8, encode32({static_cast<uint32_t>(data - base)}));
            if (e.makerIfd >= 0) {
                put(data, value);
                // The embedded IFD follows the prefix. Its offsets are relative to the maker
                // note's start when makerRelative is set, else to the caller's base.
                const size_t inner = data + value.size();
                writeIfd(out, e.makerIfd, inner, e.makerRelative ? data : base, ifdPos, blobPos);
            } else {
                put(data, value);
            }
            // An odd-length value is followed by one zero pad byte, so the next value starts at an
            // even offset.
            data += bytes + (bytes & 1u);
        }
    }
    put(at + 2 + 12 * d.entries.size(), encode32({d.next >= 0 ? static_cast<uint32_t>(ifdPos.at(d.next) - base) : 0u}));
}

std::vector<uint8_t> TiffBuilder::build() const {
    // All positions are fixed before any write, so pointers can name IFDs and blobs that are
    // written later.
    std::vector<size_t> ifdPos(m_ifds.size(), 0), blobPos(m_blobs.size(), 0);
    // The header always names offset 8, so the first non-embedded IFD in index order becomes the
    // file's first IFD.
    size_t at = 8;
    for (size_t i = 0; i < m_ifds.size(); ++i) {
        if (m_ifds[i].embedded) continue;
        ifdPos[i] = at;
        at += ifdSize(static_cast<int>(i));
    }
    for (size_t i = 0; i < m_blobs.size(); ++i) {
        at += at & 1u;
        blobPos[i] = at;
        at += m_blobs[i].size();
    }
    std::vector<uint8_t> out(at, 0);
    // Byte-order mark, then 42, then the first-IFD offset, each in the builder's order.
    out[0] = out[1] = m_little ? 'I' : 'M';
    const std::vector<uint8_t> magic = encode16({42});
    std::copy(magic.begin(), magic.end(), out.begin() + 2);
    const std::vector<uint8_t> first = encode32({8});
    std::copy(first.begin(), first.end(), out.begin() + 4);
    for (size_t i = 0; i < m_ifds.size(); ++i)
        if (!m_ifds[i].embedded) writeIfd(out, static_cast<int>(i), ifdPos[i], 0, ifdPos, blobPos);
    for (size_t i = 0; i < m_blobs.size(); ++i)
        std::copy(m_blobs[i].begin(), m_blobs[i].end(), out.begin() + static_cast<long>(blobPos[i]));
    return out;
}

} // namespace synth
