// Lossless JPEG: markers FFD8 (start), FFC4 (Huffman tables), FFC3 (frame: precision, lines,
// samples per line, components), FFDD (restart interval), FFDA (scan: component tables,
// predictor, point transform), then the entropy-coded differences, high bit first with 0xFF
// bytes stuffed by 0x00. Each sample is its prediction plus a difference, modulo 2^16; the first
// sample of the image (and of each restart interval) is predicted as 2^(precision - Pt - 1), the
// first row from the left and the first column from above.

#include "raw/codec/ljpeg_decoder.h"

#include "raw/io/bit_pump.h"
#include "raw/io/byte_stream.h"

#include <string>

namespace raw {

namespace {

constexpr std::uint8_t kSof3 = 0xC3;
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kDri = 0xDD;
constexpr std::uint8_t kEoi = 0xD9;
constexpr unsigned kMaxSegments = 256;

// Moves to the next marker, skipping fill bytes (0xFF repeated); returns the marker's code.
std::uint8_t nextMarker(ByteStream& s) {
    // The reported offset is position() - 1, which points at the byte that should have been 0xFF.
    if (s.getU8() != 0xFF)
        throwCorrupt("LJPEG: marker expected at offset " + std::to_string(s.position() - 1));
    // Any number of 0xFF fill bytes may sit between the first 0xFF and the marker code, so the
    // loop returns the first byte that is not 0xFF.
    std::uint8_t code = s.getU8();
    while (code == 0xFF)
        code = s.getU8();
    return code;
}

// segment is taken by value, so the caller's copy is not advanced; the caller has already
// positioned its outer stream past this segment.
void readFrame(ByteStream segment, LjpegHeader& h) {
    h.precision = segment.getU8();
    h.height = segment.getU16();
    h.width = segment.getU16();
    h.components = segment.getU8();
    if (h.precision < 2 || h.precision > 16)
        throwCorrupt("LJPEG: precision " + std::to_string(h.precision));
    if (h.components < 1 || h.components > 4)
        throwUnsupported("LJPEG: " + std::to_string(h.components) + " components");
    if (h.width == 0 || h.height == 0)
        throwCorrupt("LJPEG: empty frame " + std::to_string(h.width) + " x " + std::to_string(h.height));
    for (unsigned i = 0; i < h.components; ++i) {
        h.componentIds[i] = segment.getU8();
        const std::uint8_t sampling = segment.getU8();
        // The sampling byte holds the horizontal factor in the high nibble and the vertical factor
        // in the low nibble; only 1 x 1 passes the check below.
        h.samplingH[i] = sampling >> 4;
        h.samplingV[i] = sampling & 15;
        segment.skip(1); // quantisation table: unused in lossless mode
        if (h.samplingH[i] != 1 || h.samplingV[i] != 1)
            throwUnsupported("LJPEG: component sampling " + std::to_string(h.samplingH[i]) + "x" +
                             std::to_string(h.samplingV[i]));
    }
}

} // namespace

LjpegHeader LjpegDecoder::readFrameHeader(ByteView jpeg) {
    ByteStream s(jpeg, ByteOrder::Big);
    // The first two bytes must be FF D8; the || stops after the first byte if it is not 0xFF.
    if (s.getU8() != 0xFF || s.getU8() != 0xD8)
        throwCorrupt("LJPEG: no start-of-image marker");
    // The search is capped at kMaxSegments markers. Reaching EOI or SOS before an SOF3 segment, or
    // hitting the cap, falls through to the throw after the loop.
    for (unsigned n = 0; n < kMaxSegments; ++n) {
        const std::uint8_t marker = nextMarker(s);
        if (marker == kEoi || marker == kSos)
            break;
        const std::uint16_t length = s.getU16();
        if (length < 2)
            throwCorrupt("LJPEG: segment length " + std::to_string(length));
        // The length field counts its own two bytes, so the segment body is length - 2 bytes. For
        // example, a length of 2 gives an empty body.
        ByteStream segment = s.substream(length - 2u);
        if (marker == kSof3) {
            LjpegHeader h;
            readFrame(segment, h);
            return h;
        }
        // Markers C0..CF are frame types apart from DHT (C4), JPG (C8) and DAC (CC). Any other
        // frame type before SOF3 means the image is not lossless.
        if (marker >= 0xC0 && marker <= 0xCF && marker != kDht && marker != 0xC8 && marker != 0xCC)
            throwUnsupported("LJPEG: frame type " + std::to_string(marker) + " is not lossless");
    }
    throwCorrupt("LJPEG: no lossless frame header");
}

LjpegDecoder::LjpegDecoder(ByteView jpeg) : m_jpeg(jpeg) {
    ByteStream s(jpeg, ByteOrder::Big);
    if (s.getU8() != 0xFF || s.getU8() != 0xD8)
        throwCorrupt("LJPEG: no start-of-image marker");
    bool haveFrame = false;
    // Unlike readFrameHeader, this loop must reach an SOS segment. Hitting EOI or kMaxSegments
    // first throws.
    for (unsigned n = 0;; ++n) {
        if (n == kMaxSegments)
            throwCorrupt("LJPEG: too many segments before the scan");
        const std::uint8_t marker = nextMarker(s);
        if (marker == kEoi)
            throwCorrupt("LJPEG: image ends before its scan");
        const std::uint16_t length = s.getU16();
        if (length < 2)
            throwCorrupt("LJPEG: segment length " + std::to_string(length));
        ByteStream segment = s.substream(length - 2u);
        if (marker == kSof3) {
            readFrame(segment, m_header);
            haveFrame = true;
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != kDht && marker != 0xC8 &&
                   marker != 0xCC) {
            throwUnsupported("LJPEG: frame type is not lossless");
        } else if (marker == kDht) {
            // One DHT segment may define several tables back to back. The loop relies on
            // fromJpegStream consuming each table's bytes from segment.
            while (segment.remaining() > 0) {
                const std::uint8_t classAndId = segment.getU8();
                const unsigned id = classAndId & 15;
                // Only class 0 tables with ids 0..3 are accepted. A later table with the same id
                // replaces the earlier one.
                if ((classAndId >> 4) != 0 || id > 3)
                    throwCorrupt("LJPEG: Huffman table class/id " + std::to_string(classAndId));
                m_tables[id] = std::make_unique<HuffmanTable>(HuffmanTable::fromJpegStream(segment));
            }
        } else if (marker == kDri) {
            // The interval counts samples per component. A value of 0 means no restart markers.
            m_header.restartInterval = segment.getU16();
        } else if (marker == kSos) {
            if (!haveFrame)
                throwCorrupt("LJPEG: scan before the frame header");
            // The component count, ids and order must match the frame exactly. This lets index i
            // address both componentIds and tableOfComponent.
            const unsigned count = segment.getU8();
            if (count != m_header.components)
                throwUnsupported("LJPEG: scan with " + std::to_string(count) + " of " +
                                 std::to_string(m_header.components) + " components");
            for (unsigned i = 0; i < count; ++i) {
                const std::uint8_t id = segment.getU8();
                const std::uint8_t tables = segment.getU8();
                if (id != m_header.componentIds[i])
                    throwUnsupported("LJPEG: scan components in another order than the frame's");
                // The high nibble selects the table. The low nibble, which names an AC table,
                // plays no part in lossless decoding.
                const unsigned table = tables >> 4;
                if (table > 3 || !m_tables[table])
                    throwCorrupt("LJPEG: component " + std::to_string(i) + " uses missing table " +
                                 std::to_string(table));
                m_header.tableOfComponent[i] = static_cast<std::uint8_t>(table);
            }
            m_header.predictor = segment.getU8();
            segment.skip(1); // end of spectral selection: unused
            m_header.pointTransform = segment.getU8() & 15;
            if (m_header.predictor < 1 || m_header.predictor > 7)
                throwCorrupt("LJPEG: predictor " + std::to_string(m_header.predictor));
            if (m_header.pointTransform >= m_header.precision)
                throwCorrupt("LJPEG: point transform " + std::to_string(m_header.pointTransform));
            // The outer stream has already moved past the SOS segment, so this position is the
            // first byte of entropy-coded data.
            m_header.scanOffset = s.position();
            break;
        }
        // Other segments (APPn, COM, DQT) carry nothing a lossless decoder needs.
    }
    // Restarts are handled only at row starts. For example, width 4000 accepts an interval of 8000
    // (two rows) but rejects 6000.
    if (m_header.restartInterval != 0 && m_header.restartInterval % m_header.width != 0)
        throwUnsupported("LJPEG: restart interval " + std::to_string(m_header.restartInterval) +
                         " does not cover whole rows of " + std::to_string(m_header.width));
}

void LjpegDecoder::decode(const RowSink& sink) {
    // The template path covers only predictor 1 with no point transform. Every other combination
    // goes through decodeGeneral.
    if (m_header.predictor == 1 && m_header.pointTransform == 0) {
        switch (m_header.components) {
        case 1: decodeLeftPredicted<1>(sink); return;
        case 2: decodeLeftPredicted<2>(sink); return;
        case 3: decodeLeftPredicted<3>(sink); return;
        case 4: decodeLeftPredicted<4>(sink); return;
        default: break;
        }
    }
    decodeGeneral(sink);
}

// The common case (predictor 1, no point transform), unrolled per component count.
template <unsigned N>
void LjpegDecoder::decodeLeftPredicted(const RowSink& sink) {
    const LjpegHeader& h = m_header;
    // Each call builds a fresh pump starting at scanOffset, so the header fields must come from
    // the constructor.
    BitPumpJPEG pump(m_jpeg.sub(h.scanOffset));
    const HuffmanTable* tables[N];
    for (unsigned c = 0; c < N; ++c)
        tables[c] = m_tables[h.tableOfComponent[c]].get();
    const std::size_t samples = rowSamples();
    // The two row buffers alternate through the swap at the end of each row. previous supplies the
    // prediction for column 0.
    std::vector<std::uint16_t> rows(samples * 2);
    std::uint16_t* previous = rows.data();
    std::uint16_t* current = rows.data() + samples;
    // With pt 0, the start value is 2^(precision - 1). For example, precision 12 gives 2048.
    const std::uint16_t initial = static_cast<std::uint16_t>(1u << (h.precision - 1));
    // For example, width 1000 and interval 3000 give a restart every 3 rows: before rows 3, 6, 9
    // and so on.
    const unsigned rowsPerInterval = h.restartInterval == 0 ? 0 : h.restartInterval / h.width;
    for (std::uint32_t y = 0; y < h.height; ++y) {
        bool firstRow = y == 0;
        if (rowsPerInterval != 0 && y != 0 && y % rowsPerInterval == 0) {
            pump.restart();
            firstRow = true;
        }
        for (unsigned c = 0; c < N; ++c) {
            // Column 0 of the first row of each interval starts from initial. Every other row
            // takes column 0 from the same column one row above.
            const std::uint16_t prediction = firstRow ? initial : previous[c];
            current[c] = static_cast<std::uint16_t>(prediction + tables[c]->decodeDifference(pump));
        }
        std::uint16_t* out = current + N;
        const std::uint16_t* left = current;
        // From column 1 on, each component adds its difference to the same component one pixel to
        // the left, N samples back. The uint16 cast wraps the sum modulo 2^16.
        for (std::size_t x = 1; x < h.width; ++x) {
            for (unsigned c = 0; c < N; ++c)
                out[c] = static_cast<std::uint16_t>(left[c] + tables[c]->decodeDifference(pump));
            out += N;
            left += N;
        }
        // The row passed to sink is overwritten two rows later, so sink must copy what it keeps.
        sink(y, current);
        std::swap(previous, current);
    }
}

void LjpegDecoder::decodeGeneral(const RowSink& sink) {
    const LjpegHeader& h = m_header;
    BitPumpJPEG pump(m_jpeg.sub(h.scanOffset));
    const unsigned n = h.components;
    const std::size_t samples = rowSamples();
    std::vector<std::uint16_t> rows(samples * 2);
    std::uint16_t* previous = rows.data();
    std::uint16_t* current = rows.data() + samples;
    const unsigned pt = h.pointTransform;
    // For example, precision 14 with pt 2 gives 1 << 11 = 2048.
    const std::int32_t initial = 1 << (h.precision - pt - 1);
    const unsigned rowsPerInterval = h.restartInterval == 0 ? 0 : h.restartInterval / h.width;
    // Predictions work on the unshifted values; the rows hold them shifted by pt.
    for (std::uint32_t y = 0; y < h.height; ++y) {
        bool firstRow = y == 0;
        if (rowsPerInterval != 0 && y != 0 && y % rowsPerInterval == 0) {
            pump.restart();
            firstRow = true;
        }
        for (std::size_t x = 0; x < h.width; ++x) {
            for (unsigned c = 0; c < n; ++c) {
                const std::size_t i = x * n + c;
                std::int32_t prediction;
                if (firstRow && x == 0) {
                    prediction = initial;
                } else if (firstRow) {
                    // Rows store values shifted left by pt, so every neighbour is shifted back
                    // right before it is used as a prediction.
                    prediction = current[i - n] >> pt;
                } else if (x == 0) {
                    prediction = previous[i] >> pt;
                } else {
                    // ra is the left neighbour, rb the one above and rc the one above-left. With
                    // ra 100, rb 110 and rc 104, predictor 4 gives 106, predictor 5 gives 100 + (6
                    // >> 1) = 103, and predictor 7 gives 105.
                    const std::int32_t ra = current[i - n] >> pt;
                    const std::int32_t rb = previous[i] >> pt;
                    const std::int32_t rc = previous[i - n] >> pt;
                    switch (h.predictor) {
                    case 1: prediction = ra; break;
                    case 2: prediction = rb; break;
                    case 3: prediction = rc; break;
                    case 4: prediction = ra + rb - rc; break;
                    case 5: prediction = ra + ((rb - rc) >> 1); break;
                    case 6: prediction = rb + ((ra - rc) >> 1); break;
                    default: prediction = (ra + rb) >> 1; break;
                    }
                }
                const std::int32_t diff = m_tables[h.tableOfComponent[c]]->decodeDifference(pump);
                // The mask wraps the sum modulo 2^16. For example, prediction 0 plus difference -1
                // gives 0xFFFF.
                const std::uint32_t value = static_cast<std::uint32_t>(prediction + diff) & 0xFFFFu;
                // The cast to 16 bits keeps only the low bits of the shifted value.
                current[i] = static_cast<std::uint16_t>(value << pt);
            }
        }
        // As in the fast path, the row pointer handed to sink is reused two rows later.
        sink(y, current);
        std::swap(previous, current);
    }
}

} // namespace raw
