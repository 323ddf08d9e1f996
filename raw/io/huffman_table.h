#pragma once
// HuffmanTable: a canonical JPEG-style Huffman code built from counts per code length (1..16) and
// symbols; decodes through an 11-bit lookup table with a slow path for longer codes.
// Immutable after construction; one table may be shared by threads (each with its own pump).

#include "raw/io/bit_pump.h"
#include "raw/raw_error.h"

#include <array>
#include <cstdint>
#include <vector>

namespace raw {

class HuffmanTable {
public:
    static constexpr unsigned kLookupBits = 11;
    static constexpr unsigned kMaxCodeLength = 16;

    // counts[i] is the number of codes of length i + 1. Throws RawError(Corrupt) when the table
    // is empty, over-subscribed or does not list exactly one symbol per code.
    HuffmanTable(const std::array<std::uint8_t, 16>& counts, const std::vector<std::uint8_t>& symbols);

    // Reads a JPEG table body (16 counts, then the symbols) from the stream.
    static HuffmanTable fromJpegStream(ByteStream& stream);

    std::size_t symbolCount() const { return m_symbols.size(); }

    // Decodes one symbol.
    template <class Pump>
    std::uint8_t decodeSymbol(Pump& pump) const {
        pump.fill();
        const std::uint16_t entry = m_symbolLookup[pump.peek(kLookupBits)];
        if (entry != 0) {
            pump.skip(entry >> 8);
            return static_cast<std::uint8_t>(entry & 0xFF);
        }
        return slowSymbol(pump);
    }

    // Decodes one lossless-JPEG difference: a symbol giving the bit length L, then L bits holding
    // the value (a leading 0 bit marks a negative value). L = 16 means 32768 with no extra bits.
    // After fill() at least 32 bits are cached: enough for a code (16 bits at most) and its
    // value bits (15 at most), so no further refill test is needed. Always inlined: the decoding
    // loops keep the pump's cache in registers only when it is.
    template <class Pump>
    [[gnu::always_inline]] std::int32_t decodeDifference(Pump& pump) const {
        pump.fill();
        const std::int32_t entry = m_differenceLookup[pump.peekCached(kLookupBits)];
        const unsigned length = static_cast<unsigned>(entry) & 0xFF;
        if (entry & kWholeDifference) {
            pump.skipCached(length);
            return entry >> 16;
        }
        unsigned bits;
        if (length != 0) {
            pump.skipCached(length);
            bits = static_cast<unsigned>(entry >> 16) & 0xFF;
        } else {
            bits = slowSymbol(pump);
        }
        if (bits == 0)
            return 0;
        if (bits >= 16)
            return 32768;
        const std::int32_t raw = static_cast<std::int32_t>(pump.peekCached(bits));
        pump.skipCached(bits);
        return (raw & (1 << (bits - 1))) ? raw : raw - (1 << bits) + 1;
    }

    // The signed value of a difference whose bit length is bits (read from the pump).
    template <class Pump>
    static std::int32_t extend(Pump& pump, unsigned bits) {
        if (bits == 0)
            return 0;
        if (bits >= 16)
            return 32768;
        const std::int32_t raw = static_cast<std::int32_t>(pump.get(bits));
        return (raw & (1 << (bits - 1))) ? raw : raw - (1 << bits) + 1;
    }

private:
    static constexpr std::int32_t kWholeDifference = 0x100;

    template <class Pump>
    std::uint8_t slowSymbol(Pump& pump) const {
        for (unsigned length = kLookupBits + 1; length <= kMaxCodeLength; ++length) {
            const std::int32_t code = static_cast<std::int32_t>(pump.peek(length));
            if (code <= m_maxCode[length]) {
                pump.skip(length);
                return m_symbols[static_cast<std::size_t>(m_valueOffset[length] + code)];
            }
        }
        throw RawError(RawErrorKind::Corrupt, "Huffman: invalid code in the bit stream");
    }

    std::vector<std::uint8_t> m_symbols;
    // Per length: the largest code of that length (-1 if none) and the offset that turns a
    // code into an index into m_symbols.
    std::array<std::int32_t, kMaxCodeLength + 1> m_maxCode{};
    std::array<std::int32_t, kMaxCodeLength + 1> m_valueOffset{};
    // Indexed by the next kLookupBits bits: (code length << 8) | symbol, 0 for a longer code.
    std::vector<std::uint16_t> m_symbolLookup;
    // Indexed likewise: (difference << 16) | kWholeDifference | consumed bits when the code and
    // its value bits fit in the lookup; (symbol << 16) | code length when only the code does;
    // 0 for a longer code.
    std::vector<std::int32_t> m_differenceLookup;
};

} // namespace raw
