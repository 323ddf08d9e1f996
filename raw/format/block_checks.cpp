/*
 * Checks that raw strips or tiles do not overlap in the file and are big enough for their samples.
 * Non-empty views are sorted by start so that only neighbours need comparing. Tile checks build
 * each block from the tile stream's current position. Uncompressed tiles are checked against their
 * layout. Lossless JPEG tiles get the one-bit-per-sample floor once their frame header reads.
 */
#include "raw/format/block_checks.h"

#include "raw/codec/ljpeg_decoder.h"

#include <algorithm>
#include <string>

namespace raw {

void checkDisjointBlocks(const std::vector<ByteView>& blocks, const char* format) {
    std::vector<ByteView> sorted;
    sorted.reserve(blocks.size());
    for (const ByteView& b : blocks)
        if (!b.empty())
            sorted.push_back(b);
    // After sorting, a block that overlaps any later block must also overlap the next one, since
    // later blocks start further on.
    std::sort(sorted.begin(), sorted.end(),
              [](const ByteView& a, const ByteView& b) { return a.location() < b.location(); });
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const ByteView& previous = sorted[i - 1];
        // Both lie in the same file, so the distance between their starts is defined.
        const std::size_t gap = static_cast<std::size_t>(sorted[i].location() - previous.location());
        // Example: previous block at 100 with 50 bytes, next at 130, so the gap is 30 < 50 and
        // bytes 130 to 149 are shared.
        if (gap < previous.size())
            throwCorrupt(std::string(format) + ": " + std::to_string(blocks.size()) +
                         " strips or tiles share bytes (one of " + std::to_string(previous.size()) +
                         " bytes overlaps the next " + std::to_string(gap) + " bytes on)");
    }
}

void checkEntropyCodedSize(std::uint64_t bytes, std::uint64_t samples, const char* format) {
    // Rounds samples / 8 up: 10 samples need 2 bytes, so 1 byte throws.
    if (bytes < samples / 8 + (samples % 8 != 0 ? 1 : 0))
        throwCorrupt(std::string(format) + ": " + std::to_string(bytes) +
                     " bytes of compressed data cannot code " + std::to_string(samples) +
                     " samples (at least one bit each)");
}

void checkTileJobs(const std::vector<TileJob>& tiles, const TileCodec& codec, const char* format) {
    std::vector<ByteView> blocks;
    blocks.reserve(tiles.size());
    for (const TileJob& tile : tiles)
        blocks.push_back(tile.data.view().sub(tile.data.position()));
    checkDisjointBlocks(blocks, format);
    // Compressed tiles get their size check in checkTileHeaders, which must read each header.
    if (codec.compression != TileCompression::Uncompressed)
        return;
    for (const TileJob& tile : tiles) {
        UncompressedLayout layout;
        layout.width = tile.width;
        layout.height = tile.height;
        layout.bits = codec.bits;
        layout.packing = codec.packing;
        checkUncompressed(tile.data, layout, format);
    }
}

void checkTileHeaders(const std::vector<TileJob>& tiles, const TileCodec& codec, const char* format) {
    if (codec.compression == TileCompression::Uncompressed)
        return;
    for (const TileJob& tile : tiles) {
        const ByteView block = tile.data.view().sub(tile.data.position());
        bool lossless = true;
        try {
            LjpegDecoder::readFrameHeader(block);
        } catch (const RawError&) {
            lossless = false; // another JPEG kind, or a damaged header its decoder will report
        }
        if (lossless)
            checkEntropyCodedSize(block.size(), std::uint64_t(tile.width) * tile.height, format);
    }
}

} // namespace raw
