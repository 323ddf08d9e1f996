#pragma once
// Test-side encoder of one-component sequential DCT JPEG (SOF1 extended or SOF0 baseline, 8- or
// 12-bit): forward DCT of level-shifted 8 x 8 blocks, quantisation, DC prediction, AC run
// lengths and Huffman tables fitted to the data, FF00 stuffing and optional restart markers.
// Also the Blackmagic-style DNG built on the real camera file's tags. Stateless.

#include "synth/synthetic_raw.h"

#include <array>
#include <cstdint>
#include <vector>

namespace synth {

struct DctJpegOptions {
    unsigned precision = 12;
    bool extended = true;                // SOF1, else SOF0
    std::array<uint16_t, 64> quant{};    // natural (row-major) order; all zero means all 1
    bool wideQuant = true;               // 16-bit quantisation values (Pq 1), else 8-bit
    unsigned restartInterval = 0;        // blocks per restart interval, 0 for none
};

// A quantisation table growing with frequency: 1 + step * (u + v), natural order.
std::array<uint16_t, 64> rampQuant(unsigned step);

// Encodes width x height samples (row-major, each below 2^precision) as one JPEG.
std::vector<uint8_t> encodeDctJpeg(const std::vector<uint16_t>& samples, unsigned width,
                                   unsigned height, const DctJpegOptions& options);

// The inverse DCT and level shift of the quantised blocks, as exact as double arithmetic
// allows and rounded to nearest: what a decoder should produce, up to its own rounding.
std::vector<uint16_t> dctJpegReconstruction(const std::vector<uint16_t>& samples, unsigned width,
                                            unsigned height, const DctJpegOptions& options);

// The Blackmagic Pocket Cinema Camera's DNG (`header`: the real camera file) with its two tiles
// of 976 x 1112 replaced by DCT JPEGs of 1952 x 556 (tile rows 2y and 2y + 1 side by side in
// JPEG line y) holding a seeded test scene of 12-bit codes. `expected` holds the reconstruction
// after the file's LinearizationTable.
SyntheticRaw makeBlackmagicDct(const std::vector<uint8_t>& header, const DctJpegOptions& options,
                               uint32_t seed, unsigned low = 300, unsigned high = 3800);

// A small DNG built from scratch with the Pocket Cinema Camera's tags (big-endian, no Make or
// Model, UniqueCameraModel, GBRG, 12 bits, a rising 4096-entry LinearizationTable, black 256)
// and DCT tiles of tileWidth x tileHeight (tileHeight even) over a width x height frame.
SyntheticRaw makeDctDng(unsigned width, unsigned height, unsigned tileWidth, unsigned tileHeight,
                        const DctJpegOptions& options, uint32_t seed);

} // namespace synth
