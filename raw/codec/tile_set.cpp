#include "raw/codec/tile_set.h"

#include "raw/codec/ljpeg_decoder.h"
#include "platform/parallel_for.h"

#include <algorithm>
#include <cstring>

namespace raw {

void decodeLjpegTile(ByteView jpeg, std::uint32_t width, std::uint32_t height, const SampleWindow& out) {
    LjpegDecoder decoder(jpeg);
    const std::size_t rowSamples = decoder.rowSamples();
    const std::size_t tileSamples = std::size_t(width) * height;
    if (checkedMul(rowSamples, decoder.header().height) < tileSamples)
        throwCorrupt("LJPEG tile: " + std::to_string(rowSamples) + " x " +
                     std::to_string(decoder.header().height) + " samples for a tile of " +
                     std::to_string(width) + " x " + std::to_string(height));
    // Each decoded row continues where the previous one ended, wrapping at the tile's width.
    decoder.decode([&](std::uint32_t jpegRow, const std::uint16_t* samples) {
        std::size_t position = std::size_t(jpegRow) * rowSamples;
        std::size_t index = 0;
        while (index < rowSamples && position < tileSamples) {
            const std::uint32_t y = static_cast<std::uint32_t>(position / width);
            const std::uint32_t x = static_cast<std::uint32_t>(position % width);
            const std::size_t run = std::min<std::size_t>(rowSamples - index, width - x);
            if (y < out.rows && x < out.columns) {
                const std::size_t inside = std::min<std::size_t>(run, out.columns - x);
                std::memcpy(out.row(y) + x, samples + index, inside * sizeof(std::uint16_t));
            }
            index += run;
            position += run;
        }
    });
}

void decodeTiles(const std::vector<TileJob>& tiles, const TileCodec& codec, RawFrame& frame,
                 unsigned maxThreads) {
    platform::parallelFor(
        tiles.size(),
        [&](std::size_t i) {
            const TileJob& tile = tiles[i];
            if (tile.left >= frame.width || tile.top >= frame.height)
                return; // a tile wholly outside the frame holds only padding
            SampleWindow window;
            window.origin = frame.row(tile.top) + tile.left;
            window.pitch = frame.width;
            window.columns = std::min(tile.width, frame.width - tile.left);
            window.rows = std::min(tile.height, frame.height - tile.top);
            if (codec.compression == TileCompression::LosslessJpeg) {
                decodeLjpegTile(tile.data.view().sub(tile.data.position()), tile.width, tile.height, window);
            } else {
                UncompressedLayout layout;
                layout.width = tile.width;
                layout.height = tile.height;
                layout.bits = codec.bits;
                layout.packing = codec.packing;
                unpackUncompressed(tile.data, layout, window);
            }
        },
        maxThreads);
}

} // namespace raw
