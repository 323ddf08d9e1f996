// Fuzz target for CR2 slices. The input's first 16 bytes choose the frame (width and height as
// big-endian 16-bit values at 0 and 2, capped; slice count from byte 4, slice width from bytes
// 6..7, the last slice taking the rest); the rest is the lossless JPEG stream.

#include "raw/codec/cr2_slices.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16)
        return 0;
    const std::uint32_t width = ((std::uint32_t(data[0]) << 8 | data[1]) % 1024) + 1;
    const std::uint32_t height = ((std::uint32_t(data[2]) << 8 | data[3]) % 512) + 1;
    raw::Cr2SliceLayout layout;
    layout.sliceCount = data[4] % 4;
    layout.sliceWidth = ((std::uint32_t(data[6]) << 8 | data[7]) % width) + 1;
    const std::uint64_t sliced = std::uint64_t(layout.sliceCount) * layout.sliceWidth;
    layout.lastSliceWidth = sliced < width ? static_cast<std::uint32_t>(width - sliced) : 1;
    try {
        raw::Cr2SliceDecoder decoder(raw::ByteView(data + 16, size - 16), layout, width, height);
        raw::RawFrame frame;
        frame.width = width;
        frame.height = height;
        frame.samples.assign(std::size_t(width) * height, 0);
        decoder.decode(frame, 1);
    } catch (const raw::RawError&) {
    }
    return 0;
}
