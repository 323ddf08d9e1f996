#pragma once
// LjpegDecoder: lossless JPEG (SOF3) as raw files store it: up to four interleaved components with
// sampling 1 x 1, Huffman-coded differences from one of the seven predictors, an optional point
// transform and restart intervals of whole rows. One instance per stream; not thread-safe.

#include "raw/io/byte_view.h"
#include "raw/io/huffman_table.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace raw {

struct LjpegHeader {
    unsigned precision = 0;  // bits per sample, 2..16
    unsigned width = 0;      // samples per line, per component
    unsigned height = 0;     // lines
    unsigned components = 0; // 1..4
    std::array<std::uint8_t, 4> componentIds{};
    std::array<std::uint8_t, 4> samplingH{}, samplingV{};
    std::array<std::uint8_t, 4> tableOfComponent{}; // Huffman table of each scan component
    unsigned predictor = 0;      // 1..7
    unsigned pointTransform = 0; // bits the samples are shifted left by after decoding
    unsigned restartInterval = 0;
    std::size_t scanOffset = 0;  // offset of the entropy-coded data in the stream
};

class LjpegDecoder {
public:
    // Reads the markers up to the start of the scan. Throws RawError(Corrupt) for a stream that is
    // not lossless JPEG or whose tables are bad, (Unsupported) for subsampled components or restart
    // intervals that do not cover whole rows.
    explicit LjpegDecoder(ByteView jpeg);

    // Reads only the frame header (SOF3), for the format steps that need the dimensions.
    static LjpegHeader readFrameHeader(ByteView jpeg);

    const LjpegHeader& header() const { return m_header; }

    // Samples per decoded row: width x components, interleaved.
    std::size_t rowSamples() const { return std::size_t(m_header.width) * m_header.components; }

    // Decodes every row and hands each one (rowSamples() values) to sink with its row number.
    using RowSink = std::function<void(std::uint32_t row, const std::uint16_t* samples)>;
    void decode(const RowSink& sink);

private:
    template <unsigned N>
    void decodeLeftPredicted(const RowSink& sink);
    void decodeGeneral(const RowSink& sink);

    ByteView m_jpeg;
    LjpegHeader m_header;
    std::array<std::unique_ptr<HuffmanTable>, 4> m_tables;
};

} // namespace raw
