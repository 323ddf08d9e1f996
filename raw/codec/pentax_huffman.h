#pragma once
// PentaxHuffmanDecoder: the Huffman-coded raw strip of a PEF (compression 65535), with the code
// table from maker-note tag 0x0220 or, when the file has none, the fixed table of older bodies.
// Holds a view of the strip owned by the caller; decode() is const and may run on any one thread.

#include "raw/codec/sample_window.h"
#include "raw/io/byte_stream.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace raw {

class PentaxHuffmanDecoder {
public:
    // strip: the raw strip; table: the bytes of tag 0x0220 in the maker note's byte order, or
    // nothing for the fixed table. Throws RawError with the reason for a table or geometry that
    // cannot be decoded.
    PentaxHuffmanDecoder(ByteStream strip, std::optional<ByteStream> table, std::uint32_t width,
                         std::uint32_t height);

    void decode(const SampleWindow& out) const;

private:
    // Indexed by the next 12 bits: (code length << 8) | difference bit count; 0 = no such code.
    std::vector<std::uint16_t> m_lookup;
    // Indexed likewise, for the decoding loop: when a code and its difference bits fit in the 12
    // bits, (difference << 16) | kWholeDifference | bits consumed; otherwise
    // (difference bit count << 8) | code length, and 0 for no such code.
    std::vector<std::int32_t> m_differences;
    ByteView m_strip;
    std::uint32_t m_width;
    std::uint32_t m_height;
};

} // namespace raw
