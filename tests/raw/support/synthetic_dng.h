#pragma once
// Builds small DNG files in the layouts cameras write (uncompressed 8..16 bits packed or not,
// lossless JPEG with one or more components, strips or tiles, linearization tables, 2 x 2 and
// 6 x 6 filter patterns, black levels with repeat dimensions) from known samples.

#include "support/bit_writer.h"
#include "support/ljpeg_writer.h"
#include "support/tiff_builder.h"

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace rawtest {

struct DngSpec {
    const char* name = "";
    unsigned width = 64, height = 48;
    unsigned bits = 12;
    bool lossless = false;          // compression 7, else 1
    unsigned components = 1;        // lossless JPEG components per tile row
    unsigned tileWidth = 0, tileHeight = 0; // 0: strips
    unsigned rowsPerStrip = 0;      // strips: 0 means one strip
    bool littleEndian = true;
    unsigned cfaSize = 2;           // 2 (RGGB) or 6 (an X-Trans layout)
    std::vector<std::uint32_t> blackLevels; // with blackRepeat x blackRepeat repeat
    unsigned blackRepeat = 1;
    std::vector<std::uint16_t> linearization;
    std::uint32_t seed = 1;
    bool dcrawReadsIt = true; // false for layouts dcraw does not read (several JPEG strips)
    bool smooth = false;      // gradients with a little noise (compress like a photograph)
};

struct DngFile {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> frame; // the samples the file holds, after linearization
};

// An X-Trans layout (0 red, 1 green, 2 blue) as the 6 x 6 pattern of such sensors.
inline std::vector<std::uint8_t> xtransPattern() {
    return {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
            1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
}

inline void PrintTo(const DngSpec& s, std::ostream* os) { *os << s.name; }

inline std::vector<std::uint8_t> packRows(const std::vector<std::uint16_t>& s, unsigned width, unsigned rows,
                                          unsigned bits, bool little) {
    std::vector<std::uint8_t> out;
    for (unsigned y = 0; y < rows; ++y) {
        if (bits == 16) {
            for (unsigned x = 0; x < width; ++x) {
                const std::uint16_t v = s[std::size_t(y) * width + x];
                out.push_back(static_cast<std::uint8_t>(little ? v : v >> 8));
                out.push_back(static_cast<std::uint8_t>(little ? v >> 8 : v));
            }
        } else {
            BitWriter w(BitOrder::Msb);
            for (unsigned x = 0; x < width; ++x)
                w.put(s[std::size_t(y) * width + x], bits);
            const auto row = w.finish();
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

inline DngFile buildDng(const DngSpec& spec) {
    DngFile result;
    std::mt19937 rng(spec.seed);
    const unsigned maxCode = spec.linearization.empty() ? (1u << spec.bits) - 1
                                                        : static_cast<unsigned>(spec.linearization.size() - 1);
    std::vector<std::uint16_t> coded(std::size_t(spec.width) * spec.height);
    for (std::size_t i = 0; i < coded.size(); ++i) {
        if (spec.smooth) {
            const std::size_t x = i % spec.width, y = i / spec.width;
            const unsigned base = static_cast<unsigned>((x / 4 + y / 3) % (maxCode / 2 + 1));
            coded[i] = static_cast<std::uint16_t>(std::min<unsigned>(maxCode, base + rng() % 48));
        } else {
            coded[i] = static_cast<std::uint16_t>(rng() % (maxCode + 1));
        }
    }
    result.frame = coded;
    if (!spec.linearization.empty())
        for (auto& v : result.frame)
            v = spec.linearization[v];

    TiffBuilder b(spec.littleEndian);
    b.bytes(0, 0xC612, {1, 4, 0, 0});
    b.ascii(0, 0x010F, "Synthetic");
    b.ascii(0, 0x0110, "Test Body");
    b.ascii(0, 0xC614, "Synthetic Test Body");
    b.longs(0, 0x00FE, {0});
    b.longs(0, 0x0100, {spec.width});
    b.longs(0, 0x0101, {spec.height});
    b.shorts(0, 0x0102, {spec.bits});
    b.shorts(0, 0x0103, {spec.lossless ? 7u : 1u});
    b.shorts(0, 0x0106, {32803});
    b.shorts(0, 0x0115, {1});
    b.shorts(0, 0x0112, {1});
    if (spec.cfaSize == 6) {
        b.shorts(0, 0x828D, {6, 6});
        b.bytes(0, 0x828E, xtransPattern());
    } else {
        b.shorts(0, 0x828D, {2, 2});
        b.bytes(0, 0x828E, {0, 1, 1, 2});
    }
    b.longs(0, 0xC61D, {(1u << spec.bits) - 1});
    if (!spec.blackLevels.empty()) {
        b.shorts(0, 0xC619, {spec.blackRepeat, spec.blackRepeat});
        b.longs(0, 0xC61A, spec.blackLevels);
    }
    if (!spec.linearization.empty())
        b.shorts(0, 0xC618, std::vector<std::uint32_t>(spec.linearization.begin(), spec.linearization.end()));

    // Cut the image into blocks (tiles or strips), padding tiles past the edge with zeros.
    const bool tiled = spec.tileWidth != 0;
    const unsigned bw = tiled ? spec.tileWidth : spec.width;
    const unsigned bh = tiled ? spec.tileHeight : (spec.rowsPerStrip ? spec.rowsPerStrip : spec.height);
    std::vector<int> blobs;
    for (unsigned top = 0; top < spec.height; top += bh) {
        for (unsigned left = 0; left < spec.width; left += bw) {
            const unsigned rows = tiled ? bh : std::min(bh, spec.height - top);
            std::vector<std::uint16_t> block(std::size_t(bw) * rows, 0);
            for (unsigned y = 0; y < rows && top + y < spec.height; ++y)
                for (unsigned x = 0; x < bw && left + x < spec.width; ++x)
                    block[std::size_t(y) * bw + x] = coded[std::size_t(top + y) * spec.width + left + x];
            if (spec.lossless)
                blobs.push_back(b.blob(encodeLjpeg(block, bw / spec.components, rows, spec.components, spec.bits)));
            else
                blobs.push_back(b.blob(packRows(block, bw, rows, spec.bits, spec.littleEndian)));
        }
    }
    if (tiled) {
        b.longs(0, 0x0142, {spec.tileWidth});
        b.longs(0, 0x0143, {spec.tileHeight});
        b.blobOffsets(0, 0x0144, blobs, 0x0145);
    } else {
        b.longs(0, 0x0116, {bh});
        b.blobOffsets(0, 0x0111, blobs, 0x0117);
    }
    result.bytes = b.build();
    return result;
}

} // namespace rawtest
