#pragma once
// TiledFrameDecoder: a FrameDecoder for images stored as independent strips or tiles (uncompressed
// or lossless JPEG), with an optional linearization table applied to every sample afterwards.
// Built by a format step; decode() runs the tiles in parallel.

#include "raw/codec/tile_set.h"
#include "raw/format/raw_identity.h"

#include <memory>
#include <vector>

namespace raw {

class TiledFrameDecoder : public FrameDecoder {
public:
    // Refuses (RawError) tiles that share bytes or uncompressed tiles too small for their rows;
    // decode() refuses compressed tiles too small for their samples first (block_checks.h).
    // format, a string literal, names the file format in the messages.
    TiledFrameDecoder(std::vector<TileJob> tiles, TileCodec codec,
                      std::vector<std::uint16_t> linearization, const char* format);
    void decode(RawFrame& frame, unsigned maxThreads) override;

private:
    std::vector<TileJob> m_tiles;
    TileCodec m_codec;
    std::vector<std::uint16_t> m_linearization;
    const char* m_format;
};

// Tile jobs for strips of rowsPerStrip rows (the last one shorter) of width samples each.
std::vector<TileJob> stripJobs(ByteView file, ByteOrder order, const std::vector<std::size_t>& offsets,
                               const std::vector<std::size_t>& sizes, std::uint32_t width,
                               std::uint32_t height, std::uint32_t rowsPerStrip, const char* format);

} // namespace raw

namespace raw {

struct TiffDirectory;

// A decoder for the uncompressed strips of dir holding a frame of width x height samples of the
// given bits: 16-bit words in the file's order when the strips hold two bytes per sample,
// otherwise rows bit-packed high bit first. Throws RawError(Truncated) when the strips are short.
std::unique_ptr<FrameDecoder> uncompressedStripDecoder(ByteView file, const TiffDirectory& dir,
                                                       std::uint32_t width, std::uint32_t height,
                                                       unsigned bits, const char* format);

} // namespace raw
