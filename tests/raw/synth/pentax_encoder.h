#pragma once
// Test-side encoder for Pentax's Huffman-coded PEF strips: lossless JPEG-style differences
// with Pentax's predictors, coded either with the fixed table or with a table carried in the
// maker notes (tag 0x0220). Stateless functions; results are owned by the caller.

#include <cstdint>
#include <vector>

namespace synth {

// Code length (1..12) and code for each difference bit count 0..count-1; a prefix code.
struct PentaxTable {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
};

// The table the decoder uses when the maker notes carry none.
PentaxTable pentaxFixedTable();

// A table for `categories` bit counts whose lengths vary (short codes for small differences).
PentaxTable pentaxVariedTable(unsigned categories);

// Serialises the table as tag 0x0220 holds it: a count word, 12 reserved bytes, the codes
// left-aligned in 12 bits, then the code lengths as bytes.
std::vector<uint8_t> pentaxTableTagBytes(const PentaxTable& table, bool littleEndian);

// Encodes `samples` (row-major) MSB-first; the first two columns predict from two rows up,
// the others from two columns to the left. Predictors start at zero.
std::vector<uint8_t> encodePentax(const std::vector<uint16_t>& samples, unsigned width,
                                  unsigned height, const PentaxTable& table);

} // namespace synth
