/*
 * Encodes a frame as a Fujifilm compressed strip, the inverse of the library's decoder. The
 * frame's columns are split into 768-column blocks, each coded on its own by a fresh BlockCoder.
 * For every line of 6 rows the samples are gathered into 12 vectors through the tile map, and the
 * previous line's last two buffers of each colour become the new line's first two. The vectors are
 * then coded in pairs: even positions are predicted from the lines above, odd positions from their
 * even neighbours. Residuals go out as adaptive Golomb-Rice codes, and the blocks follow a 16-byte
 * header and a size table.
 */
#include "fuji_compressed_encoder.h"

#include "bit_writer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace rawtest {
namespace {

// A Bayer group of 6 columns fills 3 slots per vector and an X-Trans group fills 4, so one block's
// vector length is 128 * 3 = 384 or 128 * 4 = 512.
constexpr unsigned kBlock = 768;

// One block's coder state: 18 vectors (red 0-4, green 5-12, blue 13-17, the first two of each
// colour being the previous line's last two) with a guard slot at each end.
struct BlockCoder {
    // For bits 14: total 16384, maxValue 16383, escape 41.
    int bits, total, maxValue, escape;
    unsigned length;
    std::vector<int> lines;
    struct Stat {
        int sum, count;
    } stats[3][2][41];
    bool coded[12][4];
    BitWriter out{BitOrder::Msb};

    int* line(unsigned n) { return &lines[n * (length + 2)]; }

    // Maps vectors 0..2 to buffers 2..4, 3..8 to 7..12 and 9..11 to 15..17, so every vector has
    // two buffers above it (vector 3: buffer 7, up 6, up2 5).
    static unsigned bufferOf(unsigned vector) {
        if (vector < 3)
            return 2 + vector;
        if (vector < 9)
            return 5 + 2 + (vector - 3);
        return 13 + 2 + (vector - 9);
    }

    // Gradient quantiser: sign times a level 0..4 of the magnitude.
    static int q(int d) {
        const int a = std::abs(d);
        // d = -20: a = 20 is below 0x43, so this returns -2. The result lies in -4..4, so q(x) * 9
        // + q(y) lies in -40..40 and its magnitude indexes the 41 stats.
        const int level = a == 0 ? 0 : a < 0x12 ? 1 : a < 0x43 ? 2 : a < 0x114 ? 3 : 4;
        return d < 0 ? -level : level;
    }

    void putCode(Stat& s, int residual) {
        // k is the smallest shift with count << k >= sum. Bits 14 start with sum 256 and count 1,
        // which gives k = 8.
        int k = 0;
        if (s.count < s.sum)
            while (k <= 12 && (s.count << ++k) < s.sum) {
            }
        // Folds the sign in: 3 -> 6, -3 -> 5.
        const unsigned u = residual >= 0 ? unsigned(2 * residual) : unsigned(-2 * residual - 1);
        if (int(u >> k) < escape) {
            for (unsigned z = u >> k; z > 0; --z)
                out.put(0, 1);
            out.put(1, 1);
            out.put(u & ((1u << k) - 1), unsigned(k));
        } else {
            for (int z = 0; z < escape; ++z)
                out.put(0, 1);
            out.put(1, 1);
            out.put(u - 1, unsigned(bits));
        }
        s.sum += std::abs(residual);
        // Halving at 64 keeps the statistics tracking recent residuals.
        if (s.count == 64) {
            s.sum >>= 1;
            s.count >>= 1;
        }
        ++s.count;
    }

    // Residual that takes the prediction to the value, folded into [-total/2, total/2).
    int residualFor(int predicted, int value, bool negative) const {
        int r = negative ? predicted - value : value - predicted;
        // With total 16384, r = 9000 becomes -7384.
        if (r >= total / 2)
            r -= total;
        else if (r < -total / 2)
            r += total;
        return r;
    }

    void even(unsigned phase, unsigned vector, unsigned pos) {
        const unsigned n = bufferOf(vector), i = pos + 1;
        int* cur = line(n);
        const int* up = line(n - 1);
        const int* up2 = line(n - 2);
        const int b = up[i], c = up[i - 1], d = up[i + 1], f = up2[i];
        const int cb = std::abs(c - b), fb = std::abs(f - b), db = std::abs(d - b);
        int p;
        if (cb > fb && cb > db)
            p = (f + d + 2 * b) >> 2;
        else if (db > cb && db > fb)
            p = (f + c + 2 * b) >> 2;
        else
            p = (d + c + 2 * b) >> 2;
        // Slots no tile position fills are never sent. Storing the prediction gives later
        // neighbours the same value the decoder will compute.
        if (!coded[vector][pos & 3]) {
            cur[i] = p;
            return;
        }
        const int g = q(b - f) * 9 + q(c - b);
        putCode(stats[phase][0][std::abs(g)], residualFor(p, cur[i], g < 0));
    }

    void odd(unsigned phase, unsigned vector, unsigned pos) {
        const unsigned n = bufferOf(vector), i = pos + 1;
        int* cur = line(n);
        const int* up = line(n - 1);
        // gR is the next even position, so it must already be coded or predicted when odd runs.
        const int a = cur[i - 1], gR = cur[i + 1], b = up[i], c = up[i - 1], d = up[i + 1];
        // The sample above joins the prediction only when it is a local peak or dip.
        const bool peakOrDip = (b > c && b > d) || (b < c && b < d);
        const int p = peakOrDip ? (a + gR + 2 * b) >> 2 : (a + gR) >> 1;
        const int g = q(b - c) * 9 + q(c - a);
        putCode(stats[phase][1][std::abs(g)], residualFor(p, cur[i], g < 0));
    }

    void pair(unsigned phase, unsigned va, unsigned vb) {
        for (unsigned v : {va, vb}) {
            int* cur = line(bufferOf(v));
            const int* up = line(bufferOf(v) - 1);
            // The guard slots copy the row above's edge values, so i - 1 and i + 1 exist at both
            // ends.
            cur[0] = up[1];
            cur[length + 1] = up[length];
        }
        unsigned e = 0, o = 1;
        while (e < length || o < length) {
            if (e < length) {
                even(phase, va, e);
                even(phase, vb, e);
                e += 2;
            }
            // Odd positions trail the evens by a fixed lag, which fixes how the two streams of
            // codes interleave in the output.
            if (e > 8 && o < length) {
                odd(phase, va, o);
                odd(phase, vb, o);
                o += 2;
            }
        }
    }
};

} // namespace

std::vector<std::uint8_t> encodeFujiCompressed(const std::vector<std::uint16_t>& frame,
                                               unsigned columns, unsigned rows, bool xtrans,
                                               const std::array<std::uint8_t, 36>& tile, int bits) {
    // Lines are 6 rows, so rows must be a multiple of 6; a frame of the wrong size is rejected.
    if (rows % 6 != 0 || frame.size() != std::size_t(columns) * rows)
        throw std::invalid_argument("frame does not fit the compressed layout");
    const unsigned blocks = (columns + kBlock - 1) / kBlock;
    const unsigned groupSlots = xtrans ? 4 : 3;
    const unsigned length = kBlock / 6 * groupSlots;

    // Frame position (row % 6, column % 6) -> vector and slot in its group of 6 columns.
    unsigned vectorOf[6][6], slotOf[6][6];
    bool used[12][4] = {};
    for (unsigned r = 0; r < 6; ++r)
        for (unsigned c = 0; c < 6; ++c) {
            const unsigned colour = tile[r * 6 + c];
            // Red rows share vectors 0..2 in pairs and blue rows share 9..11. Every other colour,
            // second green included, gets one vector per row, 3..8.
            vectorOf[r][c] = colour == 0 ? r / 2 : colour == 2 ? 9 + r / 2 : 3 + r;
            // X-Trans: columns 0..5 go to slots 0,1,1,2,3,3. Bayer: slots 0,0,1,1,2,2, where
            // neighbours differ in colour and so in vector.
            slotOf[r][c] = xtrans ? (c / 3) * 2 + (c % 3 == 0 ? 0 : 1) : c / 2;
            used[vectorOf[r][c]][slotOf[r][c]] = true;
        }

    std::vector<std::vector<std::uint8_t>> coded;
    for (unsigned b = 0; b < blocks; ++b) {
        BlockCoder coder;
        coder.bits = bits;
        coder.total = 1 << bits;
        coder.maxValue = coder.total - 1;
        coder.escape = 3 * bits - 1;
        coder.length = length;
        coder.lines.assign(18 * (length + 2), 0);
        for (auto& phase : coder.stats)
            for (auto& parity : phase)
                for (auto& s : parity)
                    s = {std::max(2, (coder.total + 32) >> 6), 1};
        for (unsigned v = 0; v < 12; ++v)
            for (unsigned s = 0; s < 4; ++s)
                coder.coded[v][s] = xtrans ? used[v][s] : true;

        for (unsigned lineIndex = 0; lineIndex < rows / 6; ++lineIndex) {
            if (lineIndex > 0) {
                const std::size_t w = length + 2;
                // Moves the last two buffers of each colour (red 3,4; green 11,12; blue 16,17)
                // into its two leading carry buffers.
                const unsigned moves[6][2] = {{3, 0}, {4, 1}, {11, 5}, {12, 6}, {16, 13}, {17, 14}};
                for (const auto& m : moves)
                    std::copy_n(coder.line(m[0]), w, coder.line(m[1]));
            }
            // Collate the line's samples into their vectors; padding columns past the frame's
            // width are coded as zero.
            for (unsigned r = 0; r < 6; ++r)
                for (unsigned c = 0; c < kBlock; ++c) {
                    const unsigned column = b * kBlock + c;
                    const int value =
                        column < columns ? frame[(std::size_t(lineIndex) * 6 + r) * columns + column] : 0;
                    const unsigned v = vectorOf[r][c % 6];
                    // The + 1 skips the guard slot. Bayer column 13 is group 2, slot 0, so it
                    // lands at index 7.
                    coder.line(BlockCoder::bufferOf(v))[(c / 6) * groupSlots + slotOf[r][c % 6] + 1] =
                        value;
                }
            // The six pairs run in phases 0,1,2,0,1,2, and each phase has its own statistics.
            const unsigned pairs[6][2] = {{0, 3}, {4, 9}, {1, 5}, {6, 10}, {2, 7}, {8, 11}};
            for (unsigned p = 0; p < 6; ++p)
                coder.pair(p % 3, pairs[p][0], pairs[p][1]);
        }
        coded.push_back(coder.out.finish());
    }

    std::vector<std::uint8_t> out;
    auto u8 = [&](unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); };
    auto u16 = [&](unsigned v) { u8(v >> 8), u8(v & 0xFF); };
    auto u32 = [&](std::size_t v) { u16(unsigned(v >> 16) & 0xFFFF), u16(unsigned(v) & 0xFFFF); };
    // The header is 16 bytes: signature, version, X-Trans flag, bits, rows, padded width, width,
    // block width, block count (byte 13) and lines.
    u16(0x4953);
    u8(1);
    u8(xtrans ? 16 : 0);
    u8(unsigned(bits));
    u16(rows);
    u16(blocks * kBlock);
    u16(columns);
    u16(kBlock);
    u8(blocks);
    u16(rows / 6);
    for (const auto& block : coded)
        u32(block.size());
    // Block data starts at a 16-byte boundary after the big-endian size table.
    while (out.size() % 16 != 0)
        u8(0);
    for (const auto& block : coded)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

std::pair<std::size_t, std::size_t> fujiCompressedBlock(const std::vector<std::uint8_t>& strip,
                                                        unsigned index) {
    // Reads the block count the encoder put at byte 13, then walks the size table from the first
    // aligned data offset. at() throws on a short strip, and an index past the count throws
    // out_of_range.
    const unsigned blocks = strip.at(13);
    std::size_t at = 16 + blocks * 4;
    at = (at + 15) / 16 * 16;
    for (unsigned b = 0; b < blocks; ++b) {
        const std::size_t o = 16 + b * 4;
        const std::size_t size = (std::size_t(strip.at(o)) << 24) | (std::size_t(strip.at(o + 1)) << 16) |
                                 (std::size_t(strip.at(o + 2)) << 8) | strip.at(o + 3);
        if (b == index)
            return {at, size};
        at += size;
    }
    throw std::out_of_range("no such block");
}

} // namespace rawtest
