#pragma once
// Test-side encoder of Fujifilm's lossless compressed raw data (X-Trans and Bayer, 12 or 14 bits),
// written from the format's description; the counterpart of raw::FujiCompressedDecoder. Pure.

#include <array>
#include <cstdint>
#include <vector>

namespace rawtest {

// frame: rows x columns samples below 2^bits, row-major. tile: colour (0 R, 1 G, 2 B, 3 second
// G) of the 6 x 6 positions at the frame origin. rows must be a multiple of 6. Returns the strip:
// header, block size table and blocks.
std::vector<std::uint8_t> encodeFujiCompressed(const std::vector<std::uint16_t>& frame,
                                               unsigned columns, unsigned rows, bool xtrans,
                                               const std::array<std::uint8_t, 36>& tile, int bits);

// Byte offset of block `index` inside a strip made by encodeFujiCompressed, and its size.
std::pair<std::size_t, std::size_t> fujiCompressedBlock(const std::vector<std::uint8_t>& strip,
                                                        unsigned index);

} // namespace rawtest
