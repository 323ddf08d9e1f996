/*
 * Builds Sony ARW test data: a tone curve from four knee values, ARW2 rows coded in 32-pixel
 * blocks, and lossless JPEG (SOF3, predictor 1) with a Huffman table fitted to its own
 * differences. encodeSonyTile reorders each 2 x 2 cell of a tile into one four-component sample
 * before calling the JPEG encoder. encodeArw2Row also returns the values a decoder should rebuild,
 * since its 7-bit deltas can round.
 */
#include "sony_encoder.h"

#include "bit_writer.h"

#include <algorithm>
#include <stdexcept>

namespace synth {

std::vector<uint16_t> sonyToneCurve(const uint16_t knees[4]) {
    // Points are 0, the four knees shifted down by 2 and masked to 12 bits, then 4095. Between
    // consecutive points the curve rises by 1, 2, 4, 8 and 16 per step.
    unsigned points[6] = {0, 0, 0, 0, 0, 4095};
    for (int i = 0; i < 4; ++i) points[i + 1] = (knees[i] >> 2) & 0xfffu;
    std::vector<uint16_t> curve(4096);
    for (unsigned j = 0; j < curve.size(); ++j) curve[j] = static_cast<uint16_t>(j);
    for (unsigned i = 0; i < 5; ++i)
        for (unsigned j = points[i] + 1; j <= points[i + 1] && j < curve.size(); ++j)
            curve[j] = static_cast<uint16_t>(curve[j - 1] + (1u << i));
    return curve;
}

std::vector<uint8_t> encodeArw2Row(const uint16_t* values, unsigned width,
                                   std::vector<uint16_t>& reconstructed) {
    if (width % 32 != 0) throw std::invalid_argument("encodeArw2Row: width % 32");
    reconstructed.assign(width, 0);
    LsbBitWriter writer;
    for (unsigned block = 0; block < width; block += 32) {
        for (unsigned parity = 0; parity < 2; ++parity) {
            uint16_t pix[16];
            // Each 32-pixel block splits into two groups of 16, the even and the odd columns, and
            // samples are cut to 11 bits.
            for (unsigned i = 0; i < 16; ++i) pix[i] = values[block + parity + 2 * i] & 0x7ffu;
            const unsigned imax = static_cast<unsigned>(std::max_element(pix, pix + 16) - pix);
            unsigned imin = static_cast<unsigned>(std::min_element(pix, pix + 16) - pix);
            // When all 16 values are equal, both searches return index 0, so min moves to index 1
            // to keep the two positions distinct.
            if (imin == imax) imin = (imax + 1) % 16;
            const unsigned max = pix[imax], min = pix[imin];
            unsigned sh = 0;
            while (sh < 4 && (0x80u << sh) <= max - min) ++sh;
            // Each group is stored as max and min in 11 bits each, their indices in 4 bits each,
            // then 7-bit deltas for the other 14 pixels.
            writer.put(max, 11);
            writer.put(min, 11);
            writer.put(imax, 4);
            writer.put(imin, 4);
            for (unsigned i = 0; i < 16; ++i) {
                unsigned out;
                if (i == imax) {
                    out = max;
                } else if (i == imin) {
                    out = min;
                } else {
                    // Deltas truncate: with min 100, pixel 357 and sh 2, delta 64 rebuilds as 356.
                    const unsigned delta = std::min<unsigned>((pix[i] - min) >> sh, 0x7f);
                    writer.put(delta, 7);
                    out = std::min<unsigned>((delta << sh) + min, 0x7ff);
                }
                reconstructed[block + parity + 2 * i] = static_cast<uint16_t>(out);
            }
        }
    }
    return std::move(writer.bytes());
}

namespace {

// Huffman code lengths for 17 difference classes, limited to 16 bits and never using the
// all-ones code (the usual JPEG construction with a reserved dummy symbol).
void fitTable(std::vector<long> freq, uint8_t counts[16], std::vector<uint8_t>& symbols) {
    // All 17 classes get at least frequency 1, so each has a code. The extra reserved symbol takes
    // one of the longest codes and is removed at the end.
    freq.resize(17);
    for (long& f : freq) f = std::max(f, 1L);
    freq.push_back(1); // reserved symbol, removed at the end
    const size_t n = freq.size();
    std::vector<int> codeSize(n, 0), others(n, -1);
    std::vector<long> work = freq;
    // Each pass merges the two smallest live weights; on ties the later index wins. The `others`
    // links chain the symbols of each merged subtree, and every symbol in both chains gains one
    // bit of code length.
    for (;;) {
        int v1 = -1, v2 = -1;
        for (size_t i = 0; i < n; ++i)
            if (work[i] > 0 && (v1 < 0 || work[i] <= work[v1])) v1 = static_cast<int>(i);
        for (size_t i = 0; i < n; ++i)
            if (work[i] > 0 && static_cast<int>(i) != v1 && (v2 < 0 || work[i] <= work[v2]))
                v2 = static_cast<int>(i);
        if (v2 < 0) break;
        work[v1] += work[v2];
        work[v2] = 0;
        for (int k = v1;; k = others[k]) {
            ++codeSize[k];
            if (others[k] < 0) { others[k] = v2; break; }
        }
        for (int k = v2; k >= 0; k = others[k]) ++codeSize[k];
    }
    int bits[40] = {};
    for (size_t i = 0; i < n; ++i) if (codeSize[i]) ++bits[codeSize[i]];
    // Lengths over 16 are shortened pairwise: two symbols at length i leave, one takes their
    // prefix at i - 1, and a symbol from a shorter length j becomes two at j + 1.
    for (int i = 39; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0) --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    // The reserved symbol is taken out of the longest length still present.
    int last = 16;
    while (bits[last] == 0) --last;
    bits[last] -= 1; // drop the reserved symbol
    for (int i = 0; i < 16; ++i) counts[i] = static_cast<uint8_t>(bits[i + 1]);
    symbols.clear();
    // Symbols are listed by length, then by class index, without the reserved last index.
    for (int len = 1; len <= 32; ++len)
        for (size_t i = 0; i + 1 < n; ++i) if (codeSize[i] == len) symbols.push_back(static_cast<uint8_t>(i));
}

void putMarker(std::vector<uint8_t>& out, uint8_t marker) {
    out.push_back(0xFF);
    out.push_back(marker);
}
void putU16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

} // namespace

std::vector<uint8_t> encodeLosslessJpeg(const std::vector<uint16_t>& samples, unsigned frameWidth,
                                        unsigned frameHeight, unsigned components,
                                        unsigned precision) {
    const size_t rowLen = static_cast<size_t>(frameWidth) * components;
    if (samples.size() != rowLen * frameHeight) throw std::invalid_argument("encodeLosslessJpeg: size");
    // Predictor 1: the sample to the left; the first column from above; the very first
    // sample of each component from 2^(precision-1).
    std::vector<int> diffs(samples.size());
    for (unsigned y = 0; y < frameHeight; ++y) {
        for (unsigned x = 0; x < frameWidth; ++x) {
            for (unsigned c = 0; c < components; ++c) {
                const size_t at = y * rowLen + x * components + c;
                int pred;
                if (x > 0) pred = samples[at - components];
                else if (y > 0) pred = samples[at - rowLen];
                else pred = 1 << (precision - 1);
                int d = static_cast<int>(samples[at]) - pred;
                // Differences are taken modulo 2^16.
                if (d > 32768) d -= 65536;
                if (d < -32767) d += 65536;
                diffs[at] = d;
            }
        }
    }
    std::vector<long> freq(17, 0);
    for (int d : diffs) ++freq[diffCategory(d)];
    uint8_t counts[16];
    std::vector<uint8_t> symbols;
    fitTable(freq, counts, symbols);
    HuffmanCodes codes(counts, symbols.data());

    std::vector<uint8_t> out;
    putMarker(out, 0xD8);
    putMarker(out, 0xC4);
    // DHT for table class 0, id 0. Its length covers the length word, the class byte, 16 counts
    // and the symbols.
    putU16(out, 2 + 1 + 16 + static_cast<unsigned>(symbols.size()));
    out.push_back(0x00);
    out.insert(out.end(), counts, counts + 16);
    out.insert(out.end(), symbols.begin(), symbols.end());
    putMarker(out, 0xC3);
    // Each component is numbered from 1, with 1 x 1 sampling and quantisation table 0.
    putU16(out, 8 + 3 * components);
    out.push_back(static_cast<uint8_t>(precision));
    putU16(out, frameHeight);
    putU16(out, frameWidth);
    out.push_back(static_cast<uint8_t>(components));
    for (unsigned c = 0; c < components; ++c) {
        out.push_back(static_cast<uint8_t>(c + 1));
        out.push_back(0x11);
        out.push_back(0x00);
    }
    putMarker(out, 0xDA);
    // Every component uses Huffman table 0. The trailing bytes are predictor 1, then 0 and 0 for
    // the end of selection and the point transform.
    putU16(out, 6 + 2 * components);
    out.push_back(static_cast<uint8_t>(components));
    for (unsigned c = 0; c < components; ++c) {
        out.push_back(static_cast<uint8_t>(c + 1));
        out.push_back(0x00);
    }
    out.push_back(1); // predictor
    out.push_back(0);
    out.push_back(0);
    MsbBitWriter writer(true);
    for (int d : diffs) {
        const unsigned cat = diffCategory(d);
        writer.put(codes.code[cat], codes.length[cat]);
        if (cat != 16) writer.put(diffBits(d, cat), cat);
    }
    writer.flush(true);
    out.insert(out.end(), writer.bytes().begin(), writer.bytes().end());
    putMarker(out, 0xD9);
    return out;
}

std::vector<uint8_t> encodeSonyTile(const std::vector<uint16_t>& tile, unsigned tileWidth,
                                    unsigned tileHeight, unsigned precision) {
    // Each 2 x 2 cell becomes one sample of a half-size frame with four components: top-left,
    // top-right, bottom-left, bottom-right. Tile width and height should be even.
    const unsigned w = tileWidth / 2, h = tileHeight / 2;
    std::vector<uint16_t> jpegOrder(tile.size());
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (unsigned k = 0; k < 4; ++k)
                jpegOrder[(static_cast<size_t>(y) * w + x) * 4 + k] =
                    tile[static_cast<size_t>(2 * y + k / 2) * tileWidth + 2 * x + k % 2];
    return encodeLosslessJpeg(jpegOrder, w, h, 4, precision);
}

} // namespace synth
