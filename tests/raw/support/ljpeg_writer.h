#pragma once
// Test-side lossless JPEG encoder (predictor 1, one Huffman table for every component): the
// counterpart of the library's LjpegDecoder, used to build synthetic DNG and CR2 payloads.

#include "support/bit_writer.h"

#include <cstdint>
#include <vector>

namespace rawtest {

using DifferenceTable = std::pair<std::array<std::uint8_t, 16>, std::vector<std::uint8_t>>;

// A table for data whose differences are mostly 0: category k (0..15) takes a code of k + 1
// bits, so a flat picture costs one bit per sample.
inline DifferenceTable smallDifferencesTable() {
    DifferenceTable table;
    table.first.fill(1);
    for (std::uint8_t k = 0; k < 16; ++k)
        table.second.push_back(k);
    return table;
}

// Encodes height rows of width x components interleaved samples of the given precision.
inline std::vector<std::uint8_t> encodeLjpeg(const std::vector<std::uint16_t>& samples, unsigned width,
                                             unsigned height, unsigned components, unsigned precision,
                                             const DifferenceTable& table = standardDifferenceTable()) {
    const HuffmanEncoder encoder(table.first, table.second);
    std::vector<std::uint8_t> out = {0xFF, 0xD8};
    auto segment = [&](std::uint8_t marker, const std::vector<std::uint8_t>& body) {
        out.push_back(0xFF);
        out.push_back(marker);
        const std::size_t length = body.size() + 2;
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), body.begin(), body.end());
    };
    std::vector<std::uint8_t> dht = {0x00};
    dht.insert(dht.end(), table.first.begin(), table.first.end());
    dht.insert(dht.end(), table.second.begin(), table.second.end());
    segment(0xC4, dht);
    std::vector<std::uint8_t> sof = {static_cast<std::uint8_t>(precision), static_cast<std::uint8_t>(height >> 8),
                                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
                                     static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(components)};
    for (unsigned c = 0; c < components; ++c) {
        sof.push_back(static_cast<std::uint8_t>(c + 1));
        sof.push_back(0x11);
        sof.push_back(0);
    }
    segment(0xC3, sof);
    std::vector<std::uint8_t> sos = {static_cast<std::uint8_t>(components)};
    for (unsigned c = 0; c < components; ++c) {
        sos.push_back(static_cast<std::uint8_t>(c + 1));
        sos.push_back(0x00);
    }
    sos.insert(sos.end(), {1, 0, 0});
    segment(0xDA, sos);

    BitWriter w(BitOrder::Jpeg);
    const std::size_t rowSamples = std::size_t(width) * components;
    for (unsigned y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < rowSamples; ++i) {
            int prediction;
            if (i < components)
                prediction = y == 0 ? 1 << (precision - 1) : samples[(y - 1) * rowSamples + i];
            else
                prediction = samples[y * rowSamples + i - components];
            int diff = int(samples[y * rowSamples + i]) - prediction;
            diff = ((diff + 32768) & 0xFFFF) - 32768; // modulo 2^16 into -32768..32767
            encoder.putDifference(w, diff == -32768 ? 32768 : diff);
        }
    }
    const auto data = w.finish(1);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

} // namespace rawtest
