// Fuzz target for the Nikon Huffman decoder. The input's first 16 bytes choose the frame (width
// and height as big-endian 16-bit values at 0 and 2, capped), the bits per sample (byte 4 bit 0:
// 14, else 12) and the length of the curve block (big-endian at 5); the block follows the
// header and the strip follows the block.

#include "raw/codec/nikon_huffman.h"
#include "raw/raw_error.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16)
        return 0;
    const unsigned columns = ((unsigned(data[0]) << 8 | data[1]) % 2048) + 2;
    const unsigned rows = ((unsigned(data[2]) << 8 | data[3]) % 128) + 1;
    const unsigned bits = (data[4] & 1) != 0 ? 14 : 12;
    std::size_t blockLength = std::size_t(data[5]) << 8 | data[6];
    if (blockLength > size - 16)
        blockLength = size - 16;
    try {
        const raw::NikonHuffmanDecoder decoder(
            raw::ByteStream(raw::ByteView(data + 16 + blockLength, size - 16 - blockLength)),
            raw::ByteStream(raw::ByteView(data + 16, blockLength)), columns, rows, bits);
        std::vector<std::uint16_t> out(std::size_t(columns) * rows);
        decoder.decode(raw::SampleWindow{out.data(), columns, columns, rows});
    } catch (const raw::RawError&) {
    }
    return 0;
}
