#pragma once
// NikonHuffmanDecoder: the Huffman-coded raw strip of a compressed NEF, configured by the
// maker-note block (tag 0x0096) that chooses the code tree, start predictors, curve and split row.
// Holds views of bytes owned by the caller; decode() is const and may run on any one thread.

#include "raw/codec/sample_window.h"
#include "raw/io/byte_stream.h"
#include "raw/io/huffman_table.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace raw {

class NikonHuffmanDecoder {
public:
    // strip: the raw strip; curveBlock: the bytes of maker-note tag 0x0096 in the maker note's
    // byte order; bits: the raw IFD's bits per sample (12 or 14). Throws RawError with the reason
    // when the block or the geometry cannot be decoded.
    NikonHuffmanDecoder(ByteStream strip, ByteStream curveBlock, std::uint32_t width,
                        std::uint32_t height, unsigned bits);

    // Decodes the whole strip; samples outside the window are dropped.
    void decode(const SampleWindow& out) const;

    int tree() const { return m_tree; }
    std::uint32_t splitRow() const { return m_splitRow; }
    // Output sample for each predictor value 0..0x3fff.
    const std::vector<std::uint16_t>& curve() const { return m_curve; }

private:
    ByteView m_strip;
    std::uint32_t m_width;
    std::uint32_t m_height;
    int m_tree = 0;
    std::uint16_t m_startPredictor[2][2] = {};
    std::uint32_t m_splitRow = 0;
    std::vector<std::uint16_t> m_curve;
    std::unique_ptr<HuffmanTable> m_table;
    std::unique_ptr<HuffmanTable> m_tableAfterSplit;
};

} // namespace raw
