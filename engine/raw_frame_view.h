#pragma once
// The decoded raw frame as the levels, equalisation and image-fill steps see it: samples,
// geometry, black levels and the colour of each 6 x 6 pattern position. A non-owning view; the
// worker fills it from its raw-library object after unpacking and keeps it for one conversion.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

struct RawFrameView {
    // 16-bit samples of the whole frame, margins included; rows are frameRowBytes bytes apart.
    // Null when the file has no single-plane frame.
    std::uint16_t* frameSamples = nullptr;
    std::uint32_t frameRowBytes = 0;
    std::uint16_t frameRows = 0;
    std::uint16_t frameColumns = 0;
    // The visible area in frame coordinates.
    std::uint16_t visibleTop = 0;
    std::uint16_t visibleLeft = 0;
    std::uint16_t visibleRows = 0;
    std::uint16_t visibleColumns = 0;
    // 9: X-Trans 6 x 6; 1000 and above: Bayer 2 x 2.
    std::uint32_t mosaicCode = 0;
    // [0..3] per colour channel, [4] pattern rows, [5] pattern columns, [6..41] 6 x 6 positions.
    std::array<std::uint32_t, 42> blackPattern{};
    std::uint32_t blackBase = 0;
    std::uint32_t sampleMaximum = 0;
    std::int32_t linearMaximum = 0;
    // Zero samples mark defective pixels.
    bool zeroMeansDefective = false;
    // Colour channel 0..3 of pattern position row * 6 + column (row, column 0..5), as the raw
    // library reports it for frame row and column 0..5.
    std::array<std::int32_t, 36> patternColor{};

    std::uint16_t* row(std::size_t frameRow) const {
        return reinterpret_cast<std::uint16_t*>(reinterpret_cast<unsigned char*>(frameSamples) +
                                                frameRow * frameRowBytes);
    }
};

// Pattern position of a frame sample: (row mod 6) * 6 + column mod 6.
inline int patternPosition(std::size_t frameRow, std::size_t frameColumn) {
    return static_cast<int>((frameRow % 6) * 6 + frameColumn % 6);
}

// Keeps the visible area inside the frame: an area that starts or reaches past the frame's last
// row or column (a damaged file) is cut at the frame's edge, so that no step that walks the
// visible area reads outside the samples.
inline void clipVisibleArea(RawFrameView& frame) {
    frame.visibleTop = std::min(frame.visibleTop, frame.frameRows);
    frame.visibleLeft = std::min(frame.visibleLeft, frame.frameColumns);
    frame.visibleRows = std::min<std::uint16_t>(
        frame.visibleRows, static_cast<std::uint16_t>(frame.frameRows - frame.visibleTop));
    frame.visibleColumns = std::min<std::uint16_t>(
        frame.visibleColumns, static_cast<std::uint16_t>(frame.frameColumns - frame.visibleLeft));
}
