// Pentax's compressed PEF strip. One bit stream, high bit first, no byte stuffing. Each sample is
// a code of at most 12 bits naming the bit count L of the difference, then L bits holding it as in
// lossless JPEG (a leading 0 bit marks a negative value). Predictors: the first two columns of a
// row from the same column two rows up, the others from two columns to the left, all starting at
// zero; 16-bit wrapping arithmetic; the predictor is the output sample.
//
// Tag 0x0220: a 16-bit word w giving (w + 12) & 15 entries, 12 reserved bytes, one 16-bit code
// per entry left-aligned in 12 bits, then one byte per entry with the code's length. Entry i
// codes the bit count i.

#include "raw/codec/pentax_huffman.h"

#include "raw/io/bit_pump.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace raw {

namespace {

constexpr unsigned kLookupBits = 12;
constexpr std::int32_t kWholeDifference = 0x8000;

// The fixed table: counts of codes of length 1..16 and the bit counts in code order.
const std::uint8_t kFixedCounts[16] = {0, 2, 3, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0};
const std::uint8_t kFixedSymbols[13] = {3, 4, 2, 5, 1, 6, 0, 7, 8, 9, 10, 11, 12};

void addCode(std::vector<std::uint16_t>& lookup, unsigned code, unsigned length, unsigned symbol) {
    if (length == 0 || length > kLookupBits)
        throwCorrupt("PEF: Huffman code length " + std::to_string(length) + " out of range 1..12");
    const unsigned span = 1u << (kLookupBits - length);
    if (code + span > lookup.size())
        throwCorrupt("PEF: Huffman code " + std::to_string(code) + " of length " +
                     std::to_string(length) + " runs past 12 bits");
    for (unsigned i = 0; i < span; ++i)
        lookup[code + i] = static_cast<std::uint16_t>(length << 8 | symbol);
}

} // namespace

PentaxHuffmanDecoder::PentaxHuffmanDecoder(ByteStream strip, std::optional<ByteStream> table,
                                           std::uint32_t width, std::uint32_t height)
    : m_lookup(1u << kLookupBits, 0), m_strip(strip.view().sub(strip.position())),
      m_width(width), m_height(height) {
    if (width < 2 || height == 0)
        throwCorrupt("PEF: frame of " + std::to_string(width) + " x " + std::to_string(height));
    if (m_strip.empty())
        throwTruncated("PEF: the raw strip is empty");
    if (table) {
        ByteStream t = *table;
        t.seek(0);
        const unsigned entries = (t.getU16() + 12u) & 15u;
        if (entries == 0)
            throwCorrupt("PEF: Huffman table with no entries");
        t.skip(12);
        std::vector<unsigned> codes(entries);
        for (unsigned& c : codes)
            c = t.getU16();
        for (unsigned i = 0; i < entries; ++i) {
            const unsigned length = t.getU8();
            addCode(m_lookup, codes[i], length, i);
        }
    } else {
        unsigned code = 0, k = 0;
        for (unsigned length = 1; length <= 16; ++length) {
            for (unsigned i = 0; i < kFixedCounts[length - 1]; ++i, ++code)
                addCode(m_lookup, code << (kLookupBits - length), length, kFixedSymbols[k++]);
            code <<= 1;
        }
    }
    m_differences.resize(m_lookup.size());
    for (unsigned next = 0; next < m_lookup.size(); ++next) {
        const unsigned entry = m_lookup[next];
        const unsigned length = entry >> 8, bits = entry & 0xFFu;
        if (entry == 0 || length + bits > kLookupBits) {
            m_differences[next] = static_cast<std::int32_t>(bits << 8 | length);
            continue;
        }
        const int raw = static_cast<int>((next >> (kLookupBits - length - bits)) & ((1u << bits) - 1));
        const int diff = bits == 0 || (raw & (1 << (bits - 1))) ? raw : raw - (1 << bits) + 1;
        m_differences[next] = static_cast<std::int32_t>(static_cast<std::uint32_t>(diff) << 16 |
                                                       kWholeDifference | (length + bits));
    }
}

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void invalidCode(std::uint32_t row) {
    throwCorrupt("PEF: invalid Huffman code at row " + std::to_string(row));
}

// One difference: a code and its bits, in one step through the table when both fit in its 12
// bits. After fill() at least 32 bits are cached, enough for a code (12 bits at most) and its
// difference (14 bits at most), so the cached reads need no further test.
[[gnu::always_inline]] inline int nextDifference(BitPumpMSB& pump, const std::int32_t* differences, std::uint32_t row) {
    pump.fill();
    const std::int32_t entry = differences[pump.peekCached(kLookupBits)];
    if (entry & kWholeDifference) {
        pump.skipCached(static_cast<unsigned>(entry) & 0xFFu);
        return entry >> 16;
    }
    if (entry == 0)
        invalidCode(row);
    const unsigned bits = (static_cast<unsigned>(entry) >> 8) & 0xFFu;
    pump.skipCached(static_cast<unsigned>(entry) & 0xFFu);
    const int raw = static_cast<int>(pump.peekCached(bits));
    pump.skipCached(bits);
    return (raw & (1 << (bits - 1))) ? raw : raw - (1 << bits) + 1;
}

} // namespace

void PentaxHuffmanDecoder::decode(const SampleWindow& out) const {
    assert(out.columns <= m_width && out.rows <= m_height);
    BitPumpMSB pump(m_strip);
    const std::int32_t* differences = m_differences.data();
    // Rows the window does not hold whole are decoded into a spare row first.
    std::vector<std::uint16_t> spare(out.columns < m_width || out.rows < m_height ? m_width : 0);
    std::uint16_t upPredictor[2][2] = {{0, 0}, {0, 0}};
    for (std::uint32_t row = 0; row < m_height; ++row) {
        const bool direct = row < out.rows && out.columns == m_width;
        std::uint16_t* target = direct ? out.row(row) : spare.data();
        std::uint16_t* up = upPredictor[row & 1];
        up[0] = static_cast<std::uint16_t>(up[0] + nextDifference(pump, differences, row));
        up[1] = static_cast<std::uint16_t>(up[1] + nextDifference(pump, differences, row));
        std::uint16_t left0 = up[0], left1 = up[1];
        target[0] = left0;
        target[1] = left1;
        std::uint32_t col = 2;
        for (; col + 1 < m_width; col += 2) {
            left0 = static_cast<std::uint16_t>(left0 + nextDifference(pump, differences, row));
            target[col] = left0;
            left1 = static_cast<std::uint16_t>(left1 + nextDifference(pump, differences, row));
            target[col + 1] = left1;
        }
        if (col < m_width)
            target[col] = static_cast<std::uint16_t>(left0 + nextDifference(pump, differences, row));
        if (!direct && row < out.rows)
            std::copy_n(spare.data(), out.columns, out.row(row));
    }
}

} // namespace raw
