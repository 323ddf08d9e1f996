/*
 * Compresses float tiles with deflate and TIFF's floating-point predictor. encode pads each tile
 * row to the full tile width and passes it to floatPredictRow. That function splits the samples
 * into byte planes and takes byte differences. The rows collect in m_rows, and a single zlib
 * compress2 call appends the compressed tile to the caller's vector.
 */
#include "deflate_fp.h"

#include "dng/dng_exceptions.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace dng_detail {

// For samples 1.0f and 2.0f (bits 3F800000, 40000000) the planes are 3F 40 80 00 00 00 00 00 and
// the differences 3F 01 40 80 00 00 00 00. encode always passes a width of at least 1.
void floatPredictRow(const float* row, std::uint32_t width, std::uint8_t* out) {
    // Byte planes: plane 0 holds bits 31..24 of every sample, plane 3 bits 7..0, whatever the
    // byte order of the file.
    for (std::uint32_t i = 0; i < width; ++i) {
        std::uint32_t bits;
        // memcpy reads the float's bit pattern without breaking aliasing rules.
        std::memcpy(&bits, row + i, sizeof bits);
        out[i] = static_cast<std::uint8_t>(bits >> 24);
        out[width + i] = static_cast<std::uint8_t>(bits >> 16);
        out[2 * width + i] = static_cast<std::uint8_t>(bits >> 8);
        out[3 * width + i] = static_cast<std::uint8_t>(bits);
    }
    // Horizontal differences over the whole byte row (one sample per pixel), from the end so
    // each byte is taken from its unmodified left neighbour.
    for (std::size_t j = static_cast<std::size_t>(width) * 4 - 1; j > 0; --j)
        out[j] = static_cast<std::uint8_t>(out[j] - out[j - 1]);
}

void DeflateFpEncoder::encode(const float* samples, std::ptrdiff_t rowStep,
                              std::uint32_t validWidth, std::uint32_t validHeight,
                              std::uint32_t tileWidth, std::uint32_t tileHeight,
                              std::vector<std::uint8_t>& out) {
    if (validWidth == 0 || validHeight == 0 || validWidth > tileWidth || validHeight > tileHeight)
        ThrowProgramError("Deflate: invalid tile geometry");
    const std::size_t rowBytes = static_cast<std::size_t>(tileWidth) * 4;
    const std::size_t total = rowBytes * tileHeight;
    m_rows.resize(total);

    std::vector<float> padded(tileWidth);
    for (std::uint32_t row = 0; row < tileHeight; ++row) {
        // Rows past validHeight repeat row validHeight - 1.
        const float* line = samples + static_cast<std::ptrdiff_t>(std::min(row, validHeight - 1)) * rowStep;
        const float* source = line;
        // With validWidth 3 and tileWidth 5, the row a b c becomes a b c c c.
        if (validWidth < tileWidth) {
            std::copy(line, line + validWidth, padded.begin());
            std::fill(padded.begin() + validWidth, padded.end(), line[validWidth - 1]);
            source = padded.data();
        }
        floatPredictRow(source, tileWidth, m_rows.data() + row * rowBytes);
    }

    // The size goes to zlib as uLong, which can be 32 bits wide.
    if (total > 0xFFFFFFFFu)
        ThrowProgramError("Deflate: tile too large");
    uLongf bound = compressBound(static_cast<uLong>(total));
    const std::size_t start = out.size();
    // compressBound is zlib's worst case, and compress2 writes the actual size back into bound.
    out.resize(start + bound);
    const int result = compress2(out.data() + start, &bound, m_rows.data(),
                                 static_cast<uLong>(total), m_level);
    if (result != Z_OK) {
        // Earlier tiles already in out stay intact on failure.
        out.resize(start);
        ThrowMemoryFull("Deflate failed");
    }
    out.resize(start + bound);
}

} // namespace dng_detail
