// CR2 slices: the decoded lossless JPEG is one sequence of samples (rows of width x components).
// Slice s covers frame columns [s * sliceWidth, s * sliceWidth + its width); the sequence fills
// slice 0 completely (all frame rows), then slice 1, and so on.

#include "raw/codec/cr2_slices.h"

#include "raw/codec/ljpeg_decoder.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace raw {

Cr2SliceDecoder::Cr2SliceDecoder(ByteView jpeg, Cr2SliceLayout layout, std::uint32_t width,
                                 std::uint32_t height)
    : m_jpeg(jpeg), m_layout(layout), m_width(width), m_height(height) {
    if (m_layout.sliceCount == 0 && m_layout.lastSliceWidth == 0)
        m_layout.lastSliceWidth = width;
    const std::uint64_t total = std::uint64_t(m_layout.sliceCount) * m_layout.sliceWidth + m_layout.lastSliceWidth;
    if (total != width || m_layout.lastSliceWidth == 0 || (m_layout.sliceCount != 0 && m_layout.sliceWidth == 0))
        throwCorrupt("CR2: slices " + std::to_string(m_layout.sliceCount) + " x " +
                     std::to_string(m_layout.sliceWidth) + " + " + std::to_string(m_layout.lastSliceWidth) +
                     " do not make the frame width " + std::to_string(width));
    const LjpegHeader h = LjpegDecoder::readFrameHeader(jpeg);
    if (std::uint64_t(h.width) * h.components * h.height != std::uint64_t(width) * height)
        throwCorrupt("CR2: lossless JPEG of " + std::to_string(h.width) + " x " +
                     std::to_string(h.components) + " x " + std::to_string(h.height) +
                     " samples for a frame of " + std::to_string(width) + " x " + std::to_string(height));
}

void Cr2SliceDecoder::decode(RawFrame& frame, unsigned) {
    LjpegDecoder decoder(m_jpeg);
    const std::size_t rowSamples = decoder.rowSamples();
    // Where the next sample goes: slice, row within it, column within it.
    std::uint32_t slice = 0, y = 0, x = 0;
    const std::uint32_t slices = m_layout.sliceCount + 1;
    auto sliceWidth = [&](std::uint32_t s) {
        return s < m_layout.sliceCount ? m_layout.sliceWidth : m_layout.lastSliceWidth;
    };
    decoder.decode([&](std::uint32_t, const std::uint16_t* samples) {
        std::size_t index = 0;
        while (index < rowSamples && slice < slices) {
            const std::uint32_t width = sliceWidth(slice);
            const std::size_t run = std::min<std::size_t>(rowSamples - index, width - x);
            std::memcpy(frame.row(y) + std::size_t(slice) * m_layout.sliceWidth + x, samples + index,
                        run * sizeof(std::uint16_t));
            index += run;
            x += static_cast<std::uint32_t>(run);
            if (x == width) {
                x = 0;
                if (++y == m_height) {
                    y = 0;
                    ++slice;
                }
            }
        }
    });
}

bool blackFromLeftBorder(const RawFrame& frame, const RawIdentity& id, std::array<std::uint32_t, 4>& black) {
    // Only the outer half of the border is used: the recorded left border reaches a few columns
    // into exposed pixels on some models (the EOS 30D's last ten of 84). The first two columns
    // are skipped as well; they are often darker.
    const std::uint32_t border = std::min(id.visibleLeft, frame.width) / 2;
    if (border < 6)
        return false;
    std::array<std::uint64_t, 4> sum{};
    std::array<std::uint64_t, 4> count{};
    const std::uint32_t rowEnd = std::min(id.visibleTop + id.visibleRows, frame.height);
    for (std::uint32_t y = id.visibleTop; y < rowEnd; ++y) {
        const std::uint16_t* row = frame.row(y);
        for (std::uint32_t x = 2; x < border; ++x) {
            const std::uint8_t colour = id.cfa.rows != 0 ? id.cfa.at(y, x) : 0;
            sum[colour & 3] += row[x];
            ++count[colour & 3];
        }
    }
    bool any = false;
    for (int c = 0; c < 4; ++c) {
        black[c] = count[c] ? static_cast<std::uint32_t>((sum[c] + count[c] / 2) / count[c]) : 0;
        any = any || count[c] != 0;
    }
    return any;
}

} // namespace raw
