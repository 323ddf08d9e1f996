#pragma once
// Canon CR2 raw data: one lossless JPEG stream whose samples, taken in order, fill the frame in
// vertical slices: sliceCount slices of sliceWidth columns, then one of lastSliceWidth columns,
// each slice filled top to bottom, row by row. Not thread-safe (the stream is sequential).

#include "raw/codec/sample_window.h"
#include "raw/format/raw_identity.h"
#include "raw/io/byte_view.h"

namespace raw {

struct Cr2SliceLayout {
    std::uint32_t sliceCount = 0;     // slices of sliceWidth (0: the frame is one slice)
    std::uint32_t sliceWidth = 0;
    std::uint32_t lastSliceWidth = 0; // the last slice's width (the whole width when unsliced)
};

class Cr2SliceDecoder : public FrameDecoder {
public:
    // Checks that the stream's samples exactly fill a frame of width x height in that layout.
    Cr2SliceDecoder(ByteView jpeg, Cr2SliceLayout layout, std::uint32_t width, std::uint32_t height);
    void decode(RawFrame& frame, unsigned maxThreads) override;

private:
    ByteView m_jpeg;
    Cr2SliceLayout m_layout;
    std::uint32_t m_width, m_height;
};

// Black per colour index: the mean of the outer half of the masked columns left of the visible
// area, over the visible rows; returns false when the border is too narrow.
bool blackFromLeftBorder(const RawFrame& frame, const RawIdentity& id, std::array<std::uint32_t, 4>& black);

} // namespace raw
