// Fuzz target for the sequential DCT JPEG tile decoder. The input's first 16 bytes choose the tile
// (width and height as big-endian 16-bit values at 0 and 2, capped) and the window it lands in
// (width and height at 4 and 6, at most the tile's); the JPEG stream follows.

#include "raw/codec/dct_jpeg_decoder.h"
#include "raw/raw_error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16)
        return 0;
    const unsigned tileWidth = ((unsigned(data[0]) << 8 | data[1]) % 1024) + 1;
    const unsigned tileHeight = ((unsigned(data[2]) << 8 | data[3]) % 1024) + 1;
    const unsigned columns = std::min(tileWidth, ((unsigned(data[4]) << 8 | data[5]) % 1024) + 1);
    const unsigned rows = std::min(tileHeight, ((unsigned(data[6]) << 8 | data[7]) % 1024) + 1);
    std::vector<std::uint16_t> out(std::size_t(columns) * rows);
    try {
        raw::decodeDctJpegTile(raw::ByteView(data + 16, size - 16), tileWidth, tileHeight,
                               raw::SampleWindow{out.data(), columns, columns, rows});
    } catch (const raw::RawError&) {
    }
    return 0;
}
