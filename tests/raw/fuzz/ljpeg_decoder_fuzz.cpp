// Fuzz target for the lossless JPEG decoder. The input's first 16 bytes choose the tile (width
// and height as big-endian 16-bit values at 0 and 2, capped); the rest is the JPEG stream.

#include "raw/codec/tile_set.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16)
        return 0;
    const std::uint32_t width = ((std::uint32_t(data[0]) << 8 | data[1]) % 1024) + 1;
    const std::uint32_t height = ((std::uint32_t(data[2]) << 8 | data[3]) % 512) + 1;
    std::vector<std::uint16_t> frame(std::size_t(width) * height);
    raw::SampleWindow window;
    window.origin = frame.data();
    window.pitch = width;
    window.columns = width;
    window.rows = height;
    try {
        raw::decodeLjpegTile(raw::ByteView(data + 16, size - 16), width, height, window);
    } catch (const raw::RawError&) {
    }
    return 0;
}
