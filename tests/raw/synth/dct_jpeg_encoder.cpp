/*
 * Encodes 16-bit sample arrays as single-component DCT JPEGs with Huffman tables fitted to the
 * data, and computes the samples the tests expect a decoder to rebuild from them. quantisedBlocks
 * is the shared forward transform: encodeDctJpeg entropy-codes its output and
 * dctJpegReconstruction inverts it, so both work from the same coefficients. encodeTiles cuts a
 * scene into tiles, runs both steps on each and fills in the expected codes. makeDctDng builds a
 * new file around the tiles, while makeBlackmagicDct appends them to a given header and repoints
 * its tile offsets.
 */
#include "synth/dct_jpeg_encoder.h"

#include "synth/bit_writer.h"
#include "synth/tiff_edit.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <stdexcept>

namespace synth {

namespace {

// Natural index of the k-th zig-zag coefficient, written out as the JPEG standard tabulates it.
const uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// C(u) / 2 * cos((2x + 1) u pi / 16), C(0) = 1 / sqrt(2), C(u) = 1 otherwise.
double basis(int x, int u) {
    // The table index is x * 8 + u. With the C(u) / 2 factor the 8-point transform is orthonormal,
    // so the same values serve the forward and the inverse direction.
    static const std::array<double, 64> table = [] {
        std::array<double, 64> t{};
        const double pi = std::acos(-1.0);
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 8; ++k)
                t[size_t(i * 8 + k)] = (k == 0 ? std::sqrt(0.5) : 1.0) / 2.0 * std::cos((2 * i + 1) * k * pi / 16.0);
        return t;
    }();
    return table[size_t(x * 8 + u)];
}

std::array<uint16_t, 64> quantOf(const DctJpegOptions& o) {
    std::array<uint16_t, 64> q = o.quant;
    // An all-zero table would make every division in quantisedBlocks divide by zero. It becomes
    // all ones, which means no quantisation.
    if (std::all_of(q.begin(), q.end(), [](uint16_t v) { return v == 0; })) q.fill(1);
    return q;
}

// Quantised coefficients (natural order) of every block, blocks left to right, top to bottom;
// edge blocks repeat the last column and row.
std::vector<std::array<int, 64>> quantisedBlocks(const std::vector<uint16_t>& samples, unsigned width,
                                                 unsigned height, const DctJpegOptions& o) {
    const std::array<uint16_t, 64> q = quantOf(o);
    // The level shift centres samples around zero: 2048 for precision 12.
    const double shift = double(1u << (o.precision - 1));
    // Block counts round up: a width of 20 gives 3 blocks across.
    const unsigned across = (width + 7) / 8, down = (height + 7) / 8;
    std::vector<std::array<int, 64>> blocks;
    for (unsigned by = 0; by < down; ++by) {
        for (unsigned bx = 0; bx < across; ++bx) {
            double s[8][8];
            for (unsigned y = 0; y < 8; ++y)
                for (unsigned x = 0; x < 8; ++x) {
                    // Clamping repeats the last row and column to fill edge blocks.
                    const unsigned sy = std::min(by * 8 + y, height - 1);
                    const unsigned sx = std::min(bx * 8 + x, width - 1);
                    s[y][x] = samples[size_t(sy) * width + sx] - shift;
                }
            // The transform is separable: this pass works along x for each row, and the next along
            // y for each column.
            double rows[8][8]; // [y][u]
            for (int y = 0; y < 8; ++y)
                for (int u = 0; u < 8; ++u) {
                    double sum = 0;
                    for (int x = 0; x < 8; ++x) sum += basis(x, u) * s[y][x];
                    rows[y][u] = sum;
                }
            std::array<int, 64> block{};
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    double sum = 0;
                    for (int y = 0; y < 8; ++y) sum += basis(y, v) * rows[y][u];
                    // Division by the natural-order quantiser, then lround, which rounds halves
                    // away from zero.
                    block[size_t(v * 8 + u)] = static_cast<int>(std::lround(sum / q[size_t(v * 8 + u)]));
                }
            blocks.push_back(block);
        }
    }
    return blocks;
}

// Code lengths (1..16) for symbols with the given frequencies, every listed symbol codable and
// the all-ones code left unused; returned as JPEG counts and symbols in code order.
void fitTable(std::vector<unsigned> freq, std::array<uint8_t, 16>& counts, std::vector<uint8_t>& symbols) {
    // The extra zero-frequency symbol gets a longest code. Because it sorts last among its length,
    // the all-ones code goes to it and no real symbol gets all ones.
    freq.push_back(0); // the reserved all-ones code, as the rarest symbol
    for (;;) {
        std::vector<unsigned> length(freq.size(), 0);
        using Node = std::pair<uint64_t, std::vector<size_t>>;
        auto cmp = [](const Node& a, const Node& b) { return a.first > b.first; };
        std::priority_queue<Node, std::vector<Node>, decltype(cmp)> heap(cmp);
        // A weight of 2f + 1 is never zero, so symbols with no uses still receive a code.
        for (size_t i = 0; i < freq.size(); ++i) heap.push({uint64_t(freq[i]) * 2 + 1, {i}});
        while (heap.size() > 1) {
            Node a = heap.top(); heap.pop();
            Node b = heap.top(); heap.pop();
            // Each merge adds one bit to every symbol under both nodes, so at the end length[i] is
            // symbol i's code length.
            for (size_t i : a.second) ++length[i];
            for (size_t i : b.second) ++length[i];
            a.second.insert(a.second.end(), b.second.begin(), b.second.end());
            heap.push({a.first + b.first, a.second});
        }
        // JPEG code lengths stop at 16 bits, so a deeper tree is rejected and rebuilt.
        if (*std::max_element(length.begin(), length.end()) <= 16) {
            // Canonical order: by length, the reserved symbol last within its length.
            std::vector<size_t> order(freq.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = i;
            const size_t reserved = freq.size() - 1;
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                if (length[a] != length[b]) return length[a] < length[b];
                // Within equal lengths, the reserved symbol sorts after every real one, and real
                // symbols keep index order.
                return a != reserved && b == reserved;
            });
            counts.fill(0);
            symbols.clear();
            for (size_t i : order) {
                if (i == reserved) continue;
                ++counts[length[i] - 1];
                symbols.push_back(static_cast<uint8_t>(i));
            }
            return;
        }
        // Halving narrows the gaps between weights, so the next tree comes out flatter. Unused
        // symbols keep weight 1.
        for (unsigned& f : freq) f = f / 2; // flatten until the tree is shallow enough
    }
}

// One Huffman-coded symbol with its trailing magnitude bits, tagged DC or AC to pick the table.
struct Symbol {
    uint8_t value;
    uint32_t bits;     // extra bits following the code
    unsigned bitCount;
    bool dc;
};

} // namespace

// Quantiser grows along u + v: step 2 gives 1 at DC and 29 at (7, 7).
std::array<uint16_t, 64> rampQuant(unsigned step) {
    std::array<uint16_t, 64> q{};
    for (unsigned v = 0; v < 8; ++v)
        for (unsigned u = 0; u < 8; ++u) q[v * 8 + u] = static_cast<uint16_t>(1 + step * (u + v));
    return q;
}

std::vector<uint8_t> encodeDctJpeg(const std::vector<uint16_t>& samples, unsigned width,
                                   unsigned height, const DctJpegOptions& o) {
    const std::vector<std::array<int, 64>> blocks = quantisedBlocks(samples, width, height, o);
    // Symbols of the whole scan, with a restart boundary before every interval's first block.
    std::vector<Symbol> stream;
    std::vector<size_t> restartsBefore; // stream index where each new interval starts
    int prediction = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        // A new interval starts every restartInterval blocks, and the DC prediction goes back to
        // 0, as JPEG restarts require.
        if (o.restartInterval != 0 && b != 0 && b % o.restartInterval == 0) {
            restartsBefore.push_back(stream.size());
            prediction = 0;
        }
        const std::array<int, 64>& block = blocks[b];
        const int diff = block[0] - prediction;
        prediction = block[0];
        const unsigned dcCat = diffCategory(diff);
        // For example, diff -3 has category 2 and bits -3 + 4 - 1 = 0.
        stream.push_back({static_cast<uint8_t>(dcCat), diffBits(diff, dcCat), dcCat, true});
        unsigned run = 0;
        for (unsigned k = 1; k < 64; ++k) {
            const int value = block[kZigZag[k]];
            if (value == 0) {
                ++run;
                continue;
            }
            // Runs over 15 zeros are sent as ZRL symbols covering 16 zeros each.
            while (run > 15) {
                stream.push_back({0xF0, 0, 0, false});
                run -= 16;
            }
            const unsigned cat = diffCategory(value);
            stream.push_back({static_cast<uint8_t>(run << 4 | cat), diffBits(value, cat), cat, false});
            run = 0;
        }
        // The EOB code is sent only when trailing zeros remain; a block whose last coefficient is
        // nonzero ends without it.
        if (run > 0) stream.push_back({0x00, 0, 0, false});
    }
    // Tables fitted to the data; every symbol a 12-bit stream can hold stays codable.
    std::vector<unsigned> dcFreq(16, 1), acFreq(256, 0);
    for (unsigned r = 0; r < 16; ++r)
        for (unsigned s = 1; s <= 14; ++s) acFreq[r << 4 | s] = 1;
    acFreq[0x00] = acFreq[0xF0] = 1;
    for (const Symbol& s : stream) (s.dc ? dcFreq : acFreq)[s.value] += 8;
    std::array<uint8_t, 16> dcCounts{}, acCounts{};
    std::vector<uint8_t> dcSymbols, acSymbols;
    fitTable(dcFreq, dcCounts, dcSymbols);
    // Symbols never used by AC coding (sizes 15) keep frequency 0 but are listed too; drop them.
    {
        std::vector<unsigned> used(256, 0);
        std::vector<unsigned> compact;
        std::vector<uint8_t> names;
        for (unsigned i = 0; i < 256; ++i)
            if (acFreq[i] != 0) {
                compact.push_back(acFreq[i]);
                names.push_back(static_cast<uint8_t>(i));
            }
        std::vector<uint8_t> local;
        fitTable(compact, acCounts, local);
        for (uint8_t l : local) acSymbols.push_back(names[l]);
    }
    const HuffmanCodes dcCodes(dcCounts.data(), dcSymbols.data());
    const HuffmanCodes acCodes(acCounts.data(), acSymbols.data());

    // SOI marker.
    std::vector<uint8_t> out = {0xFF, 0xD8};
    // A segment's length field counts its own two bytes but not the marker.
    auto segment = [&](uint8_t marker, const std::vector<uint8_t>& body) {
        out.push_back(0xFF);
        out.push_back(marker);
        out.push_back(static_cast<uint8_t>((body.size() + 2) >> 8));
        out.push_back(static_cast<uint8_t>(body.size() + 2));
        out.insert(out.end(), body.begin(), body.end());
    };
    const std::array<uint16_t, 64> q = quantOf(o);
    // Pq 1 means 16-bit entries, for table 0; the entries are written in zig-zag order.
    std::vector<uint8_t> dqt = {static_cast<uint8_t>(o.wideQuant ? 0x10 : 0x00)};
    for (unsigned k = 0; k < 64; ++k) {
        const uint16_t v = q[kZigZag[k]];
        if (o.wideQuant) dqt.push_back(static_cast<uint8_t>(v >> 8));
        dqt.push_back(static_cast<uint8_t>(v));
    }
    segment(0xDB, dqt);
    // Class 0 id 0 is the DC table, and 0x10 is the AC table with id 0.
    std::vector<uint8_t> dht = {0x00};
    dht.insert(dht.end(), dcCounts.begin(), dcCounts.end());
    dht.insert(dht.end(), dcSymbols.begin(), dcSymbols.end());
    dht.push_back(0x10);
    dht.insert(dht.end(), acCounts.begin(), acCounts.end());
    dht.insert(dht.end(), acSymbols.begin(), acSymbols.end());
    segment(0xC4, dht);
    // SOF1 when extended, else SOF0: precision, height, width, then one component with id 1,
    // sampling 1 x 1 and quantiser 0.
    segment(o.extended ? 0xC1 : 0xC0,
            {static_cast<uint8_t>(o.precision), static_cast<uint8_t>(height >> 8),
             static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
             static_cast<uint8_t>(width), 1, 1, 0x11, 0});
    if (o.restartInterval != 0)
        segment(0xDD, {static_cast<uint8_t>(o.restartInterval >> 8), static_cast<uint8_t>(o.restartInterval)});
    // SOS: one component with id 1 using tables 0/0, spectral range 0 to 63, no approximation
    // bits.
    segment(0xDA, {1, 1, 0x00, 0, 63, 0});

    // Byte stuffing puts 00 after each FF data byte so decoders do not read it as a marker.
    MsbBitWriter writer(true);
    size_t nextRestart = 0;
    unsigned marker = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        if (nextRestart < restartsBefore.size() && restartsBefore[nextRestart] == i) {
            // Flushing with ones pads the last byte. The RST marker is pushed straight to the
            // bytes, so it escapes stuffing. Markers cycle D0 to D7.
            writer.flush(true);
            writer.bytes().push_back(0xFF);
            writer.bytes().push_back(static_cast<uint8_t>(0xD0 + (marker++ & 7)));
            ++nextRestart;
        }
        const Symbol& s = stream[i];
        const HuffmanCodes& codes = s.dc ? dcCodes : acCodes;
        // Every symbol should have a code given the base frequencies; this catches a table that
        // lost one.
        if (!codes.has(s.value)) throw std::logic_error("DCT JPEG encoder: symbol without a code");
        writer.put(codes.code[s.value], codes.length[s.value]);
        writer.put(s.bits, s.bitCount);
    }
    // The final partial byte is padded with ones before EOI.
    writer.flush(true);
    out.insert(out.end(), writer.bytes().begin(), writer.bytes().end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

std::vector<uint16_t> dctJpegReconstruction(const std::vector<uint16_t>& samples, unsigned width,
                                            unsigned height, const DctJpegOptions& o) {
    // Starts from the same quantised coefficients the encoder wrote.
    const std::vector<std::array<int, 64>> blocks = quantisedBlocks(samples, width, height, o);
    const std::array<uint16_t, 64> q = quantOf(o);
    const double shift = double(1u << (o.precision - 1));
    const double maximum = double((1u << o.precision) - 1);
    const unsigned across = (width + 7) / 8;
    std::vector<uint16_t> out(size_t(width) * height);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const unsigned bx = static_cast<unsigned>(b % across), by = static_cast<unsigned>(b / across);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const unsigned sx = bx * 8 + unsigned(x), sy = by * 8 + unsigned(y);
                // Padding samples outside the frame are not stored.
                if (sx >= width || sy >= height) continue;
                double sum = 0;
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u)
                        if (blocks[b][size_t(v * 8 + u)] != 0)
                            sum += basis(y, v) * basis(x, u) * blocks[b][size_t(v * 8 + u)] * q[size_t(v * 8 + u)];
                // Rounds half up, adds the level shift, and clamps: a sum of -2048.4 gives -2048 +
                // 2048 = 0.
                const double value = std::min(maximum, std::max(0.0, std::floor(sum + 0.5) + shift));
                out[size_t(sy) * width + sx] = static_cast<uint16_t>(value);
            }
    }
    return out;
}

namespace {

// Tiles of the frame (edge tiles padded by repeating the last row and column) as DCT JPEGs of
// twice the tile's width and half its height, and the decoded codes they hold.
std::vector<std::vector<uint8_t>> encodeTiles(const std::vector<uint16_t>& scene, unsigned width,
                                              unsigned height, unsigned tileWidth, unsigned tileHeight,
                                              const DctJpegOptions& options, std::vector<uint16_t>& codes) {
    // Codes start at zero and are overwritten only inside the frame.
    codes.assign(scene.size(), 0);
    const unsigned across = (width + tileWidth - 1) / tileWidth;
    const unsigned down = (height + tileHeight - 1) / tileHeight;
    std::vector<std::vector<uint8_t>> tiles;
    for (unsigned ty = 0; ty < down; ++ty) {
        for (unsigned tx = 0; tx < across; ++tx) {
            std::vector<uint16_t> tile(size_t(tileWidth) * tileHeight);
            for (unsigned y = 0; y < tileHeight; ++y)
                for (unsigned x = 0; x < tileWidth; ++x)
                    tile[size_t(y) * tileWidth + x] = scene[size_t(std::min(ty * tileHeight + y, height - 1)) * width +
                                                            std::min(tx * tileWidth + x, width - 1)];
            // The tile's rows in order are the JPEG's lines of twice the width.
            tiles.push_back(encodeDctJpeg(tile, tileWidth * 2, tileHeight / 2, options));
            const std::vector<uint16_t> rec = dctJpegReconstruction(tile, tileWidth * 2, tileHeight / 2, options);
            for (unsigned y = 0; y < tileHeight && ty * tileHeight + y < height; ++y)
                for (unsigned x = 0; x < tileWidth && tx * tileWidth + x < width; ++x)
                    codes[size_t(ty * tileHeight + y) * width + tx * tileWidth + x] = rec[size_t(y) * tileWidth + x];
        }
    }
    return tiles;
}

std::vector<uint16_t> linearize(const std::vector<uint16_t>& codes, const std::vector<uint16_t>& table) {
    std::vector<uint16_t> out(codes.size());
    // Codes past the table's end use its last entry.
    for (size_t i = 0; i < codes.size(); ++i) out[i] = table[std::min<size_t>(codes[i], table.size() - 1)];
    return out;
}

} // namespace

SyntheticRaw makeDctDng(unsigned width, unsigned height, unsigned tileWidth, unsigned tileHeight,
                        const DctJpegOptions& options, uint32_t seed) {
    SyntheticRaw out;
    out.width = width;
    out.height = height;
    // A 4096-entry power curve with exponent 2.2: code 0 maps to 0 and code 4095 to 65535.
    std::vector<uint16_t> table(4096);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint16_t>(std::lround(65535.0 * std::pow(double(i) / 4095.0, 2.2)));
    std::vector<uint16_t> codes;
    const std::vector<std::vector<uint8_t>> tiles =
        encodeTiles(testScene(width, height, 300, 3800, seed), width, height, tileWidth, tileHeight, options, codes);
    // The expected frame is the decoded codes passed through the same table the file stores.
    out.expected = linearize(codes, table);
    TiffBuilder tiff(false);
    const int ifd0 = tiff.addIfd();
    std::vector<int> blobs;
    for (const auto& t : tiles) blobs.push_back(tiff.addBlob(t));
    tiff.addLongs(ifd0, 0x00fe, {0});
    tiff.addLongs(ifd0, 0x0100, {width});
    tiff.addLongs(ifd0, 0x0101, {height});
    tiff.addShorts(ifd0, 0x0102, {12});
    tiff.addShorts(ifd0, 0x0103, {7});
    tiff.addShorts(ifd0, 0x0106, {32803});
    tiff.addShorts(ifd0, 0x0112, {1});
    tiff.addShorts(ifd0, 0x0115, {1});
    tiff.addShorts(ifd0, 0x011c, {1});
    tiff.addLongs(ifd0, 0x0142, {tileWidth});
    tiff.addLongs(ifd0, 0x0143, {tileHeight});
    tiff.addBlobs(ifd0, 0x0144, 0x0145, blobs);
    tiff.addShorts(ifd0, 0x828d, {2, 2});
    tiff.addBytes(ifd0, 0x828e, kByte, {1, 2, 0, 1});
    tiff.addBytes(ifd0, 0xc612, kByte, {1, 2, 0, 0});
    tiff.addAscii(ifd0, 0xc614, "Blackmagic Pocket Cinema Camera");
    tiff.addShorts(ifd0, 0xc618, table);
    tiff.addShorts(ifd0, 0xc619, {1, 1});
    tiff.addLongs(ifd0, 0xc61a, {256});
    tiff.addLongs(ifd0, 0xc61d, {51080});
    out.bytes = tiff.build();
    out.name = "dng_dct_tiles_" + std::to_string(width) + "x" + std::to_string(height);
    return out;
}

SyntheticRaw makeBlackmagicDct(const std::vector<uint8_t>& header, const DctJpegOptions& options,
                               uint32_t seed, unsigned low, unsigned high) {
    TiffEditor tiff(header);
    // Geometry and tile layout come from the given header, so the new tiles match what that file
    // declares.
    const unsigned width = tiff.value(tiff.find("IFD0", 0x0100));
    const unsigned height = tiff.value(tiff.find("IFD0", 0x0101));
    const unsigned tileWidth = tiff.value(tiff.find("IFD0", 0x0142));
    const unsigned tileHeight = tiff.value(tiff.find("IFD0", 0x0143));
    const TiffEntryRef& offsets = tiff.find("IFD0", 0x0144);
    const TiffEntryRef& counts = tiff.find("IFD0", 0x0145);
    const TiffEntryRef& table = tiff.find("IFD0", 0xC618);
    // The header's own linearization table gives the expected values.
    std::vector<uint16_t> linearization(table.count);
    for (size_t i = 0; i < linearization.size(); ++i)
        linearization[i] = static_cast<uint16_t>(tiff.value(table, i));

    SyntheticRaw out;
    out.width = width;
    out.height = height;
    std::vector<uint16_t> codes;
    const std::vector<std::vector<uint8_t>> tiles = encodeTiles(testScene(width, height, low, high, seed), width,
                                                                height, tileWidth, tileHeight, options, codes);
    out.expected = linearize(codes, linearization);
    // The new tiles go past the old data; the old tiles' bytes stay as unused filler.
    for (size_t i = 0; i < tiles.size(); ++i) {
        const size_t at = tiff.append(tiles[i]);
        // Entry i of the offsets and byte counts is pointed at the appended tile i.
        tiff.setValue(offsets, static_cast<uint32_t>(at), i);
        tiff.setValue(counts, static_cast<uint32_t>(tiles[i].size()), i);
    }
    out.bytes = tiff.bytes();
    out.name = "dng_blackmagic_dct";
    return out;
}

} // namespace synth
