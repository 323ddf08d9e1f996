#pragma once
// Test-side encoders for Sony ARW payloads: the 8-bit block-delta compression (16 bytes per
// 16 samples of one colour) and lossless JPEG tiles whose four components carry 2 x 2 blocks.
// Also a general lossless JPEG (predictor 1) encoder. Stateless; results owned by the caller.

#include <cstdint>
#include <vector>

namespace synth {

// The 4096-entry tone curve that tag 0x7010 (four 16-bit knee points) defines: slope 1 up to
// the first knee, then doubling at each knee. Indices are 12-bit; values up to 0x4000 and more.
std::vector<uint16_t> sonyToneCurve(const uint16_t knees[4]);

// Encodes one row of 11-bit values (width a multiple of 32) into width bytes and returns the
// 11-bit values the decoder reconstructs (the block code rounds large spreads).
std::vector<uint8_t> encodeArw2Row(const uint16_t* values, unsigned width,
                                   std::vector<uint16_t>& reconstructed);

// Lossless JPEG (SOF3, one scan, predictor 1) of `samples` laid out as rows of
// frameWidth x components interleaved samples, frameHeight rows. The Huffman table is fitted
// to the data (all 17 difference classes stay codable).
std::vector<uint8_t> encodeLosslessJpeg(const std::vector<uint16_t>& samples, unsigned frameWidth,
                                        unsigned frameHeight, unsigned components,
                                        unsigned precision);

// One Sony tile: tileWidth x tileHeight CFA samples (row-major) as a 4-component lossless JPEG
// of tileWidth/2 x tileHeight/2; component k of a JPEG pixel at (x, y) is the sample at row
// 2y + k/2, column 2x + k%2.
std::vector<uint8_t> encodeSonyTile(const std::vector<uint16_t>& tile, unsigned tileWidth,
                                    unsigned tileHeight, unsigned precision);

} // namespace synth
