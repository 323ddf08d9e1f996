/*
 * Builds Nikon NEF test data: it serialises the maker-note curve block, expands that block into
 * the table a decoder uses to map predictor values to samples, and Huffman-codes predictor values
 * with one of six fixed code trees. encodeNikon asks pickSymbols for one symbol per difference bit
 * count in the active tree. It switches to the next tree at the split row. It tracks the decoder's
 * own predictors, so that lossy symbols, which drop low bits, are rounded against what the decoder
 * will rebuild. The returned values are those reconstructions, not the targets.
 */
#include "nikon_encoder.h"

#include "bit_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace synth {
namespace {

// Counts of codes of length 1..16, then symbols; unused trailing symbol slots are zero.
const uint8_t kTrees[6][32] = {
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

// Writes into a buffer that must already be large enough, at `pos`, in either byte order.
void putU16(std::vector<uint8_t>& out, size_t pos, uint16_t v, bool little) {
    out[pos] = static_cast<uint8_t>(little ? v : v >> 8);
    out[pos + 1] = static_cast<uint8_t>(little ? v >> 8 : v);
}

// For each bit count 0..15 the symbol that codes it: an exact one when the tree has it, else
// the lossy one. 0xFF when the tree has neither.
void pickSymbols(const HuffmanCodes& codes, const uint8_t* symbols, unsigned total,
                 uint8_t chosen[16]) {
    // 0xFF marks a bit count that no symbol of the tree serves; encodeNikon throws when a
    // difference needs one.
    std::fill(chosen, chosen + 16, 0xFF);
    for (unsigned k = 0; k < total; ++k) {
        const uint8_t s = symbols[k];
        const unsigned len = s & 15u;
        // A symbol to which the code set assigns no code is skipped.
        if (!codes.has(s)) continue;
        // An exact symbol (high nibble 0) replaces a lossy one for the same bit count. Otherwise
        // the first symbol listed stays.
        if (chosen[len] == 0xFF || ((chosen[len] >> 4) != 0 && (s >> 4) == 0)) chosen[len] = s;
    }
}

} // namespace

const uint8_t* nikonTreeCounts(int tree) { return kTrees[tree]; }
const uint8_t* nikonTreeSymbols(int tree) { return kTrees[tree] + 16; }

std::vector<uint8_t> nikonCurveBlockBytes(const NikonCurveBlock& block, bool little) {
    // Only version 0x44 0x20 carries a split row. The block is padded to at least 564 bytes so
    // that byte 562 exists: 257 curve points give 12 + 514 = 526 bytes, padded to 564.
    const bool split = block.version0 == 0x44 && block.version1 == 0x20;
    size_t size = 12 + 2 * block.curve.size();
    if (split) size = std::max<size_t>(size, 564);
    std::vector<uint8_t> out(size, 0);
    out[0] = block.version0;
    out[1] = block.version1;
    putU16(out, 2, block.startPredictor[0][0], little);
    putU16(out, 4, block.startPredictor[0][1], little);
    putU16(out, 6, block.startPredictor[1][0], little);
    putU16(out, 8, block.startPredictor[1][1], little);
    putU16(out, 10, static_cast<uint16_t>(block.curve.size()), little);
    // Curve entries start at byte 12, after the two version bytes, the four start predictors and
    // the count word.
    for (size_t i = 0; i < block.curve.size(); ++i) putU16(out, 12 + 2 * i, block.curve[i], little);
    if (split) putU16(out, 562, block.splitRow, little);
    return out;
}

std::vector<uint16_t> nikonCurveTable(const NikonCurveBlock& block, unsigned bits) {
    // The table starts as the identity, so values beyond the curve map to themselves.
    std::vector<uint16_t> table(0x4000);
    for (unsigned i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i);
    // Gives 4096 for 12 bits and 16384 for 14. With 257 sample points at 12 bits, step is 4096 /
    // 256 = 16.
    const unsigned max = (1u << bits) & 0x7fffu;
    const size_t n = block.curve.size();
    const unsigned step = n > 1 ? max / static_cast<unsigned>(n - 1) : 0;
    if (block.version0 == 0x44 && block.version1 == 0x20 && step > 0) {
        std::vector<unsigned> full(0x10000);
        for (unsigned i = 0; i < full.size(); ++i) full[i] = i;
        // Sample point i sits at index i * step. Every index in between is interpolated linearly
        // with truncation: with step 16, index 20 gets (full[16] * 12 + full[32] * 4) / 16.
        for (size_t i = 0; i < n; ++i) full[i * step] = block.curve[i];
        for (unsigned i = 0; i < max; ++i) {
            const unsigned r = i % step;
            full[i] = (full[i - r] * (step - r) + full[i - r + step] * r) / step;
        }
        for (unsigned i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(full[i]);
    } else if (block.version0 != 0x46 && n <= 0x4001) {
        for (size_t i = 0; i < n && i < table.size(); ++i) table[i] = block.curve[i];
    }
    return table;
}

unsigned nikonValueRange(const NikonCurveBlock& block, unsigned bits) {
    const bool split = block.version0 == 0x44 && block.version1 == 0x20;
    // Only a full curve (not split, not 0x46, non-empty) limits the range to its own length.
    if (!split && block.version0 != 0x46 && !block.curve.empty())
        return static_cast<unsigned>(block.curve.size());
    return 1u << bits;
}

NikonEncoded encodeNikon(const std::vector<uint16_t>& target, unsigned width, unsigned height,
                         int tree, unsigned splitRow, const uint16_t startPredictor[2][2]) {
    if (target.size() != static_cast<size_t>(width) * height)
        throw std::invalid_argument("encodeNikon: size mismatch");
    MsbBitWriter writer;
    NikonEncoded result;
    result.values.resize(target.size());
    // For each row parity this holds the predictors of the first two columns, carried down from
    // two rows up and seeded from the block.
    int upPredictor[2][2] = {{startPredictor[0][0], startPredictor[0][1]},
                       {startPredictor[1][0], startPredictor[1][1]}};
    int current = tree;
    HuffmanCodes codes(nikonTreeCounts(current), nikonTreeSymbols(current));
    auto total = [](int t) {
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += nikonTreeCounts(t)[i];
        return sum;
    };
    uint8_t chosen[16];
    pickSymbols(codes, nikonTreeSymbols(current), total(current), chosen);
    for (unsigned row = 0; row < height; ++row) {
        // From splitRow on, tree + 1 codes the rest of the strip. A splitRow of 0 means no switch.
        if (splitRow != 0 && row == splitRow) {
            current = tree + 1;
            codes = HuffmanCodes(nikonTreeCounts(current), nikonTreeSymbols(current));
            pickSymbols(codes, nikonTreeSymbols(current), total(current), chosen);
        }
        // Columns from 2 on predict from the same-parity column two to the left. Those predictors
        // restart each row from the first two columns' values.
        int leftPredictor[2] = {0, 0};
        for (unsigned col = 0; col < width; ++col) {
            // pred is a reference, so adding the decoded difference below updates exactly the
            // predictor the decoder will update.
            int& pred = col < 2 ? upPredictor[row & 1][col] : leftPredictor[col & 1];
            const int want = target[static_cast<size_t>(row) * width + col];
            const int diff = want - pred;
            const unsigned len = diffCategory(diff);
            const uint8_t symbol = chosen[len];
            if (symbol == 0xFF) throw std::invalid_argument("encodeNikon: tree " + std::to_string(current) + " has no code for " + std::to_string(diff));
            const unsigned shl = symbol >> 4;
            int decoded;
            writer.put(codes.code[symbol], codes.length[symbol]);
            if (shl == 0) {
                writer.put(diffBits(diff, len), len);
                decoded = diff;
            } else {
                // Only the top len - shl bits travel; the decoder appends a 1 and shl - 1 zeros.
                const int half = 1 << (len - shl - 1);
                int v;
                if (diff > 0) {
                    v = diff >> shl;
                } else {
                    v = (diff + (1 << len)) >> shl;
                    v = std::min(v, half - 1);
                }
                v = std::max(0, std::min(v, (1 << (len - shl)) - 1));
                if (diff > 0) v = std::max(v, half);
                writer.put(static_cast<uint32_t>(v), len - shl);
                decoded = ((v << 1) + 1) << shl >> 1;
                if ((decoded & (1 << (len - 1))) == 0) decoded -= 1 << len;
            }
            // Because the next difference is taken from this reconstructed value, each sample's
            // rounding error is corrected by the next difference instead of adding up.
            pred += decoded;
            if (col < 2) leftPredictor[col] = pred;
            if (pred < 0 || pred > 0xffff)
                throw std::invalid_argument("encodeNikon: reconstruction out of range");
            result.values[static_cast<size_t>(row) * width + col] = static_cast<uint16_t>(pred);
        }
    }
    writer.flush();
    result.stream = std::move(writer.bytes());
    return result;
}

} // namespace synth
