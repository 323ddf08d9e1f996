#include "raw/codec/sony_ljpeg_tile.h"

#include "raw/codec/ljpeg_decoder.h"

#include <algorithm>
#include <string>

namespace raw {

void decodeSonyLjpegTile(ByteView jpeg, std::uint32_t tileWidth, std::uint32_t tileHeight,
                         const SampleWindow& out) {
    if (tileWidth == 0 || tileHeight == 0 || tileWidth % 2 != 0 || tileHeight % 2 != 0)
        throwCorrupt("ARW: tile of " + std::to_string(tileWidth) + " x " +
                     std::to_string(tileHeight) + " is not made of 2 x 2 blocks");
    LjpegDecoder decoder(jpeg);
    const LjpegHeader& h = decoder.header();
    if (h.components != 4 || h.width != tileWidth / 2 || h.height != tileHeight / 2)
        throwCorrupt("ARW: tile JPEG of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                     " with " + std::to_string(h.components) + " components for a tile of " +
                     std::to_string(tileWidth) + " x " + std::to_string(tileHeight));
    // Columns of the tile inside the frame; whole 2 x 2 blocks first, then a last odd column.
    const std::uint32_t inside = std::min(out.columns, tileWidth);
    const std::uint32_t blocks = inside / 2;
    decoder.decode([&](std::uint32_t jpegRow, const std::uint16_t* samples) {
        for (std::uint32_t k = 0; k < 2; ++k) {
            const std::uint32_t y = 2 * jpegRow + k;
            if (y >= out.rows)
                return;
            std::uint16_t* target = out.row(y);
            const std::uint16_t* source = samples + 2 * k;
            // Components 2k and 2k + 1 of each JPEG pixel are columns 2x and 2x + 1 of row y.
            for (std::uint32_t x = 0; x < blocks; ++x) {
                target[2 * x] = source[4 * x];
                target[2 * x + 1] = source[4 * x + 1];
            }
            if (inside % 2 != 0)
                target[2 * blocks] = source[4 * blocks];
        }
    });
}

} // namespace raw
