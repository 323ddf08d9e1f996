// Nikon's compressed NEF strip. One bit stream, high bit first, no byte stuffing. Each sample is
// a Huffman symbol whose low nibble is the difference's bit count L and whose high nibble S says
// how many low bits were dropped (only the lossy trees used after the split row have S > 0); then
// L - S bits follow. Predictors: the first two columns of a row from the same column two rows
// up (start values from the block), the others from two columns to the left; 16-bit wrapping
// arithmetic. The predictor value, clamped to 0..0x3fff, indexes the curve.
//
// Block of tag 0x0096: byte 0 and 1 versions (0x46: lossless, no curve; 0x44 0x20: curve given
// by sample points plus a split row at byte 562), bytes 2..9 four start predictors, bytes 10..11
// the curve length, then the curve.

#include "raw/codec/nikon_huffman.h"

#include <array>
#include <cassert>
#include <string>

namespace raw {

namespace {

// Counts of codes of length 1..16, then the symbols in code order, of Nikon's six trees:
// 12-bit lossy, 12-bit lossy after the split, 12-bit lossless, then the same for 14 bits.
const std::uint8_t kTrees[6][32] = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12},
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0,
     0x39, 0x5a, 0x38, 0x27, 0x16, 5, 4, 3, 2, 1, 0, 11, 12, 12},
    {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 4, 6, 3, 7, 2, 8, 1, 9, 0, 10, 11, 12},
    {0, 1, 4, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0,
     5, 6, 4, 7, 8, 3, 9, 2, 1, 0, 10, 11, 12, 13, 14},
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0,
     8, 0x5c, 0x4b, 0x3a, 0x29, 7, 6, 5, 4, 3, 2, 1, 0, 13, 14},
    {0, 1, 4, 2, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0,
     7, 6, 8, 5, 9, 4, 10, 3, 11, 12, 2, 0, 1, 13, 14},
};

std::unique_ptr<HuffmanTable> makeTree(int tree) {
    std::array<std::uint8_t, 16> counts{};
    unsigned total = 0;
    for (unsigned i = 0; i < 16; ++i) {
        counts[i] = kTrees[tree][i];
        total += counts[i];
    }
    std::vector<std::uint8_t> symbols(kTrees[tree] + 16, kTrees[tree] + 16 + total);
    return std::make_unique<HuffmanTable>(counts, symbols);
}

constexpr std::size_t kSplitRowOffset = 562;

} // namespace

NikonHuffmanDecoder::NikonHuffmanDecoder(ByteStream strip, ByteStream curveBlock,
                                         std::uint32_t width, std::uint32_t height, unsigned bits)
    : m_strip(strip.view().sub(strip.position())), m_width(width), m_height(height) {
    if (bits != 12 && bits != 14)
        throwUnsupported("NEF: compressed data of " + std::to_string(bits) + " bits per sample");
    if (width < 2 || height == 0)
        throwCorrupt("NEF: frame of " + std::to_string(width) + " x " + std::to_string(height));
    if (m_strip.empty())
        throwTruncated("NEF: the raw strip is empty");

    curveBlock.seek(0);
    const std::uint8_t version0 = curveBlock.getU8();
    const std::uint8_t version1 = curveBlock.getU8();
    m_tree = (version0 == 0x46 ? 2 : 0) + (bits == 14 ? 3 : 0);
    for (auto& row : m_startPredictor)
        for (std::uint16_t& p : row)
            p = curveBlock.getU16();
    const unsigned curveLength = curveBlock.getU16();

    // Predictor values index a table of 0x4000 entries; unset entries map to themselves.
    std::vector<std::uint32_t> full(0x10000);
    for (std::uint32_t i = 0; i < full.size(); ++i)
        full[i] = i;
    const unsigned maxValue = (1u << bits) & 0x7fffu;
    const unsigned step = curveLength > 1 ? maxValue / (curveLength - 1) : 0;
    if (version0 == 0x44 && version1 == 0x20 && step > 0) {
        // curveLength sample points, step apart, joined by straight lines.
        for (unsigned i = 0; i < curveLength; ++i)
            full[i * step] = curveBlock.getU16();
        for (unsigned i = 0; i < maxValue; ++i) {
            const unsigned r = i % step;
            full[i] = (full[i - r] * (step - r) + full[i - r + step] * r) / step;
        }
        curveBlock.seek(kSplitRowOffset);
        m_splitRow = curveBlock.getU16();
    } else if (version0 != 0x46 && curveLength <= 0x4001) {
        for (unsigned i = 0; i < curveLength; ++i)
            full[i] = curveBlock.getU16();
    }
    m_curve.resize(0x4000);
    for (std::size_t i = 0; i < m_curve.size(); ++i)
        m_curve[i] = static_cast<std::uint16_t>(full[i]);

    m_table = makeTree(m_tree);
    assert(m_tree == 0 || m_tree == 3 || m_splitRow == 0);
    if (m_splitRow != 0 && m_splitRow < height)
        m_tableAfterSplit = makeTree(m_tree + 1);
}

namespace {

// Decodes rows [first, end) with one table. Trees without dropped bits code their differences
// exactly as lossless JPEG does, which the table's combined lookup decodes in one step.
template <bool kDroppedBits>
void decodeRows(BitPumpMSB& pump, const HuffmanTable& table, const std::uint16_t* curve,
                std::uint16_t (&upPredictor)[2][2], std::uint32_t first, std::uint32_t end,
                std::uint32_t width, const SampleWindow& out) {
    for (std::uint32_t row = first; row < end; ++row) {
        std::uint16_t* target = row < out.rows ? out.row(row) : nullptr;
        std::uint16_t leftPredictor[2] = {0, 0};
        for (std::uint32_t col = 0; col < width; ++col) {
            int diff;
            if constexpr (kDroppedBits) {
                const unsigned symbol = table.decodeSymbol(pump);
                const unsigned length = symbol & 15u;
                const unsigned dropped = symbol >> 4;
                diff = 0;
                if (length != 0) {
                    // The sent bits, a 1 and dropped - 1 zeros; a leading 0 marks a negative
                    // value (offset by one less when nothing was dropped).
                    const int sent = static_cast<int>(pump.get(length - dropped));
                    diff = (((sent << 1) + 1) << dropped) >> 1;
                    if ((diff & (1 << (length - 1))) == 0)
                        diff -= (1 << length) - (dropped == 0 ? 1 : 0);
                }
            } else {
                diff = table.decodeDifference(pump);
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
            if (target != nullptr && col < out.columns) {
                const int signedValue = static_cast<std::int16_t>(value);
                target[col] = curve[signedValue < 0 ? 0 : (signedValue > 0x3fff ? 0x3fff : signedValue)];
            }
        }
    }
}

// Trees 1 and 4 (used after the split row) hold symbols with dropped bits.
bool hasDroppedBits(int tree) { return tree == 1 || tree == 4; }

} // namespace

void NikonHuffmanDecoder::decode(const SampleWindow& out) const {
    assert(out.columns <= m_width && out.rows <= m_height);
    BitPumpMSB pump(m_strip);
    std::uint16_t upPredictor[2][2] = {{m_startPredictor[0][0], m_startPredictor[0][1]},
                                 {m_startPredictor[1][0], m_startPredictor[1][1]}};
    const std::uint32_t split = m_tableAfterSplit ? m_splitRow : m_height;
    decodeRows<false>(pump, *m_table, m_curve.data(), upPredictor, 0, split, m_width, out);
    if (m_tableAfterSplit) {
        if (hasDroppedBits(m_tree + 1))
            decodeRows<true>(pump, *m_tableAfterSplit, m_curve.data(), upPredictor, split, m_height, m_width, out);
        else
            decodeRows<false>(pump, *m_tableAfterSplit, m_curve.data(), upPredictor, split, m_height, m_width, out);
    }
}

} // namespace raw
