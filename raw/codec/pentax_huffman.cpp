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

#include <cassert>
#include <string>

namespace raw {

namespace {

constexpr unsigned kLookupBits = 12;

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
}

void PentaxHuffmanDecoder::decode(const SampleWindow& out) const {
    assert(out.columns <= m_width && out.rows <= m_height);
    BitPumpMSB pump(m_strip);
    const std::uint16_t* lookup = m_lookup.data();
    std::uint16_t upPredictor[2][2] = {{0, 0}, {0, 0}};
    for (std::uint32_t row = 0; row < m_height; ++row) {
        std::uint16_t* target = row < out.rows ? out.row(row) : nullptr;
        std::uint16_t leftPredictor[2] = {0, 0};
        for (std::uint32_t col = 0; col < m_width; ++col) {
            pump.fill();
            const unsigned entry = lookup[pump.peek(kLookupBits)];
            if (entry == 0)
                throwCorrupt("PEF: invalid Huffman code at row " + std::to_string(row));
            pump.skip(entry >> 8);
            const unsigned bits = entry & 0xFFu;
            int diff = 0;
            if (bits != 0) {
                diff = static_cast<int>(pump.get(bits));
                if ((diff & (1 << (bits - 1))) == 0)
                    diff -= (1 << bits) - 1;
            }
            std::uint16_t value;
            if (col < 2) {
                value = static_cast<std::uint16_t>(upPredictor[row & 1][col] + diff);
                upPredictor[row & 1][col] = value;
                leftPredictor[col] = value;
            } else {
                value = static_cast<std::uint16_t>(leftPredictor[col & 1] + diff);
                leftPredictor[col & 1] = value;
            }
            if (target != nullptr && col < out.columns)
                target[col] = value;
        }
    }
}

} // namespace raw
