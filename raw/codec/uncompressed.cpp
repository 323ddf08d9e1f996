// Uncompressed raw samples. Each row of the data holds width samples and starts on a byte
// boundary; bit-packed rows end with up to 7 padding bits. 16-bit words follow the byte order of
// the stream (the file's). Samples are stored as read, without scaling.

#include "raw/codec/uncompressed.h"

#include "raw/io/bit_pump.h"

#include <string>

namespace raw {

std::size_t UncompressedLayout::rowBytes() const {
    if (packing == SamplePacking::Words16)
        return checkedMul(width, 2);
    return (checkedMul(width, bits) + 7) / 8;
}

void checkUncompressed(const ByteStream& input, const UncompressedLayout& layout, const char* format) {
    if (layout.bits < 1 || layout.bits > 16)
        throwUnsupported(std::string(format) + ": " + std::to_string(layout.bits) + " bits per sample");
    if (layout.width == 0 || layout.height == 0)
        throwCorrupt(std::string(format) + ": empty strip or tile");
    const std::size_t need = checkedMul(layout.rowBytes(), layout.height);
    if (input.remaining() < need)
        throwTruncated(std::string(format) + ": " + std::to_string(input.remaining()) +
                       " bytes of uncompressed data where " + std::to_string(need) + " are needed");
}

void unpackUncompressed(ByteStream input, const UncompressedLayout& layout, const SampleWindow& out) {
    checkUncompressed(input, layout, "uncompressed");
    const std::size_t rowBytes = layout.rowBytes();
    const std::uint32_t rows = out.rows < layout.height ? out.rows : layout.height;
    const std::uint32_t columns = out.columns < layout.width ? out.columns : layout.width;
    for (std::uint32_t y = 0; y < rows; ++y) {
        const ByteView row = input.getBytes(rowBytes);
        const std::uint8_t* p = row.data();
        std::uint16_t* dst = out.row(y);
        if (layout.packing == SamplePacking::Words16) {
            const std::uint16_t mask = static_cast<std::uint16_t>((1u << layout.bits) - 1);
            for (std::uint32_t x = 0; x < columns; ++x)
                dst[x] = static_cast<std::uint16_t>(loadU16(p + 2 * x, input.order()) & mask);
        } else if (layout.bits == 8) {
            for (std::uint32_t x = 0; x < columns; ++x)
                dst[x] = p[x];
        } else if (layout.bits == 16) {
            // Sixteen packed bits high bit first are big-endian words.
            for (std::uint32_t x = 0; x < columns; ++x)
                dst[x] = loadU16(p + 2 * x, layout.packing == SamplePacking::MsbFirst
                                                 ? ByteOrder::Big
                                                 : ByteOrder::Little);
        } else if (layout.packing == SamplePacking::MsbFirst) {
            BitPumpMSB pump(row);
            for (std::uint32_t x = 0; x < columns; ++x)
                dst[x] = static_cast<std::uint16_t>(pump.get(layout.bits));
        } else {
            BitPumpLSB pump(row);
            for (std::uint32_t x = 0; x < columns; ++x)
                dst[x] = static_cast<std::uint16_t>(pump.get(layout.bits));
        }
    }
}

} // namespace raw
