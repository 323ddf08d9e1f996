#pragma once
// A frame decoder for one sequential stream (a Huffman-coded strip): the codec fills the frame
// in one pass on the calling thread. Owns its codec; one decode per object.

#include "raw/codec/sample_window.h"
#include "raw/format/raw_identity.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace raw {

template <typename Codec>
class SequentialFrameDecoder : public FrameDecoder {
public:
    SequentialFrameDecoder(Codec codec, std::uint32_t width, std::uint32_t height)
        : m_codec(std::move(codec)), m_width(width), m_height(height) {}
    void decode(RawFrame& frame, unsigned) override {
        SampleWindow window;
        window.origin = frame.samples.data();
        window.pitch = frame.width;
        window.columns = std::min(frame.width, m_width);
        window.rows = std::min(frame.height, m_height);
        m_codec.decode(window);
    }

private:
    Codec m_codec;
    std::uint32_t m_width, m_height;
};

} // namespace raw
