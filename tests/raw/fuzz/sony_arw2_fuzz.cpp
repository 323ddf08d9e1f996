// Fuzz target for Sony's 8-bit block decoder. The input's first 16 bytes choose the frame (width
// as a multiple of 32 from the big-endian value at 0, height from 2, both capped; byte 4 bit 0:
// a width that is not a multiple of 32) and the four tone-curve knees (big-endian at 6..13); the
// strip follows. Rows run on two threads.

#include "raw/codec/sony_arw2.h"
#include "raw/raw_error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16)
        return 0;
    unsigned columns = (((unsigned(data[0]) << 8 | data[1]) % 128) + 1) * 32;
    if ((data[4] & 1) != 0)
        columns -= 1;
    const unsigned rows = ((unsigned(data[2]) << 8 | data[3]) % 128) + 1;
    std::array<std::uint16_t, 4> knees{};
    for (unsigned i = 0; i < 4; ++i)
        knees[i] = static_cast<std::uint16_t>(data[6 + 2 * i] << 8 | data[7 + 2 * i]);
    try {
        const raw::SonyArw2Decoder decoder(raw::ByteStream(raw::ByteView(data + 16, size - 16)),
                                           columns, rows, knees);
        std::vector<std::uint16_t> out(std::size_t(columns) * rows);
        decoder.decode(raw::SampleWindow{out.data(), columns, columns, rows}, 2);
    } catch (const raw::RawError&) {
    }
    return 0;
}
