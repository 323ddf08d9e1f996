// Fujifilm lossless compressed raw data.
//
// Stream: a 16-byte big-endian header ("IS", version 1, sensor 16 = X-Trans / 0 = Bayer, bits 12
// or 14, rows, rounded width, width, block width 768, block count, line count = rows / 6), one
// 32-bit big-endian byte size per block padded to a multiple of 16 bytes, then the blocks. Each
// block is a vertical stripe of 768 columns (the last one padded) coded on its own, MSB first.
// Cameras pad blocks loosely: bytes left after a block's last code are ignored and bits read
// past its end count as zeros; a block fails only when its codes cannot make its samples.
// A block is coded line by line, a line being 6 rows. The samples of a line are collated into
// 12 colour vectors (3 red, 6 green, 3 blue; 384 slots each for Bayer, 512 for X-Trans, whose
// empty slots are interpolated without bits) coded in pairs (R,G) (G,B) (R,G) (G,B) (R,G) (G,B),
// even slots leading odd ones by 7. Each sample is predicted from the same colour's two vectors
// above (odd slots: from their left and right neighbours, and the sample above when that is a
// local peak or dip); the residual is an adaptive Golomb-Rice code whose parameter comes from
// running sums kept per pair phase, slot parity and quantised gradient.

#include "raw/codec/fuji_compressed.h"

#include "platform/parallel_for.h"
#include "raw/io/bit_pump.h"
#include "raw/raw_error.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <string>

namespace raw {
namespace {

constexpr std::uint16_t kSignature = 0x4953; // "IS"
constexpr unsigned kMaxBlocks = 16;
constexpr unsigned kMaxDimension = 0x3000;
constexpr int kStatsLimit = 64; // running sums halve when their count reaches this

// Gradient thresholds of the 9-level quantiser.
constexpr int kQuant1 = 0x12, kQuant2 = 0x43, kQuant3 = 0x114;

// Buffer lines per block: red 0-4, green 5-12, blue 13-17; the first two of each colour hold the
// previous line's last two vectors.
constexpr unsigned kBufferLines = 18;

// Vector id (0..11) to buffer line.
constexpr unsigned bufferLine(unsigned vector) {
    return vector < 3 ? 2 + vector : vector < 9 ? vector + 4 : vector + 6;
}

// The two vectors of each of the six pairs of a line, in coding order.
constexpr unsigned kPairs[6][2] = {{0, 3}, {4, 9}, {1, 5}, {6, 10}, {2, 7}, {8, 11}};

struct Stats {
    int sum;   // running sum of residual magnitudes
    int count; // running count
};

// Everything one decoding thread needs, computed once per stream.
struct Params {
    int bits;
    int maxValue;
    int totalValues;
    int escapeZeros; // a run of this many zero bits announces a sample written out in full
    int initialSum;
    std::vector<std::int8_t> quant; // index d + maxValue -> -4..4
};

Params makeParams(unsigned bits) {
    Params p;
    p.bits = static_cast<int>(bits);
    p.totalValues = 1 << bits;
    p.maxValue = p.totalValues - 1;
    p.escapeZeros = 4 * p.bits - p.bits - 1;
    p.initialSum = std::max(2, (p.totalValues + 32) >> 6);
    p.quant.resize(static_cast<std::size_t>(2 * p.maxValue + 1));
    for (int d = -p.maxValue; d <= p.maxValue; ++d) {
        int q;
        if (d <= -kQuant3)
            q = -4;
        else if (d <= -kQuant2)
            q = -3;
        else if (d <= -kQuant1)
            q = -2;
        else if (d < 0)
            q = -1;
        else if (d == 0)
            q = 0;
        else if (d < kQuant1)
            q = 1;
        else if (d < kQuant2)
            q = 2;
        else if (d < kQuant3)
            q = 3;
        else
            q = 4;
        p.quant[static_cast<std::size_t>(d + p.maxValue)] = static_cast<std::int8_t>(q);
    }
    return p;
}

[[noreturn, gnu::cold, gnu::noinline]] void zeroRunTooLong(int zeros, bool pastEnd) {
    if (pastEnd)
        throwTruncated("Fuji compressed: block stream cut short");
    throwCorrupt("Fuji compressed: zero run of " + std::to_string(zeros) + " bits");
}

[[noreturn, gnu::cold, gnu::noinline]] void residualOutOfRange(int code) {
    throwCorrupt("Fuji compressed: residual " + std::to_string(code) + " out of range");
}

// Golomb parameter: the smallest k >= 0 with count << k >= sum, at most 13.
inline int codeLength(const Stats& s) {
    if (s.count >= s.sum)
        return 0;
    // count and sum are positive here; shift count's top bit under sum's, then one more if short.
    int k = __builtin_clz(static_cast<unsigned>(s.count)) - __builtin_clz(static_cast<unsigned>(s.sum));
    if ((s.count << k) < s.sum)
        ++k;
    return k < 13 ? k : 13;
}

class BlockDecoder {
public:
    BlockDecoder(const Params& p, ByteView data, unsigned vectorLength, const bool (*coded)[4])
        : m_p(p), m_pump(data), m_length(vectorLength), m_coded(coded),
          m_lines(kBufferLines * (vectorLength + 2), 0) {
        for (auto& phase : m_stats)
            for (auto& parity : phase)
                for (Stats& s : parity)
                    s = {p.initialSum, 1};
    }

    int* line(unsigned bufferIndex) { return &m_lines[bufferIndex * (m_length + 2)]; }

    // Decodes the six pairs of one line into the current vectors.
    void decodeLine() {
        for (unsigned pair = 0; pair < 6; ++pair) {
            const unsigned a = kPairs[pair][0], b = kPairs[pair][1];
            extend(bufferLine(a));
            extend(bufferLine(b));
            decodePair(pair % 3, a, b);
        }
    }

    // The last two vectors of each colour become the context of the next line.
    void rotate() {
        const std::size_t width = m_length + 2;
        auto copy = [&](unsigned from, unsigned to) {
            std::copy_n(line(from), width, line(to));
        };
        copy(3, 0), copy(4, 1);   // red
        copy(11, 5), copy(12, 6); // green
        copy(16, 13), copy(17, 14); // blue
    }

private:
    // The guard slots of a vector repeat the edge samples of the vector above.
    void extend(unsigned bufferIndex) {
        int* cur = line(bufferIndex);
        const int* above = line(bufferIndex - 1);
        cur[0] = above[1];
        cur[m_length + 1] = above[m_length];
    }

    // Gradient quantiser through the table: the sign of d times a level 0..4 of its magnitude.
    int quant(int d) const { return m_p.quant[static_cast<std::size_t>(d + m_p.maxValue)]; }

    [[gnu::always_inline]] int readResidual(Stats& s) {
        // Unary prefix: zero bits up to the first one bit.
        int zeros = 0;
        for (;;) {
            const std::uint32_t word = m_pump.peek(32);
            if (word != 0) {
                const int lead = __builtin_clz(word);
                zeros += lead;
                m_pump.skip(static_cast<unsigned>(lead + 1));
                break;
            }
            zeros += 32;
            m_pump.skip(32);
            if (zeros > m_p.escapeZeros)
                break;
        }
        if (zeros > m_p.escapeZeros)
            zeroRunTooLong(zeros, m_pump.pastEnd());
        int code;
        if (zeros < m_p.escapeZeros) {
            const int k = codeLength(s);
            code = (zeros << k) | static_cast<int>(m_pump.get(static_cast<unsigned>(k)));
        } else {
            code = static_cast<int>(m_pump.get(static_cast<unsigned>(m_p.bits))) + 1;
        }
        if (code >= m_p.totalValues)
            residualOutOfRange(code);
        const int residual = (code & 1) ? -1 - (code >> 1) : (code >> 1);
        s.sum += std::abs(residual);
        if (s.count == kStatsLimit) {
            s.sum >>= 1;
            s.count >>= 1;
        }
        ++s.count;
        return residual;
    }

    int reconstruct(int predicted, int residual, bool negative) const {
        int v = negative ? predicted - residual : predicted + residual;
        if (v < 0)
            v += m_p.totalValues;
        else if (v > m_p.maxValue)
            v -= m_p.totalValues;
        return v;
    }

    // Even slot: predicted from the two vectors above along the direction of least change.
    [[gnu::always_inline]] void evenSample(Stats* stats, int* cur, const int* above, const int* above2,
                           unsigned pos, bool coded) {
        const unsigned i = pos + 1;
        const int rb = above[i], rc = above[i - 1], rd = above[i + 1], rf = above2[i];
        const int dcb = std::abs(rc - rb), dfb = std::abs(rf - rb), ddb = std::abs(rd - rb);
        // Selections written as conditional moves: the data decide, so branches would mispredict.
        const bool acrossLeft = dcb > dfb && dcb > ddb;
        const bool acrossRight = !acrossLeft && ddb > dcb && ddb > dfb;
        const int first = acrossLeft || acrossRight ? rf : rd;
        const int second = acrossLeft ? rd : rc;
        int predicted = first + second + 2 * rb;
        predicted >>= 2;
        if (!coded) {
            cur[i] = predicted;
            return;
        }
        const int grad = quant(rb - rf) * 9 + quant(rc - rb);
        cur[i] = reconstruct(predicted, readResidual(stats[std::abs(grad)]), grad < 0);
    }

    // Odd slot: the mean of its left and right neighbours (a, g); when the sample above (b) is a
    // local peak or dip of its row (above both or below both of its own neighbours c and d), the
    // prediction takes b in as well: (a + g + 2b) / 4.
    [[gnu::always_inline]] void oddSample(Stats* stats, int* cur, const int* above, unsigned pos) {
        const unsigned i = pos + 1;
        const int ra = cur[i - 1], rg = cur[i + 1];
        const int rb = above[i], rc = above[i - 1], rd = above[i + 1];
        const bool peakOrDip = (rb > rc && rb > rd) || (rb < rc && rb < rd);
        const int predicted = peakOrDip ? (ra + rg + 2 * rb) >> 2 : (ra + rg) >> 1;
        const int grad = quant(rb - rc) * 9 + quant(rc - ra);
        cur[i] = reconstruct(predicted, readResidual(stats[std::abs(grad)]), grad < 0);
    }

    void decodePair(unsigned phase, unsigned a, unsigned b) {
        int* curA = line(bufferLine(a));
        int* curB = line(bufferLine(b));
        const std::size_t width = m_length + 2;
        const int *aboveA = curA - width, *aboveA2 = aboveA - width;
        const int *aboveB = curB - width, *aboveB2 = aboveB - width;
        Stats* evenStats = m_stats[phase][0];
        Stats* oddStats = m_stats[phase][1];
        const bool* codedA = m_coded[a];
        const bool* codedB = m_coded[b];
        unsigned even = 0, odd = 1;
        while (even < m_length || odd < m_length) {
            if (even < m_length) {
                evenSample(evenStats, curA, aboveA, aboveA2, even, codedA[even & 3]);
                evenSample(evenStats, curB, aboveB, aboveB2, even, codedB[even & 3]);
                even += 2;
            }
            if (even > 8 && odd < m_length) {
                oddSample(oddStats, curA, aboveA, odd);
                oddSample(oddStats, curB, aboveB, odd);
                odd += 2;
            }
        }
    }

    const Params& m_p;
    BitPumpMSB m_pump;
    unsigned m_length;
    const bool (*m_coded)[4];
    std::vector<int> m_lines;
    Stats m_stats[3][2][41];
};

FujiCompressedDecoder::SlotMap makeSlotMap(bool xtrans, const CfaTile& tile) {
    FujiCompressedDecoder::SlotMap map{};
    map.slotsPerGroup = xtrans ? 4 : 3;
    int occupancy[12][4] = {};
    for (unsigned r = 0; r < 6; ++r)
        for (unsigned c = 0; c < 6; ++c) {
            const unsigned colour = tile[r * 6 + c];
            unsigned vector;
            if (colour == 0)
                vector = r >> 1;
            else if (colour == 2)
                vector = 9 + (r >> 1);
            else
                vector = 3 + r;
            // X-Trans: each group of 3 columns takes two slots, the first column the even one.
            const unsigned slot = xtrans ? 2 * (c / 3) + (c % 3 != 0 ? 1 : 0) : c / 2;
            map.vector[r][c] = static_cast<std::uint8_t>(vector);
            map.slot[r][c] = static_cast<std::uint8_t>(slot);
            ++occupancy[vector][slot];
        }
    for (unsigned v = 0; v < 12; ++v)
        for (unsigned s = 0; s < 4; ++s) {
            const int n = occupancy[v][s];
            const bool inRange = s < map.slotsPerGroup;
            if (n > 1 || (inRange && n == 0 && (!xtrans || s % 2 == 1)))
                throwUnsupported("Fuji compressed: colour layout does not fit the coded lines");
            map.coded[v][s] = xtrans ? n == 1 : true;
        }
    return map;
}

} // namespace

FujiCompressedDecoder::FujiCompressedDecoder(ByteStream input, unsigned frameColumns,
                                             unsigned frameRows, bool xtrans, const CfaTile& tile)
    : m_columns(frameColumns), m_rows(frameRows), m_xtrans(xtrans) {
    for (std::uint8_t c : tile)
        if (c > 3)
            throwCorrupt("Fuji compressed: colour index " + std::to_string(c) + " in the layout");
    input.setOrder(ByteOrder::Big);
    if (input.remaining() < 16)
        throwTruncated("Fuji compressed: header cut short");
    if (input.getU16() != kSignature)
        throwCorrupt("Fuji compressed: signature missing");
    const unsigned version = input.getU8();
    const unsigned sensor = input.getU8();
    const unsigned bits = input.getU8();
    const unsigned rows = input.getU16();
    const unsigned roundedWidth = input.getU16();
    const unsigned width = input.getU16();
    const unsigned blockWidth = input.getU16();
    const unsigned blocks = input.getU8();
    const unsigned lines = input.getU16();

    if (version != 1)
        throwUnsupported("Fuji compressed: version " + std::to_string(version) +
                         " (only lossless version 1 is decoded)");
    if (sensor != (xtrans ? 16u : 0u))
        throwCorrupt("Fuji compressed: sensor kind " + std::to_string(sensor) +
                     " does not match the file's colour layout");
    if (bits != 12 && bits != 14)
        throwUnsupported("Fuji compressed: " + std::to_string(bits) + "-bit samples");
    if (rows != frameRows || width != frameColumns)
        throwCorrupt("Fuji compressed: stream of " + std::to_string(width) + " x " +
                     std::to_string(rows) + " in a frame of " + std::to_string(frameColumns) +
                     " x " + std::to_string(frameRows));
    if (rows == 0 || rows > kMaxDimension || rows % kLineRows != 0 || lines != rows / kLineRows)
        throwCorrupt("Fuji compressed: " + std::to_string(rows) + " rows in " +
                     std::to_string(lines) + " lines");
    if (blockWidth != kBlockColumns)
        throwCorrupt("Fuji compressed: block width " + std::to_string(blockWidth));
    if (width == 0 || width > kMaxDimension || roundedWidth > kMaxDimension || blocks == 0 ||
        blocks > kMaxBlocks || roundedWidth != blocks * blockWidth || roundedWidth < width ||
        roundedWidth - width >= blockWidth)
        throwCorrupt("Fuji compressed: width " + std::to_string(width) + " in " +
                     std::to_string(blocks) + " blocks of " + std::to_string(blockWidth) +
                     " (rounded " + std::to_string(roundedWidth) + ")");
    m_bits = bits;
    m_lines = lines;
    m_map = makeSlotMap(xtrans, tile);

    // Block sizes, padded to 16 bytes, then the blocks back to back.
    std::vector<std::uint32_t> sizes(blocks);
    for (auto& s : sizes)
        s = input.getU32();
    const std::size_t tableBytes = std::size_t(blocks) * 4;
    input.skip((16 - tableBytes % 16) % 16);
    for (unsigned b = 0; b < blocks; ++b) {
        if (sizes[b] == 0)
            throwCorrupt("Fuji compressed: block " + std::to_string(b) + " is empty");
        if (sizes[b] > input.remaining())
            throwTruncated("Fuji compressed: block " + std::to_string(b) + " of " +
                           std::to_string(sizes[b]) + " bytes runs past the strip");
        m_blocks.push_back(input.getBytes(sizes[b]));
    }
}

void FujiCompressedDecoder::decodeBlock(std::size_t block, std::uint16_t* out,
                                        std::size_t rowPitch) const {
    const Params params = makeParams(m_bits);
    const unsigned length = kBlockColumns / 6 * m_map.slotsPerGroup;
    BlockDecoder dec(params, m_blocks[block], length, m_map.coded);
    const std::size_t first = block * kBlockColumns;
    const std::size_t columns = std::min<std::size_t>(kBlockColumns, m_columns - first);
    for (unsigned lineIndex = 0; lineIndex < m_lines; ++lineIndex) {
        if (lineIndex > 0)
            dec.rotate();
        dec.decodeLine();
        // Copy out group by group of 6 columns: each position reads its vector at the
        // group's first slot plus its own offset.
        for (unsigned r = 0; r < kLineRows; ++r) {
            std::uint16_t* row = out + (std::size_t(lineIndex) * kLineRows + r) * rowPitch + first;
            const int* source[6];
            for (unsigned c6 = 0; c6 < 6; ++c6)
                source[c6] = dec.line(bufferLine(m_map.vector[r][c6])) + 1 + m_map.slot[r][c6];
            const std::size_t groups = columns / 6;
            const unsigned step = m_map.slotsPerGroup;
            for (std::size_t g = 0; g < groups; ++g, row += 6)
                for (unsigned c6 = 0; c6 < 6; ++c6)
                    row[c6] = static_cast<std::uint16_t>(source[c6][g * step]);
            for (unsigned c6 = 0; c6 < columns % 6; ++c6)
                row[c6] = static_cast<std::uint16_t>(source[c6][groups * step]);
        }
    }
}

void FujiCompressedDecoder::decode(std::uint16_t* out, std::size_t rowPitch,
                                   unsigned maxThreads) const {
    assert(rowPitch >= m_columns);
    platform::parallelFor(
        m_blocks.size(), [&](std::size_t block) { decodeBlock(block, out, rowPitch); },
        maxThreads);
}

} // namespace raw
