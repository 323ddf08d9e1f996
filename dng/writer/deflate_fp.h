#pragma once
// Deflate compression of 32-bit float DNG tiles with the floating-point predictor (TIFF
// Predictor 3). One encoder per thread: it keeps its scratch buffer and zlib state between calls.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dng_detail {

class DeflateFpEncoder {
public:
    // zlib level used for float tiles, chosen from measured size and speed on a 24 MP 14-bit
    // frame: level 3 was 1.3 % smaller and 25 % slower, level 6 no smaller and twice as slow,
    // level 9 2 % smaller and seven times as slow.
    static constexpr int kDefaultLevel = 1;

    explicit DeflateFpEncoder(int level = kDefaultLevel) : m_level(level) {}

    // Appends the zlib stream of one tile of `tileWidth` x `tileHeight` floats to `out`. Only
    // `validWidth` x `validHeight` samples are read (rows `rowStep` samples apart); the rest
    // repeats the last valid column and row.
    void encode(const float* samples, std::ptrdiff_t rowStep, std::uint32_t validWidth,
                std::uint32_t validHeight, std::uint32_t tileWidth, std::uint32_t tileHeight,
                std::vector<std::uint8_t>& out);

private:
    int m_level;
    std::vector<std::uint8_t> m_rows;
};

// The predictor on one row of `width` floats: the bytes of every sample split into four
// planes (most significant byte first), then each byte minus the byte before it. Exposed for
// tests; `out` holds 4 * width bytes.
void floatPredictRow(const float* row, std::uint32_t width, std::uint8_t* out);

} // namespace dng_detail
