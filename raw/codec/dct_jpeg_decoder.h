#pragma once
// DctJpegDecoder: sequential Huffman-coded DCT JPEG (SOF0 baseline, SOF1 extended; 8- or 12-bit)
// with one component, as some cameras store each tile of a CFA image. One instance per stream;
// not thread-safe. Streams of different tiles may be decoded on several threads at once.

#include "raw/codec/sample_window.h"
#include "raw/io/byte_view.h"
#include "raw/io/huffman_table.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace raw {

struct DctJpegHeader {
    std::uint8_t frameMarker = 0; // 0xC0 or 0xC1
    unsigned precision = 0;       // 8 or 12 bits per sample
    unsigned width = 0;           // samples per line
    unsigned height = 0;          // lines
    unsigned restartInterval = 0; // blocks per restart interval, 0 for none
    std::size_t scanOffset = 0;   // offset of the entropy-coded data in the stream
};

class DctJpegDecoder {
public:
    // Reads the markers up to the start of the scan and checks the tables the scan needs.
    // Throws RawError(Corrupt) for damaged or missing tables, (Unsupported) for other JPEG
    // processes (progressive, lossless, arithmetic coding) or more than one component.
    explicit DctJpegDecoder(ByteView jpeg);

    const DctJpegHeader& header() const { return m_header; }

    // Decodes the first `rows` lines (at most the frame's height) and hands each one
    // (header().width samples) to sink with its line number, top to bottom. Throws RawError
    // when the entropy-coded data are damaged or end too early.
    using RowSink = std::function<void(std::uint32_t row, const std::uint16_t* samples)>;
    void decode(std::uint32_t rows, const RowSink& sink) const;

private:
    ByteView m_jpeg;
    DctJpegHeader m_header;
    unsigned m_dcTable = 0;
    unsigned m_acTable = 0;
    // Quantisation values in natural (row-major) order.
    std::array<std::uint16_t, 64> m_quant{};
    std::array<std::unique_ptr<HuffmanTable>, 4> m_dcTables;
    std::array<std::unique_ptr<HuffmanTable>, 4> m_acTables;
};

// Code of the first start-of-frame marker (0xC0..0xCF but not DHT, JPG, DAC) of a JPEG stream,
// or 0 when the stream has none before its scan or is not a JPEG.
std::uint8_t jpegFrameMarker(ByteView jpeg);

// Decodes one tile of tileWidth x tileHeight samples stored as a DCT JPEG whose samples, taken in
// order, fill the tile's rows (a 2 x tileWidth by tileHeight / 2 JPEG holds tile rows 2y and
// 2y + 1 side by side in its line y). Samples outside the window are dropped. Throws RawError
// when the JPEG holds fewer samples than the tile or its data are damaged.
void decodeDctJpegTile(ByteView jpeg, std::uint32_t tileWidth, std::uint32_t tileHeight,
                       const SampleWindow& out);

} // namespace raw
