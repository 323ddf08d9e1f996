// Fuzz target for the Fujifilm compressed decoder. The input's first 16 bytes choose the frame
// (width and height as big-endian 16-bit values at 0 and 2, capped; byte 4 bit 0: X-Trans, else
// Bayer RGGB); the rest is the strip, starting at its own stream header.

#include "raw/codec/fuji_compressed.h"
#include "raw/raw_error.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16)
        return 0;
    const unsigned columns = ((unsigned(data[0]) << 8 | data[1]) % 4096) + 1;
    const unsigned rows = ((unsigned(data[2]) << 8 | data[3]) % 256) + 1;
    const bool xtrans = (data[4] & 1) != 0;
    constexpr raw::CfaTile kXTrans = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                                      1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
    raw::CfaTile tile = kXTrans;
    if (!xtrans)
        for (unsigned i = 0; i < 36; ++i)
            tile[i] = static_cast<std::uint8_t>((i / 6) % 2 == 0 ? (i % 2 == 0 ? 0 : 1)
                                                                 : (i % 2 == 0 ? 3 : 2));
    try {
        const raw::FujiCompressedDecoder decoder(
            raw::ByteStream(raw::ByteView(data + 16, size - 16)), columns, rows, xtrans, tile);
        std::vector<std::uint16_t> out(std::size_t(columns) * rows);
        decoder.decode(out.data(), columns, 2);
    } catch (const raw::RawError&) {
    }
    return 0;
}
