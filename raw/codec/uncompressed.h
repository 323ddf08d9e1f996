#pragma once
// Uncompressed samples of 1 to 16 bits: bytes (8 bits), 16-bit words in either byte order, or
// bit-packed rows (high bit first, as TIFF and DNG store them; or low bit first), each row starting
// at a byte boundary. Stateless; safe to call from several threads on different windows.

#include "raw/codec/sample_window.h"
#include "raw/io/byte_stream.h"

namespace raw {

enum class SamplePacking {
    MsbFirst, // bits packed high bit first; 8 bits: one byte per sample
    LsbFirst, // bits packed low bit first
    Words16,  // 16-bit words in the stream's byte order (bits tells the used range)
};

struct UncompressedLayout {
    std::uint32_t width = 0;  // samples per row in the data (tile width)
    std::uint32_t height = 0; // rows in the data
    unsigned bits = 0;        // 1..16
    SamplePacking packing = SamplePacking::MsbFirst;

    // Bytes per row: width x bits rounded up to whole bytes (2 x width for Words16).
    std::size_t rowBytes() const;
};

// Checks the layout and that input holds all its rows; throws RawError(Corrupt / Truncated).
void checkUncompressed(const ByteStream& input, const UncompressedLayout& layout, const char* format);

// Unpacks the rows of input into the window (rows and columns past the window are skipped).
void unpackUncompressed(ByteStream input, const UncompressedLayout& layout, const SampleWindow& out);

} // namespace raw
