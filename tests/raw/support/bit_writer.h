#pragma once
// Test-side writers that mirror the library's readers: BitWriter packs bits in the orders the
// pumps read (with JPEG FF00 stuffing), HuffmanEncoder turns JPEG-style tables into codes.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace rawtest {

enum class BitOrder { Msb, Msb32, Lsb, Jpeg };

class BitWriter {
public:
    explicit BitWriter(BitOrder order) : m_order(order) {}

    // Appends the low n bits of value (n <= 32), first bit the highest.
    void put(std::uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;)
            putBit((value >> i) & 1u);
    }

    // Pads to the byte (or, for Msb32, the word) boundary with pad bits and returns the bytes.
    std::vector<std::uint8_t> finish(unsigned padBit = 0) {
        const unsigned unit = m_order == BitOrder::Msb32 ? 32 : 8;
        while (m_count % unit != 0)
            putBit(padBit);
        return m_bytes;
    }

private:
    void putBit(std::uint32_t bit) {
        const unsigned unit = m_order == BitOrder::Msb32 ? 32 : 8;
        m_acc |= std::uint64_t(bit)
                 << (m_order == BitOrder::Lsb ? (m_count % unit) : (unit - 1 - m_count % unit));
        ++m_count;
        if (m_count % unit == 0) {
            if (m_order == BitOrder::Msb32) {
                for (int i = 0; i < 4; ++i)
                    m_bytes.push_back(static_cast<std::uint8_t>(m_acc >> (8 * i)));
            } else {
                m_bytes.push_back(static_cast<std::uint8_t>(m_acc));
                if (m_order == BitOrder::Jpeg && m_acc == 0xFF)
                    m_bytes.push_back(0x00);
            }
            m_acc = 0;
        }
    }

    BitOrder m_order;
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_acc = 0;
    std::uint64_t m_count = 0;
};

// Canonical codes of a JPEG-style table: code and length per symbol.
class HuffmanEncoder {
public:
    HuffmanEncoder(const std::array<std::uint8_t, 16>& counts, const std::vector<std::uint8_t>& symbols) {
        std::uint32_t code = 0;
        std::size_t index = 0;
        for (unsigned length = 1; length <= 16; ++length) {
            for (unsigned i = 0; i < counts[length - 1]; ++i, ++code, ++index)
                m_codes[symbols.at(index)] = {code, length};
            code <<= 1;
        }
    }

    void putSymbol(BitWriter& w, std::uint8_t symbol) const {
        const auto& c = m_codes[symbol];
        if (c.second == 0)
            throw std::logic_error("symbol without a code");
        w.put(c.first, c.second);
    }

    // A lossless-JPEG difference: its bit-length symbol, then the value bits.
    void putDifference(BitWriter& w, int diff) const {
        unsigned bits = 0;
        for (int magnitude = diff < 0 ? -diff : diff; magnitude != 0; magnitude >>= 1)
            ++bits;
        if (diff == 32768 || diff == -32768) {
            putSymbol(w, 16);
            return;
        }
        putSymbol(w, static_cast<std::uint8_t>(bits));
        if (bits > 0)
            w.put(static_cast<std::uint32_t>(diff < 0 ? diff + (1 << bits) - 1 : diff), bits);
    }

private:
    std::array<std::pair<std::uint32_t, unsigned>, 256> m_codes{};
};

// The usual lossless-JPEG difference table: bit lengths 0..16 with codes of 2 to 9 bits.
inline std::pair<std::array<std::uint8_t, 16>, std::vector<std::uint8_t>> standardDifferenceTable() {
    return {{0, 1, 4, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0},
            {6, 4, 5, 3, 7, 8, 2, 9, 1, 10, 11, 0, 12, 13, 14, 15, 16}};
}

} // namespace rawtest
