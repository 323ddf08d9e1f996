#pragma once
// SampleWindow: where a codec writes one strip or tile of samples inside the frame: a pointer to
// its top-left sample, the frame's row pitch and how many rows and columns lie inside the frame
// (a tile may reach past the frame's edge; the part outside is decoded and dropped).

#include <cstddef>
#include <cstdint>

namespace raw {

struct SampleWindow {
    std::uint16_t* origin = nullptr;
    std::size_t pitch = 0;     // samples from one frame row to the next
    std::uint32_t columns = 0; // columns inside the frame
    std::uint32_t rows = 0;    // rows inside the frame

    std::uint16_t* row(std::uint32_t y) const { return origin + std::size_t(y) * pitch; }
};

} // namespace raw
