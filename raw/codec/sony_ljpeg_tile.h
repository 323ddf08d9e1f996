#pragma once
// Sony's lossless-JPEG tiles (compression 7 in an ARW): each tile of the CFA frame is one lossless
// JPEG with four components, each component one position of the 2 x 2 filter block. Stateless;
// tiles may be decoded on several threads at once.

#include "raw/codec/sample_window.h"
#include "raw/io/byte_view.h"

#include <cstdint>

namespace raw {

// Decodes one tile of tileWidth x tileHeight samples (both even): a JPEG of tileWidth / 2 x
// tileHeight / 2 pixels whose component k at pixel (x, y) is the sample at tile row 2y + k / 2,
// column 2x + k % 2. Samples outside the window are dropped. Throws RawError when the JPEG's
// frame does not have that shape or its data are damaged.
void decodeSonyLjpegTile(ByteView jpeg, std::uint32_t tileWidth, std::uint32_t tileHeight,
                         const SampleWindow& out);

} // namespace raw
