// Fuzz target for uncompressed samples. The input's first 16 bytes choose the layout (width and
// height as big-endian 16-bit values at 0 and 2, capped; bits 1..16 from byte 4; byte 5: the
// packing); the rest is the data.

#include "raw/codec/uncompressed.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16)
        return 0;
    raw::UncompressedLayout layout;
    layout.width = ((std::uint32_t(data[0]) << 8 | data[1]) % 2048) + 1;
    layout.height = ((std::uint32_t(data[2]) << 8 | data[3]) % 512) + 1;
    layout.bits = 1u + data[4] % 16u;
    layout.packing = static_cast<raw::SamplePacking>(data[5] % 3);
    std::vector<std::uint16_t> frame(std::size_t(layout.width) * layout.height);
    raw::SampleWindow window;
    window.origin = frame.data();
    window.pitch = layout.width;
    window.columns = layout.width - data[6] % layout.width;
    window.rows = layout.height;
    try {
        raw::unpackUncompressed(raw::ByteStream(raw::ByteView(data + 16, size - 16),
                                                data[7] & 1 ? raw::ByteOrder::Big : raw::ByteOrder::Little),
                                layout, window);
    } catch (const raw::RawError&) {
    }
    return 0;
}
