#pragma once
// Checks of a file's raw data against the frame it claims to hold, made by the format steps when
// they bind a codec, before any frame is allocated: strips or tiles must not share bytes, and each
// must be large enough for its codec to code the samples it stands for. Pure functions.

#include "raw/codec/tile_set.h"
#include "raw/io/byte_view.h"

#include <cstdint>
#include <vector>

namespace raw {

// Throws RawError(Corrupt) when two of the blocks (views of the same file) share a byte: the same
// bytes standing for several strips or tiles. Empty blocks share nothing.
void checkDisjointBlocks(const std::vector<ByteView>& blocks, const char* format);

// Throws RawError(Corrupt) when bytes cannot hold an entropy-coded stream of samples samples: every
// prefix code (lossless JPEG, Nikon, Pentax and Fujifilm compression) takes at least one bit per
// sample.
void checkEntropyCodedSize(std::uint64_t bytes, std::uint64_t samples, const char* format);

// The checks above that need only the tiles' places and sizes, for a TiledFrameDecoder: disjoint
// data; uncompressed tiles holding all their rows.
void checkTileJobs(const std::vector<TileJob>& tiles, const TileCodec& codec, const char* format);

// Compressed tiles: lossless JPEG tiles at least one bit per tile sample (streams that are not
// lossless JPEG are left to their decoder). Reads each tile's JPEG header, so it runs when the
// frame is decoded, not when the file is identified.
void checkTileHeaders(const std::vector<TileJob>& tiles, const TileCodec& codec, const char* format);

} // namespace raw
