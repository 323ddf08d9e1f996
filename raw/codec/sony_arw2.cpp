// Sony's 8-bit block compression. Each row is width bytes; every 32 columns hold two groups of
// 16 bytes, the first for the even columns, the second for the odd ones. A group is read low bit
// first: maximum (11 bits), minimum (11), index of the maximum (4), index of the minimum (4), then
// 14 deltas of 7 bits for the other positions in order. With the shift s the smallest of 0..4 for
// which 128 << s exceeds maximum - minimum (at most 4), a position's value is
// min(delta << s + minimum, 0x7ff). The 11-bit value v becomes curve[2v] >> 2, where the curve
// rises with slope 1, 2, 4, 8, 16 between the knees of tag 0x7010 (each taken >> 2, 12 bits).

#include "raw/codec/sony_arw2.h"

#include "platform/parallel_for.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

namespace raw {

namespace {

std::uint64_t loadLittle64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

SonyArw2Decoder::SonyArw2Decoder(ByteStream strip, std::uint32_t width, std::uint32_t height,
                                 const std::array<std::uint16_t, 4>& knees)
    : m_width(width), m_height(height) {
    if (width == 0 || height == 0)
        throwCorrupt("ARW2: frame of " + std::to_string(width) + " x " + std::to_string(height));
    if (width % 32 != 0)
        throwCorrupt("ARW2: width " + std::to_string(width) + " is not a multiple of 32");
    const std::size_t needed = checkedMul(width, height, "ARW2 strip");
    const ByteView rest = strip.view().sub(strip.position());
    if (rest.size() < needed)
        throwTruncated("ARW2: strip of " + std::to_string(rest.size()) + " bytes where " +
                       std::to_string(needed) + " are needed");
    m_strip = rest.sub(0, needed);

    m_curve = toneCurve(knees);
}

std::vector<std::uint16_t> SonyArw2Decoder::toneCurve(const std::array<std::uint16_t, 4>& knees) {
    unsigned points[6] = {0, 0, 0, 0, 0, 4095};
    for (unsigned i = 0; i < 4; ++i)
        points[i + 1] = (knees[i] >> 2) & 0xfffu;
    std::vector<std::uint16_t> curve(4096);
    for (std::uint32_t j = 0; j < curve.size(); ++j)
        curve[j] = static_cast<std::uint16_t>(j);
    for (unsigned i = 0; i < 5; ++i)
        for (unsigned j = points[i] + 1; j <= points[i + 1]; ++j)
            curve[j] = static_cast<std::uint16_t>(curve[j - 1] + (1u << i));
    return curve;
}

std::uint16_t SonyArw2Decoder::largestSample(const std::array<std::uint16_t, 4>& knees) {
    // Values reach 0x7ff, which reads the curve at 0xffe.
    const std::vector<std::uint16_t> curve = toneCurve(knees);
    std::uint16_t largest = 0;
    for (std::size_t v = 0; v <= 0x7ff; ++v)
        largest = std::max<std::uint16_t>(largest, static_cast<std::uint16_t>(curve[v << 1] >> 2));
    return largest;
}

void SonyArw2Decoder::decode(const SampleWindow& out, unsigned maxThreads) const {
    assert(out.columns <= m_width && out.rows <= m_height);
    platform::parallelFor(
        out.rows, [&](std::size_t row) { decodeRow(static_cast<std::uint32_t>(row), out); },
        maxThreads);
}

void SonyArw2Decoder::decodeRow(std::uint32_t row, const SampleWindow& out) const {
    const std::uint8_t* data = m_strip.data() + std::size_t(row) * m_width;
    std::uint16_t* target = out.row(row);
    const std::uint16_t* curve = m_curve.data();
    for (std::uint32_t block = 0; block < m_width; block += 32) {
        for (std::uint32_t parity = 0; parity < 2; ++parity) {
            const std::uint8_t* group = data + block + 16 * parity;
            const std::uint64_t low = loadLittle64(group);
            const std::uint64_t high = loadLittle64(group + 8);
            // A group whose two indices coincide has 15 deltas; the last one takes the low
            // bits of the next byte of the row (zero past the row's end).
            const std::uint64_t extra = block + 16 * parity + 16 < m_width ? group[16] : 0;
            const int max = static_cast<int>(low & 0x7ff);
            const int min = static_cast<int>((low >> 11) & 0x7ff);
            const unsigned imax = static_cast<unsigned>((low >> 22) & 0xf);
            const unsigned imin = static_cast<unsigned>((low >> 26) & 0xf);
            // A minimum above the maximum (only in damaged data) leaves the shift at 0.
            int shift = 0;
            while (shift < 4 && (0x80 << shift) <= max - min)
                ++shift;
            unsigned bit = 30;
            for (unsigned i = 0; i < 16; ++i) {
                int value;
                if (i == imax) {
                    value = max;
                } else if (i == imin) {
                    value = min;
                } else {
                    unsigned delta;
                    if (bit + 7 <= 64)
                        delta = static_cast<unsigned>((low >> bit) & 0x7f);
                    else if (bit < 64)
                        delta = static_cast<unsigned>(((low >> bit) | (high << (64 - bit))) & 0x7f);
                    else if (bit < 128)
                        delta = static_cast<unsigned>((high >> (bit - 64)) & 0x7f);
                    else
                        delta = static_cast<unsigned>(extra & 0x7f);
                    bit += 7;
                    value = static_cast<int>(delta << shift) + min;
                    if (value > 0x7ff)
                        value = 0x7ff;
                }
                const std::uint32_t col = block + parity + 2 * i;
                if (col < out.columns)
                    target[col] = static_cast<std::uint16_t>(curve[static_cast<unsigned>(value) << 1] >> 2);
            }
        }
    }
}

} // namespace raw
