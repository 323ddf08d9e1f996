#pragma once
// Writes the samples of a one-plane raw image (16-bit integers or 32-bit floats) to a stream:
// compressed tiles (lossless JPEG for 16-bit, deflate with the floating-point predictor for
// float), compressed as an area task through the host, or uncompressed strips. The layout
// (how many tiles or strips) is planned first so that the directory can be sized before the
// data is written; writing fills in where each tile or strip went.

#include <cstdint>
#include <vector>

class dng_host;
class dng_image;
class dng_stream;

namespace dng_detail {

enum class RawCompression { None, LosslessJpeg, DeflateFloat };

struct RawImageLayout {
    RawCompression compression = RawCompression::None;
    bool tiled = false;
    // Size of a tile, or (width, rows per strip) for strips; the last strip may be shorter.
    std::uint32_t unitWidth = 0;
    std::uint32_t unitHeight = 0;
    std::uint32_t unitsAcross = 0;
    std::uint32_t unitsDown = 0;
    std::vector<std::uint32_t> offsets;    // one per tile or strip, row by row
    std::vector<std::uint32_t> byteCounts;
};

// Tile edge in samples for compressed raw images (a multiple of 16, as DNG requires).
constexpr std::uint32_t kRawTileSize = 256;

// Tiles of kRawTileSize for compressed images at least one tile wide; compressed images
// narrower than a tile use strips of kRawTileSize rows (some readers mishandle tiles wider
// than the image). Uncompressed images use strips of about 256 KiB. Offsets and counts are
// sized and zero.
RawImageLayout planRawImage(const dng_image& image, RawCompression compression);

// Writes the image data at the stream's position (each tile or strip at an even offset) and
// fills in the layout's offsets and byte counts.
void writeRawImageData(dng_host& host, dng_stream& stream, const dng_image& image,
                       RawImageLayout& layout);

} // namespace dng_detail
