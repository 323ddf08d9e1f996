#include "ljpeg_encoder.h"

#include "dng/dng_exceptions.h"

#include <algorithm>
#include <cstring>

// Stream layout: SOI, DHT (one DC table, class 0 id 0), SOF3 (precision, height, width, one
// component id 1 sampled 1x1), SOS (component 1 with table 0, Ss = 1 selects predictor Ra,
// Se = 0, Ah/Al = 0), entropy-coded data with 0xFF bytes followed by a stuffed 0x00, EOI.
// Predictor per sample: the first sample of the tile uses 2^(P-1); the rest of the first row
// uses the left neighbour; the first column uses the sample above; all others the left one.
// Differences are taken modulo 2^16; category 16 (difference 32768) carries no extra bits.

namespace dng_detail {

namespace {

inline std::uint32_t category(std::uint16_t diff) {
    const int d = static_cast<std::int16_t>(diff);
    const unsigned magnitude = static_cast<unsigned>(d < 0 ? -d : d);
    return magnitude == 0 ? 0u : 32u - static_cast<std::uint32_t>(__builtin_clz(magnitude));
}

class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : m_out(out) {}

    // Appends the low `count` bits of `bits` (count <= 31).
    inline void put(std::uint32_t bits, std::uint32_t count) {
        m_acc = (m_acc << count) | bits;
        m_count += count;
        if (m_count >= 32) {
            m_count -= 32;
            emitWord(static_cast<std::uint32_t>(m_acc >> m_count));
        }
    }

    // Pads the last byte with one bits and returns the end of the data.
    std::uint8_t* finish() {
        while (m_count >= 8) {
            m_count -= 8;
            emitByte(static_cast<std::uint8_t>(m_acc >> m_count));
        }
        if (m_count > 0) {
            const auto pad = 8 - m_count;
            emitByte(static_cast<std::uint8_t>(((m_acc << pad) | ((1u << pad) - 1)) & 0xFF));
            m_count = 0;
        }
        return m_out;
    }

private:
    inline void emitByte(std::uint8_t byte) {
        *m_out++ = byte;
        if (byte == 0xFF)
            *m_out++ = 0x00;
    }
    inline void emitWord(std::uint32_t word) {
        // Fast path: no 0xFF byte in the word, so no stuffing is needed.
        const std::uint32_t inverted = ~word;
        if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
            m_out[0] = static_cast<std::uint8_t>(word >> 24);
            m_out[1] = static_cast<std::uint8_t>(word >> 16);
            m_out[2] = static_cast<std::uint8_t>(word >> 8);
            m_out[3] = static_cast<std::uint8_t>(word);
            m_out += 4;
            return;
        }
        emitByte(static_cast<std::uint8_t>(word >> 24));
        emitByte(static_cast<std::uint8_t>(word >> 16));
        emitByte(static_cast<std::uint8_t>(word >> 8));
        emitByte(static_cast<std::uint8_t>(word));
    }

    std::uint8_t* m_out;
    std::uint64_t m_acc = 0;
    std::uint32_t m_count = 0;
};

void putU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

} // namespace

void huffmanCodeLengths(const std::uint32_t (&counts)[17], std::uint8_t (&lengths)[17]) {
    // Symbol 17 is a reserved one with count 1, so no real code is all ones.
    constexpr int kSymbols = 18;
    std::uint64_t freq[kSymbols];
    int codeSize[kSymbols] = {};
    int others[kSymbols];
    for (int i = 0; i < 17; ++i)
        freq[i] = counts[i];
    freq[17] = 1;
    for (int i = 0; i < kSymbols; ++i)
        others[i] = -1;

    // Repeatedly merge the two least frequent trees; ties take the higher symbol first.
    for (;;) {
        int v1 = -1;
        for (int i = 0; i < kSymbols; ++i)
            if (freq[i] != 0 && (v1 < 0 || freq[i] <= freq[v1]))
                v1 = i;
        int v2 = -1;
        for (int i = 0; i < kSymbols; ++i)
            if (i != v1 && freq[i] != 0 && (v2 < 0 || freq[i] <= freq[v2]))
                v2 = i;
        if (v2 < 0)
            break;
        freq[v1] += freq[v2];
        freq[v2] = 0;
        ++codeSize[v1];
        int chain = v1;
        while (others[chain] >= 0) {
            chain = others[chain];
            ++codeSize[chain];
        }
        others[chain] = v2;
        ++codeSize[v2];
        chain = v2;
        while (others[chain] >= 0) {
            chain = others[chain];
            ++codeSize[chain];
        }
    }

    // Count codes per length and shorten everything above 16 bits.
    int bits[40] = {};
    for (int i = 0; i < kSymbols; ++i)
        if (codeSize[i] > 0)
            ++bits[codeSize[i]];
    for (int i = 39; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    int longest = 16;
    while (longest > 0 && bits[longest] == 0)
        --longest;
    bits[longest] -= 1; // drop the reserved symbol's code

    // Hand out the lengths again: shorter codes to more frequent symbols (sorted by the original
    // code size, ties by symbol number), the reserved symbol excluded.
    int order[17];
    int used = 0;
    for (int size = 1; size < 40; ++size)
        for (int i = 0; i < 17; ++i)
            if (codeSize[i] == size)
                order[used++] = i;
    std::memset(lengths, 0, sizeof lengths);
    int next = 0;
    for (int length = 1; length <= 16; ++length)
        for (int k = 0; k < bits[length] && next < used; ++k)
            lengths[order[next++]] = static_cast<std::uint8_t>(length);
}

void LjpegEncoder::encode(const std::uint16_t* samples, std::ptrdiff_t rowStep,
                          std::uint32_t validWidth, std::uint32_t validHeight,
                          std::uint32_t tileWidth, std::uint32_t tileHeight,
                          std::uint32_t precision, std::vector<std::uint8_t>& out) {
    if (validWidth == 0 || validHeight == 0 || validWidth > tileWidth ||
        validHeight > tileHeight || tileWidth > 65535 || tileHeight > 65535 || precision < 2 ||
        precision > 16)
        ThrowProgramError("Lossless JPEG: invalid tile geometry");

    const std::size_t count = static_cast<std::size_t>(tileWidth) * tileHeight;
    if (m_diffs.size() < count) {
        m_diffs.resize(count);
        m_categories.resize(count);
    }
    // Four interleaved histograms, so that runs of one category do not wait on one counter.
    std::uint32_t partial[4][17] = {};

    // Pass 1: differences and their categories. Padding columns repeat the last valid sample,
    // so their difference to the left neighbour is 0; padding rows repeat the last valid row.
    const std::uint16_t* above = nullptr;
    for (std::uint32_t row = 0; row < tileHeight; ++row) {
        const std::uint16_t* line = samples + static_cast<std::ptrdiff_t>(std::min(row, validHeight - 1)) * rowStep;
        std::uint16_t* diff = m_diffs.data() + static_cast<std::size_t>(row) * tileWidth;
        std::uint8_t* cat = m_categories.data() + static_cast<std::size_t>(row) * tileWidth;
        const std::uint16_t first = above != nullptr ? above[0]
                                                     : static_cast<std::uint16_t>(1u << (precision - 1));
        diff[0] = static_cast<std::uint16_t>(line[0] - first);
        cat[0] = static_cast<std::uint8_t>(category(diff[0]));
        ++partial[0][cat[0]];
        for (std::uint32_t col = 1; col < validWidth; ++col) {
            const auto d = static_cast<std::uint16_t>(line[col] - line[col - 1]);
            const auto c = static_cast<std::uint8_t>(category(d));
            diff[col] = d;
            cat[col] = c;
            ++partial[col & 3][c];
        }
        if (tileWidth > validWidth) {
            std::memset(diff + validWidth, 0, (tileWidth - validWidth) * sizeof(std::uint16_t));
            std::memset(cat + validWidth, 0, tileWidth - validWidth);
            partial[0][0] += tileWidth - validWidth;
        }
        above = line;
    }
    std::uint32_t histogram[17];
    for (int i = 0; i < 17; ++i)
        histogram[i] = partial[0][i] + partial[1][i] + partial[2][i] + partial[3][i];

    std::uint8_t lengths[17];
    huffmanCodeLengths(histogram, lengths);

    // Canonical codes: by length, then by symbol number within a length.
    std::uint32_t codes[17] = {};
    std::uint8_t symbolsByLength[17];
    std::uint8_t countsPerLength[17] = {};
    int symbolCount = 0;
    {
        std::uint32_t code = 0;
        for (std::uint32_t length = 1; length <= 16; ++length) {
            for (std::uint32_t symbol = 0; symbol < 17; ++symbol) {
                if (lengths[symbol] != length)
                    continue;
                codes[symbol] = code++;
                symbolsByLength[symbolCount++] = static_cast<std::uint8_t>(symbol);
                ++countsPerLength[length];
            }
            code <<= 1;
        }
    }

    // Headers.
    out.push_back(0xFF);
    out.push_back(0xD8); // SOI
    out.push_back(0xFF);
    out.push_back(0xC4); // DHT
    putU16(out, static_cast<std::uint32_t>(2 + 1 + 16 + symbolCount));
    out.push_back(0x00); // class 0 (DC / lossless), table 0
    for (std::uint32_t length = 1; length <= 16; ++length)
        out.push_back(countsPerLength[length]);
    out.insert(out.end(), symbolsByLength, symbolsByLength + symbolCount);
    out.push_back(0xFF);
    out.push_back(0xC3); // SOF3
    putU16(out, 11);
    out.push_back(static_cast<std::uint8_t>(precision));
    putU16(out, tileHeight);
    putU16(out, tileWidth);
    out.push_back(1);    // one component
    out.push_back(1);    // component id
    out.push_back(0x11); // 1x1 sampling
    out.push_back(0);    // no quantisation table
    out.push_back(0xFF);
    out.push_back(0xDA); // SOS
    putU16(out, 8);
    out.push_back(1);    // one component in the scan
    out.push_back(1);    // component id
    out.push_back(0x00); // Huffman table 0
    out.push_back(1);    // predictor 1 (left neighbour)
    out.push_back(0);    // Se
    out.push_back(0);    // Ah/Al: no point transform

    // Pass 2: entropy-coded data. Worst case 32 bits per sample, doubled by stuffing.
    // The scratch is not initialised, so a tile costs no clearing of its worst-case size.
    const std::size_t worstCase = count * 8 + 16;
    if (m_scratchSize < worstCase) {
        m_scratch.reset(new std::uint8_t[worstCase]);
        m_scratchSize = worstCase;
    }
    BitWriter writer(m_scratch.get());
    // Code and extra bits of each sample in one put. Category 0 and 16 have no extra bits;
    // negative differences send their value minus 1 in ssss bits (ones' complement).
    const std::uint16_t* diffs = m_diffs.data();
    const std::uint8_t* categories = m_categories.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t ssss = categories[i];
        const int d = static_cast<std::int16_t>(diffs[i]);
        const std::uint32_t extraBits = ssss & 15; // 16 -> 0
        const std::uint32_t extra =
            static_cast<std::uint32_t>(d < 0 ? d - 1 : d) & ((1u << extraBits) - 1);
        writer.put((codes[ssss] << extraBits) | extra, lengths[ssss] + extraBits);
    }
    const std::uint8_t* end = writer.finish();
    const std::uint8_t* begin = m_scratch.get();
    out.reserve(out.size() + static_cast<std::size_t>(end - begin) + 2);
    out.insert(out.end(), begin, end);
    out.push_back(0xFF);
    out.push_back(0xD9); // EOI
}

} // namespace dng_detail
