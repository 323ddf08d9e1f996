#pragma once
// Decodes the independent strips or tiles of one image into a frame, in parallel. Each tile's
// data is either uncompressed or one JPEG stream (lossless, or sequential DCT) whose samples fill
// the tile's rows in order. Tiles may reach past the frame's right and bottom edges. Output is
// independent of the thread count.

#include "raw/codec/uncompressed.h"
#include "raw/format/raw_identity.h"
#include "raw/io/byte_stream.h"

#include <vector>

namespace raw {

struct TileJob {
    ByteStream data;          // the tile's bytes only
    std::uint32_t left = 0;   // frame column of the tile's first sample
    std::uint32_t top = 0;    // frame row of the tile's first row
    std::uint32_t width = 0;  // samples per tile row
    std::uint32_t height = 0; // tile rows
};

enum class TileCompression { Uncompressed, LosslessJpeg, DctJpeg };

struct TileCodec {
    TileCompression compression = TileCompression::Uncompressed;
    unsigned bits = 16;                           // uncompressed only
    SamplePacking packing = SamplePacking::MsbFirst; // uncompressed only
};

// Decodes every tile into frame. The first error of any tile is rethrown after all have ended.
void decodeTiles(const std::vector<TileJob>& tiles, const TileCodec& codec, RawFrame& frame,
                 unsigned maxThreads);

// Decodes one lossless JPEG stream whose samples, taken in order, fill width x height samples
// starting at the window's origin. Rows or samples beyond the window are dropped; a stream with
// fewer samples than the tile leaves the rest as it was.
void decodeLjpegTile(ByteView jpeg, std::uint32_t width, std::uint32_t height, const SampleWindow& out);

} // namespace raw
