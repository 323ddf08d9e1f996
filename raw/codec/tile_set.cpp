/*
 * Decodes the independent tiles of one image into a shared frame. decodeTiles runs one job per
 * tile through platform::parallelFor and clips each tile to the frame with a SampleWindow whose
 * origin is the tile's top-left sample and whose pitch is the frame's width. It then passes the
 * tile's bytes, from the stream's current position on, to the lossless-JPEG, DCT-JPEG or
 * uncompressed decoder chosen by the shared codec.
 */
#include "raw/codec/tile_set.h"

#include "raw/codec/dct_jpeg_decoder.h"
#include "raw/codec/ljpeg_decoder.h"
#include "platform/parallel_for.h"

#include <algorithm>
#include <cstring>

namespace raw {

void decodeLjpegTile(ByteView jpeg, std::uint32_t width, std::uint32_t height, const SampleWindow& out) {
    LjpegDecoder decoder(jpeg);
    const std::size_t rowSamples = decoder.rowSamples();
    const std::size_t tileSamples = std::size_t(width) * height;
    // Only the total sample count is compared, since a JPEG row need not match the tile's width:
    // 128 rows of 512 samples cover a 256 x 256 tile.
    if (checkedMul(rowSamples, decoder.header().height) < tileSamples)
        throwCorrupt("LJPEG tile: " + std::to_string(rowSamples) + " x " +
                     std::to_string(decoder.header().height) + " samples for a tile of " +
                     std::to_string(width) + " x " + std::to_string(height));
    // Each decoded row continues where the previous one ended, wrapping at the tile's width.
    decoder.decode([&](std::uint32_t jpegRow, const std::uint16_t* samples) {
        placeTileLine(out, width, tileSamples, rowSamples, jpegRow, samples);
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
            // Only the part inside the frame is written: a 256-wide tile at column 3840 of a
            // 4000-wide frame gets 160 columns, while the decoders still step through the tile's
            // full width.
            window.columns = std::min(tile.width, frame.width - tile.left);
            window.rows = std::min(tile.height, frame.height - tile.top);
            if (codec.compression == TileCompression::LosslessJpeg) {
                decodeLjpegTile(tile.data.view().sub(tile.data.position()), tile.width, tile.height, window);
            } else if (codec.compression == TileCompression::DctJpeg) {
                decodeDctJpegTile(tile.data.view().sub(tile.data.position()), tile.width, tile.height, window);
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
