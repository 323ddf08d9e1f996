#pragma once
// SonyArw2Decoder: Sony's 8-bit block compression (compression 32767, one byte per sample) with
// the tone curve of tag 0x7010. Holds a view of the strip owned by the caller; decode() is const
// and runs the rows in parallel.

#include "raw/codec/sample_window.h"
#include "raw/io/byte_stream.h"

#include <array>
#include <cstdint>
#include <vector>

namespace raw {

class SonyArw2Decoder {
public:
    // strip: the raw strip (width x height bytes); knees: the four values of tag 0x7010 (all
    // zero when the file has none). Throws RawError with the reason when the geometry does not
    // fit the format or the strip is short.
    SonyArw2Decoder(ByteStream strip, std::uint32_t width, std::uint32_t height,
                    const std::array<std::uint16_t, 4>& knees);

    // maxThreads 0: one per logical processor. The output never depends on it.
    void decode(const SampleWindow& out, unsigned maxThreads) const;

    // Output sample for each 12-bit curve index.
    const std::vector<std::uint16_t>& curve() const { return m_curve; }

    // The tone curve of the knees (4096 entries), and the largest sample it can produce.
    static std::vector<std::uint16_t> toneCurve(const std::array<std::uint16_t, 4>& knees);
    static std::uint16_t largestSample(const std::array<std::uint16_t, 4>& knees);

private:
    void decodeRow(std::uint32_t row, const SampleWindow& out) const;

    ByteView m_strip;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::vector<std::uint16_t> m_curve;
};

} // namespace raw
