/*
 * Builds Pentax PEF test data: Huffman tables giving a code and a length per difference bit count,
 * the byte form of such a table for tag 0x0220, and the coded strip. encodePentax takes each
 * difference's category, writes that category's code and then the difference bits MSB-first, and
 * keeps the exact sample as the next predictor.
 */
#include "pentax_encoder.h"

#include "bit_writer.h"

#include <stdexcept>

namespace synth {
namespace {

// Canonical codes (shorter first, then by category) for the given lengths.
std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths) {
    std::vector<uint32_t> codes(lengths.size());
    uint32_t next = 0;
    // Within each length, codes go to categories in index order, and the running code doubles at
    // each longer length. With the 13-category lengths, categories 1 and 2 get 00 and 01, then 0,
    // 3 and 4 get 100, 101 and 110.
    for (unsigned len = 1; len <= 12; ++len) {
        for (size_t c = 0; c < lengths.size(); ++c) {
            if (lengths[c] == len) codes[c] = next++;
        }
        next <<= 1;
    }
    return codes;
}

void putU16(std::vector<uint8_t>& out, uint16_t v, bool little) {
    out.push_back(static_cast<uint8_t>(little ? v : v >> 8));
    out.push_back(static_cast<uint8_t>(little ? v >> 8 : v));
}

} // namespace

// Symbols take consecutive codes within each length in the listed order. So categories 3 and 4 get
// 00 and 01, and categories 2, 5 and 1 get 100, 101 and 110.
PentaxTable pentaxFixedTable() {
    // Counts per length {0,2,3,1,1,1,1,1,1,2} over the categories 3,4,2,5,1,6,0,7,8,9,10,11,12.
    static const uint8_t kCounts[16] = {0, 2, 3, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0};
    static const uint8_t kSymbols[13] = {3, 4, 2, 5, 1, 6, 0, 7, 8, 9, 10, 11, 12};
    PentaxTable table;
    // Codes in the listed order, as JPEG tables assign them.
    table.lengths.assign(13, 0);
    table.codes.assign(13, 0);
    unsigned k = 0;
    uint32_t code = 0;
    for (unsigned len = 1; len <= 16; ++len) {
        for (unsigned i = 0; i < kCounts[len - 1]; ++i, ++code) {
            table.lengths[kSymbols[k]] = static_cast<uint8_t>(len);
            table.codes[kSymbols[k++]] = code;
        }
        code <<= 1;
    }
    return table;
}

PentaxTable pentaxVariedTable(unsigned categories) {
    // Complete prefix codes: lengths 2..10 for 13 categories, 2..12 for 15.
    PentaxTable table;
    static const uint8_t k13[13] = {3, 2, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 10};
    static const uint8_t k15[15] = {3, 2, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12};
    if (categories == 13) table.lengths.assign(k13, k13 + 13);
    else if (categories == 15) table.lengths.assign(k15, k15 + 15);
    else throw std::invalid_argument("pentaxVariedTable: 13 or 15 categories");
    table.codes = canonicalCodes(table.lengths);
    return table;
}

std::vector<uint8_t> pentaxTableTagBytes(const PentaxTable& table, bool little) {
    const unsigned count = static_cast<unsigned>(table.lengths.size());
    std::vector<uint8_t> out;
    // The decoder takes (word + 12) & 15 entries.
    putU16(out, static_cast<uint16_t>((count + 4) & 15u), little);
    out.insert(out.end(), 12, 0);
    for (unsigned c = 0; c < count; ++c)
        putU16(out, static_cast<uint16_t>(table.codes[c] << (12 - table.lengths[c])), little);
    for (unsigned c = 0; c < count; ++c) out.push_back(table.lengths[c]);
    return out;
}

std::vector<uint8_t> encodePentax(const std::vector<uint16_t>& samples, unsigned width,
                                  unsigned height, const PentaxTable& table) {
    if (samples.size() != static_cast<size_t>(width) * height)
        throw std::invalid_argument("encodePentax: size mismatch");
    const std::vector<uint32_t>& codes = table.codes;
    MsbBitWriter writer;
    int upPredictor[2][2] = {{0, 0}, {0, 0}};
    for (unsigned row = 0; row < height; ++row) {
        int leftPredictor[2] = {0, 0};
        for (unsigned col = 0; col < width; ++col) {
            // The first two columns predict from two rows up, by row parity, and later columns
            // from two columns to the left. All predictors start at zero.
            int& pred = col < 2 ? upPredictor[row & 1][col] : leftPredictor[col & 1];
            const int value = samples[static_cast<size_t>(row) * width + col];
            const int diff = value - pred;
            const unsigned len = diffCategory(diff);
            // A difference whose bit count has no entry in the table throws.
            if (len >= table.lengths.size())
                throw std::invalid_argument("encodePentax: difference too large for table");
            writer.put(codes[len], table.lengths[len]);
            writer.put(diffBits(diff, len), len);
            // Predictors take the exact sample, so the coding is lossless.
            pred = value;
            if (col < 2) leftPredictor[col] = value;
        }
    }
    writer.flush();
    return std::move(writer.bytes());
}

} // namespace synth
