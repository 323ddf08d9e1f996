#pragma once
// Test-side encoder for Nikon's Huffman-coded NEF strips and the maker-note block (tag 0x0096)
// that selects the code tree, the start predictors, the linearization curve and the split row.
// Stateless functions; results are owned by the caller.

#include <cstdint>
#include <vector>

namespace synth {

// The six code trees of Nikon's compression, as counts per code length 1..16 and symbols.
// A symbol's low nibble is the difference's bit count, its high nibble the number of low bits
// that are not transmitted (the lossy codes used after the split row).
enum NikonTree {
    kNikon12Lossy = 0,
    kNikon12LossyAfterSplit = 1,
    kNikon12Lossless = 2,
    kNikon14Lossy = 3,
    kNikon14LossyAfterSplit = 4,
    kNikon14Lossless = 5,
};
const uint8_t* nikonTreeCounts(int tree);
const uint8_t* nikonTreeSymbols(int tree);

struct NikonCurveBlock {
    uint8_t version0 = 0x44;   // 0x46: lossless (no curve); 0x44: lossy
    uint8_t version1 = 0x10;   // with 0x44: 0x20 = curve given by sample points, plus a split row
    uint16_t startPredictor[2][2] = {{2048, 2048}, {2048, 2048}};
    std::vector<uint16_t> curve; // the full curve, or its sample points (version 0x44 0x20)
    uint16_t splitRow = 0;       // only with version 0x44 0x20
};

// Serialises the block in the maker note's byte order; the split row sits at byte 562.
std::vector<uint8_t> nikonCurveBlockBytes(const NikonCurveBlock& block, bool littleEndian);

// The 16384-entry table that maps a decoded predictor value to the output sample, as the
// block defines it for `bits` (12 or 14) per sample: identity, overwritten by the curve, the
// sample points interpolated linearly.
std::vector<uint16_t> nikonCurveTable(const NikonCurveBlock& block, unsigned bits);

// Number of valid predictor values (the curve's length, or 2^bits without a curve).
unsigned nikonValueRange(const NikonCurveBlock& block, unsigned bits);

struct NikonEncoded {
    std::vector<uint8_t> stream;   // MSB-first, zero-padded to a byte
    std::vector<uint16_t> values;  // reconstructed predictor values (the lossy codes round)
};

// Encodes `target` (predictor values, row-major, width x height) with `tree`, switching to
// tree + 1 at `splitRow` when it is non-zero. Lossy codes round; the reconstruction follows
// the decoder's own predictor so that rounding never accumulates.
NikonEncoded encodeNikon(const std::vector<uint16_t>& target, unsigned width, unsigned height,
                         int tree, unsigned splitRow, const uint16_t startPredictor[2][2]);

} // namespace synth
