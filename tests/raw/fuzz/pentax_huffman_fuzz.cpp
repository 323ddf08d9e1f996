// Fuzz target for the Pentax Huffman decoder. The input's first 16 bytes choose the frame (width
// and height as big-endian 16-bit values at 0 and 2, capped), the table (byte 4 bit 0: a maker
// table of the big-endian length at 5 follows the header, else the fixed table) and its byte
// order (byte 4 bit 1: little-endian); the strip follows.

#include "raw/codec/pentax_huffman.h"
#include "raw/raw_error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16)
        return 0;
    const unsigned columns = ((unsigned(data[0]) << 8 | data[1]) % 2048) + 2;
    const unsigned rows = ((unsigned(data[2]) << 8 | data[3]) % 128) + 1;
    std::size_t tableLength = 0;
    std::optional<raw::ByteStream> table;
    if ((data[4] & 1) != 0) {
        tableLength = std::size_t(data[5]) << 8 | data[6];
        if (tableLength > size - 16)
            tableLength = size - 16;
        table = raw::ByteStream(raw::ByteView(data + 16, tableLength),
                                (data[4] & 2) != 0 ? raw::ByteOrder::Little : raw::ByteOrder::Big);
    }
    try {
        const raw::PentaxHuffmanDecoder decoder(
            raw::ByteStream(raw::ByteView(data + 16 + tableLength, size - 16 - tableLength)), table,
            columns, rows);
        std::vector<std::uint16_t> out(std::size_t(columns) * rows);
        decoder.decode(raw::SampleWindow{out.data(), columns, columns, rows});
    } catch (const raw::RawError&) {
    }
    return 0;
}
