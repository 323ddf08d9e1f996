// Sequential DCT JPEG with Huffman coding, one component: markers FFD8 (start), FFDB
// (quantisation tables: 64 values of 8 or 16 bits in zig-zag order), FFC4 (Huffman tables, class
// 0 for DC and 1 for AC), FFC0 / FFC1 (frame: precision, lines, samples per line, components),
// FFDD (restart interval in blocks), FFDA (scan), then the entropy-coded blocks, high bit first
// with 0xFF bytes stuffed by 0x00. The 8 x 8 blocks run left to right, top to bottom. Each block
// is a DC difference from the previous block's DC (0 at the start of the scan and of each
// restart interval) and run-length coded AC coefficients in zig-zag order (symbol RS: R zeros,
// then a value of S bits; 0x00 ends the block, 0xF0 skips 16 zeros). The coefficients times
// their quantisation values go through the 8 x 8 inverse DCT; adding 2^(precision - 1) and
// clamping to 0 .. 2^precision - 1 gives the samples. Blocks reaching past the right or bottom
// edge are decoded whole and their outside samples dropped.

#include "raw/codec/dct_jpeg_decoder.h"

#include "raw/io/bit_pump.h"
#include "raw/io/byte_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace raw {

namespace {

constexpr std::uint8_t kSof0 = 0xC0;
constexpr std::uint8_t kSof1 = 0xC1;
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kJpg = 0xC8;
constexpr std::uint8_t kDac = 0xCC;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kDqt = 0xDB;
constexpr std::uint8_t kDri = 0xDD;
constexpr unsigned kMaxSegments = 256;

bool isFrameMarker(std::uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != kDht && code != kJpg && code != kDac;
}

// Moves to the next marker, skipping fill bytes (0xFF repeated); returns the marker's code.
std::uint8_t nextMarker(ByteStream& s) {
    if (s.getU8() != 0xFF)
        throwCorrupt("DCT JPEG: marker expected at offset " + std::to_string(s.position() - 1));
    std::uint8_t code = s.getU8();
    while (code == 0xFF)
        code = s.getU8();
    return code;
}

// Natural (row-major) index of the k-th coefficient in zig-zag order: the anti-diagonals of the
// block in turn, odd ones walked downwards, even ones upwards.
struct ZigZag {
    std::array<std::uint8_t, 64> natural{};
    ZigZag() {
        unsigned k = 0;
        for (int diagonal = 0; diagonal < 15; ++diagonal) {
            const int low = std::max(0, diagonal - 7), high = std::min(diagonal, 7);
            for (int i = 0; i <= high - low; ++i) {
                const int row = diagonal % 2 == 1 ? low + i : high - i;
                natural[k++] = static_cast<std::uint8_t>(row * 8 + diagonal - row);
            }
        }
    }
};
const ZigZag kZigZag;

// kBasis[x][u] = C(u) / 2 * cos((2x + 1) u pi / 16), C(0) = 1 / sqrt(2), C(u) = 1 otherwise: the
// inverse DCT of a block is s(y, x) = sum over v, u of kBasis[y][v] * kBasis[x][u] * S(v, u).
struct Basis {
    double value[8][8];
    Basis() {
        const double pi = std::acos(-1.0);
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u)
                value[x][u] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2.0 *
                              std::cos((2 * x + 1) * u * pi / 16.0);
    }
};
const Basis kBasis;

// Inverse DCT of the dequantised coefficients (natural order) with level shift and clamping.
// rowUsed[v] is false when row v of the coefficients is all zero.
void inverseDct(const double* coefficients, const bool* rowUsed, double shift, double maximum,
                std::uint16_t* out, std::size_t pitch) {
    double horizontal[8][8]; // [v][x]: each coefficient row transformed along x
    for (int v = 0; v < 8; ++v) {
        if (!rowUsed[v])
            continue;
        const double* row = coefficients + 8 * v;
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += kBasis.value[x][u] * row[u];
            horizontal[v][x] = sum;
        }
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v)
                if (rowUsed[v])
                    sum += kBasis.value[y][v] * horizontal[v][x];
            const double sample = std::floor(sum + 0.5) + shift;
            out[std::size_t(y) * pitch + std::size_t(x)] =
                static_cast<std::uint16_t>(sample < 0 ? 0 : sample > maximum ? maximum : sample);
        }
    }
}

// Drops what is left of a restart interval (padding bits, stray bytes) and moves past the
// restart marker that ends it.
void skipToRestart(BitPumpJPEG& pump) {
    while (!pump.atMarker()) {
        while (pump.cachedBits() > 0)
            pump.skip(std::min(pump.cachedBits(), 32u));
        pump.fill(); // loads up to the marker; past the end of the data it throws
    }
    pump.restart();
}

} // namespace

std::uint8_t jpegFrameMarker(ByteView jpeg) {
    try {
        ByteStream s(jpeg, ByteOrder::Big);
        if (s.getU8() != 0xFF || s.getU8() != 0xD8)
            return 0;
        for (unsigned n = 0; n < kMaxSegments; ++n) {
            const std::uint8_t marker = nextMarker(s);
            if (marker == kEoi || marker == kSos)
                return 0;
            if (isFrameMarker(marker))
                return marker;
            const std::uint16_t length = s.getU16();
            if (length < 2)
                return 0;
            s.skip(length - 2u);
        }
    } catch (const RawError&) {
    }
    return 0;
}

DctJpegDecoder::DctJpegDecoder(ByteView jpeg) : m_jpeg(jpeg) {
    ByteStream s(jpeg, ByteOrder::Big);
    if (s.getU8() != 0xFF || s.getU8() != 0xD8)
        throwCorrupt("DCT JPEG: no start-of-image marker");
    std::array<std::array<std::uint16_t, 64>, 4> quantTables{};
    std::array<bool, 4> haveQuant{};
    unsigned quantOfComponent = 0;
    std::uint8_t componentId = 0;
    bool haveFrame = false;
    for (unsigned n = 0;; ++n) {
        if (n == kMaxSegments)
            throwCorrupt("DCT JPEG: too many segments before the scan");
        const std::uint8_t marker = nextMarker(s);
        if (marker == kEoi)
            throwCorrupt("DCT JPEG: image ends before its scan");
        const std::uint16_t length = s.getU16();
        if (length < 2)
            throwCorrupt("DCT JPEG: segment length " + std::to_string(length));
        ByteStream segment = s.substream(length - 2u);
        if (marker == kSof0 || marker == kSof1) {
            if (haveFrame)
                throwCorrupt("DCT JPEG: second frame header");
            m_header.frameMarker = marker;
            m_header.precision = segment.getU8();
            m_header.height = segment.getU16();
            m_header.width = segment.getU16();
            const unsigned components = segment.getU8();
            if (m_header.precision != 8 && m_header.precision != 12)
                throwCorrupt("DCT JPEG: precision " + std::to_string(m_header.precision));
            if (m_header.width == 0 || m_header.height == 0)
                throwCorrupt("DCT JPEG: empty frame " + std::to_string(m_header.width) + " x " +
                             std::to_string(m_header.height));
            if (components != 1)
                throwUnsupported("DCT JPEG: " + std::to_string(components) + " components");
            componentId = segment.getU8();
            segment.skip(1); // sampling factors: a single component is never subsampled
            quantOfComponent = segment.getU8();
            if (quantOfComponent > 3)
                throwCorrupt("DCT JPEG: quantisation table " + std::to_string(quantOfComponent));
            haveFrame = true;
        } else if (isFrameMarker(marker)) {
            throwUnsupported("DCT JPEG: frame type " + std::to_string(marker) +
                             " is not sequential Huffman DCT");
        } else if (marker == kDqt) {
            while (segment.remaining() > 0) {
                const std::uint8_t precisionAndId = segment.getU8();
                const unsigned id = precisionAndId & 15;
                const unsigned wide = precisionAndId >> 4;
                if (id > 3 || wide > 1)
                    throwCorrupt("DCT JPEG: quantisation table precision/id " +
                                 std::to_string(precisionAndId));
                for (unsigned k = 0; k < 64; ++k) {
                    const std::uint16_t q = wide ? segment.getU16() : segment.getU8();
                    if (q == 0)
                        throwCorrupt("DCT JPEG: quantisation value 0 in table " +
                                     std::to_string(id));
                    quantTables[id][kZigZag.natural[k]] = q;
                }
                haveQuant[id] = true;
            }
        } else if (marker == kDht) {
            while (segment.remaining() > 0) {
                const std::uint8_t classAndId = segment.getU8();
                const unsigned id = classAndId & 15;
                const unsigned tableClass = classAndId >> 4;
                if (tableClass > 1 || id > 3)
                    throwCorrupt("DCT JPEG: Huffman table class/id " + std::to_string(classAndId));
                auto table = std::make_unique<HuffmanTable>(HuffmanTable::fromJpegStream(segment));
                (tableClass == 0 ? m_dcTables : m_acTables)[id] = std::move(table);
            }
        } else if (marker == kDri) {
            m_header.restartInterval = segment.getU16();
        } else if (marker == kSos) {
            if (!haveFrame)
                throwCorrupt("DCT JPEG: scan before the frame header");
            const unsigned count = segment.getU8();
            if (count != 1)
                throwCorrupt("DCT JPEG: scan with " + std::to_string(count) + " components");
            if (segment.getU8() != componentId)
                throwCorrupt("DCT JPEG: scan of a component the frame does not have");
            const std::uint8_t tables = segment.getU8();
            m_dcTable = tables >> 4;
            m_acTable = tables & 15;
            if (m_dcTable > 3 || !m_dcTables[m_dcTable])
                throwCorrupt("DCT JPEG: scan uses missing DC table " + std::to_string(m_dcTable));
            if (m_acTable > 3 || !m_acTables[m_acTable])
                throwCorrupt("DCT JPEG: scan uses missing AC table " + std::to_string(m_acTable));
            const unsigned start = segment.getU8(), end = segment.getU8();
            const unsigned approximation = segment.getU8();
            if (start != 0 || end != 63 || approximation != 0)
                throwUnsupported("DCT JPEG: spectral selection " + std::to_string(start) + ".." +
                                 std::to_string(end) + " is not a sequential scan");
            if (!haveQuant[quantOfComponent])
                throwCorrupt("DCT JPEG: missing quantisation table " +
                             std::to_string(quantOfComponent));
            m_quant = quantTables[quantOfComponent];
            m_header.scanOffset = s.position();
            break;
        }
        // Other segments (APPn, COM) carry nothing the decoder needs.
    }
}

void DctJpegDecoder::decode(std::uint32_t rows, const RowSink& sink) const {
    const DctJpegHeader& h = m_header;
    rows = std::min<std::uint32_t>(rows, h.height);
    const std::size_t blocksAcross = (std::size_t(h.width) + 7) / 8;
    const std::size_t blockRows = (std::size_t(rows) + 7) / 8;
    const std::size_t pitch = blocksAcross * 8;
    std::vector<std::uint16_t> band(pitch * 8);
    const HuffmanTable& dcTable = *m_dcTables[m_dcTable];
    const HuffmanTable& acTable = *m_acTables[m_acTable];
    const double shift = double(1u << (h.precision - 1));
    const double maximum = double((1u << h.precision) - 1);
    BitPumpJPEG pump(m_jpeg.sub(h.scanOffset));
    // The DC prediction of a valid stream stays within +-2^(precision + 3); a damaged one may
    // drift further, which 64 bits hold for any number of blocks a frame can have.
    std::int64_t dcPrediction = 0;
    std::size_t blockIndex = 0;
    double coefficients[64];
    bool rowUsed[8];
    for (std::size_t by = 0; by < blockRows; ++by) {
        for (std::size_t bx = 0; bx < blocksAcross; ++bx, ++blockIndex) {
            if (h.restartInterval != 0 && blockIndex != 0 && blockIndex % h.restartInterval == 0) {
                skipToRestart(pump);
                dcPrediction = 0;
            }
            std::fill(std::begin(coefficients), std::end(coefficients), 0.0);
            std::fill(std::begin(rowUsed), std::end(rowUsed), false);
            dcPrediction += dcTable.decodeDifference(pump);
            coefficients[0] = double(dcPrediction) * m_quant[0];
            rowUsed[0] = true;
            for (unsigned k = 1; k < 64; ++k) {
                const std::uint8_t rs = acTable.decodeSymbol(pump);
                const unsigned run = rs >> 4, size = rs & 15;
                if (size == 0) {
                    if (run != 15)
                        break; // end of block: the remaining coefficients are zero
                    k += 15;   // sixteen zeros; the loop's step is the sixteenth
                    if (k > 63)
                        throwCorrupt("DCT JPEG: zero run past the end of a block");
                    continue;
                }
                k += run;
                if (k > 63)
                    throwCorrupt("DCT JPEG: coefficient run past the end of a block");
                const std::int32_t value = HuffmanTable::extend(pump, size);
                const unsigned natural = kZigZag.natural[k];
                coefficients[natural] = double(value) * m_quant[natural];
                rowUsed[natural / 8] = true;
            }
            inverseDct(coefficients, rowUsed, shift, maximum, band.data() + bx * 8, pitch);
        }
        const std::uint32_t top = static_cast<std::uint32_t>(by * 8);
        const std::uint32_t count = std::min<std::uint32_t>(8, rows - top);
        for (std::uint32_t y = 0; y < count; ++y)
            sink(top + y, band.data() + std::size_t(y) * pitch);
    }
}

void decodeDctJpegTile(ByteView jpeg, std::uint32_t tileWidth, std::uint32_t tileHeight,
                       const SampleWindow& out) {
    if (tileWidth == 0 || tileHeight == 0)
        throwCorrupt("DCT JPEG tile: empty tile " + std::to_string(tileWidth) + " x " +
                     std::to_string(tileHeight));
    const DctJpegDecoder decoder(jpeg);
    const DctJpegHeader& h = decoder.header();
    const std::size_t rowSamples = h.width;
    const std::size_t tileSamples = std::size_t(tileWidth) * tileHeight;
    if (checkedMul(rowSamples, h.height) < tileSamples)
        throwCorrupt("DCT JPEG tile: " + std::to_string(h.width) + " x " +
                     std::to_string(h.height) + " samples for a tile of " +
                     std::to_string(tileWidth) + " x " + std::to_string(tileHeight));
    // Only the lines that reach into the tile are decoded.
    const std::uint32_t rows =
        static_cast<std::uint32_t>((tileSamples + rowSamples - 1) / rowSamples);
    // Each line continues where the previous one ended, wrapping at the tile's width.
    decoder.decode(rows, [&](std::uint32_t jpegRow, const std::uint16_t* samples) {
        placeTileLine(out, tileWidth, tileSamples, rowSamples, jpegRow, samples);
    });
}

} // namespace raw
