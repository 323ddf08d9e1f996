#pragma once
// SampleWindow: where a codec writes one strip or tile of samples inside the frame: a pointer to
// its top-left sample, the frame's row pitch and how many rows and columns lie inside the frame
// (a tile may reach past the frame's edge; the part outside is decoded and dropped).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace raw {

struct SampleWindow {
    std::uint16_t* origin = nullptr;
    std::size_t pitch = 0;     // samples from one frame row to the next
    std::uint32_t columns = 0; // columns inside the frame
    std::uint32_t rows = 0;    // rows inside the frame

    std::uint16_t* row(std::uint32_t y) const { return origin + std::size_t(y) * pitch; }
};

// Places line `line` of a JPEG stream whose lines, taken in order, fill a tile tileWidth samples
// wide and tileSamples samples large: each line continues where the previous one ended and wraps
// at the tile's width (a tile of W x H coded as 2W x H/2 is one case). Samples past the tile or
// outside the window are dropped.
inline void placeTileLine(const SampleWindow& out, std::uint32_t tileWidth, std::size_t tileSamples,
                          std::size_t lineSamples, std::uint32_t line,
                          const std::uint16_t* samples) {
    std::size_t position = std::size_t(line) * lineSamples;
    std::size_t index = 0;
    while (index < lineSamples && position < tileSamples) {
        const std::uint32_t y = static_cast<std::uint32_t>(position / tileWidth);
        const std::uint32_t x = static_cast<std::uint32_t>(position % tileWidth);
        const std::size_t run = std::min<std::size_t>(lineSamples - index, tileWidth - x);
        if (y < out.rows && x < out.columns) {
            const std::size_t inside = std::min<std::size_t>(run, out.columns - x);
            std::memcpy(out.row(y) + x, samples + index, inside * sizeof(std::uint16_t));
        }
        index += run;
        position += run;
    }
}

} // namespace raw
