#pragma once
// Lossless JPEG encoder (ITU T.81 process 14: Huffman, one component, predictor 1) for DNG raw
// tiles of 16-bit samples, with a Huffman table made for each tile from its own statistics.
// One encoder per thread: it keeps scratch buffers between calls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dng_detail {

class LjpegEncoder {
public:
    // Encodes a tile of `tileWidth` x `tileHeight` samples as a complete JPEG stream (SOI to EOI)
    // appended to `out`. Only `validWidth` x `validHeight` samples are read, rows `rowStep`
    // samples apart; the rest of the tile repeats the last valid column and row (so the padding
    // costs one bit per sample). `precision` is the sample bit depth (2..16).
    void encode(const std::uint16_t* samples, std::ptrdiff_t rowStep, std::uint32_t validWidth,
                std::uint32_t validHeight, std::uint32_t tileWidth, std::uint32_t tileHeight,
                std::uint32_t precision, std::vector<std::uint8_t>& out);

private:
    // Differences to the predictor and their categories, one per tile sample.
    std::vector<std::uint16_t> m_diffs;
    std::vector<std::uint8_t> m_categories;
    // Entropy-coded bytes before they are appended to the output.
    std::unique_ptr<std::uint8_t[]> m_scratch;
    std::size_t m_scratchSize = 0;
};

// Code lengths (1..16) for the symbols 0..16 with the given counts, by the JPEG procedure that
// never assigns the all-ones code; 0 for unused symbols. Exposed for tests.
void huffmanCodeLengths(const std::uint32_t (&counts)[17], std::uint8_t (&lengths)[17]);

} // namespace dng_detail
