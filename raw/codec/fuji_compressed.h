#pragma once
// FujiCompressedDecoder: Fujifilm's lossless compressed raw data (X-Trans and Bayer). The
// constructor validates the stream header and block table against the frame; decode() writes the
// whole frame. Immutable after construction; decode() runs the independent blocks in parallel.

#include "raw/io/byte_stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace raw {

// Colour of each position of the 6 x 6 tile anchored at frame row 0, column 0 (row-major):
// 0 red, 1 green, 2 blue, 3 second green. A Bayer 2 x 2 tile is repeated to fill it.
using CfaTile = std::array<std::uint8_t, 36>;

class FujiCompressedDecoder {
public:
    static constexpr unsigned kBlockColumns = 768; // columns of one independently coded block
    static constexpr unsigned kLineRows = 6;       // rows coded together as one line

    // input: the raw strip, starting at the 16-byte stream header. Throws RawError when the
    // header, the block table or the tile do not fit the frame.
    FujiCompressedDecoder(ByteStream input, unsigned frameColumns, unsigned frameRows, bool xtrans,
                          const CfaTile& tile);

    unsigned bits() const { return m_bits; }
    unsigned blockCount() const { return static_cast<unsigned>(m_blocks.size()); }

    // Writes frameRows rows of frameColumns samples, rows rowPitch samples apart. Throws
    // RawError (Truncated or Corrupt) when any block's stream is cut or impossible; the output is
    // then incomplete. The result does not depend on maxThreads (0: all processors).
    void decode(std::uint16_t* out, std::size_t rowPitch, unsigned maxThreads = 0) const;

    // Where each frame position's sample lives inside the coded line: for each of the 6 rows of
    // a line and each column modulo 6, the colour vector (0..11: red 0-2, green 3-8, blue 9-11)
    // and the slot offset inside the vector's group of slots for those 6 columns.
    struct SlotMap {
        std::uint8_t vector[kLineRows][6];
        std::uint8_t slot[kLineRows][6];
        unsigned slotsPerGroup;         // slots one group of 6 columns takes in each vector
        bool coded[12][4];              // per vector and slot modulo 4: false = interpolated
    };

private:
    void decodeBlock(std::size_t block, std::uint16_t* out, std::size_t rowPitch) const;

    unsigned m_columns, m_rows, m_bits = 0, m_lines = 0;
    bool m_xtrans;
    SlotMap m_map{};
    std::vector<ByteView> m_blocks;
};

} // namespace raw
