/*
 * Builds a canonical Huffman code from counts per length. It checks the counts against the symbols
 * and fills two 2048-slot tables that resolve codes of up to 11 bits at once, plus per-length
 * bounds for the slow path of longer codes.
 */
#include "raw/io/huffman_table.h"

#include <string>

namespace raw {

HuffmanTable::HuffmanTable(const std::array<std::uint8_t, 16>& counts,
                           const std::vector<std::uint8_t>& symbols)
    : m_symbols(symbols), m_symbolLookup(1u << kLookupBits, 0),
      m_differenceLookup(1u << kLookupBits, 0) {
    std::size_t total = 0;
    for (std::uint8_t c : counts)
        total += c;
    if (total == 0)
        throwCorrupt("Huffman: empty table");
    if (total != symbols.size())
        throwCorrupt("Huffman: " + std::to_string(total) + " codes but " +
                     std::to_string(symbols.size()) + " symbols");

    // Canonical codes: each length continues from the previous length's next code, doubled.
    std::int32_t code = 0;
    std::int32_t index = 0;
    m_maxCode.fill(-1);
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        const std::int32_t count = counts[length - 1];
        // The codes of one length cannot exceed the 2^length values: at length 1 a count of 3
        // gives 0 + 3 > 2 and throws.
        if (code + count > (1 << length))
            throwCorrupt("Huffman: over-subscribed at code length " + std::to_string(length));
        // slowSymbol adds this to a code of this length to get the code's index in m_symbols.
        m_valueOffset[length] = index - code;
        if (count > 0)
            m_maxCode[length] = code + count - 1;
        for (std::int32_t i = 0; i < count; ++i, ++code, ++index) {
            if (length > kLookupBits)
                continue;
            const std::uint8_t symbol = symbols[static_cast<std::size_t>(index)];
            const unsigned spare = kLookupBits - length;
            // Every slot whose top bits are this code maps to it. For code 101 of length 3, spare
            // is 8, so slots 0x500 through 0x5FF (256 of them) are filled.
            const std::uint32_t first = static_cast<std::uint32_t>(code) << spare;
            for (std::uint32_t fill = 0; fill < (1u << spare); ++fill) {
                const std::uint32_t slot = first | fill;
                m_symbolLookup[slot] = static_cast<std::uint16_t>((length << 8) | symbol);
                // In lossless JPEG the symbol is the bit length of the difference that follows the
                // code.
                const unsigned valueBits = symbol;
                if (valueBits < 16 && length + valueBits <= kLookupBits) {
                    // The value bits follow the code inside this slot.
                    std::int32_t value = 0;
                    if (valueBits > 0) {
                        const std::int32_t raw =
                            static_cast<std::int32_t>((slot >> (spare - valueBits)) &
                                                      ((1u << valueBits) - 1));
                        // A leading 0 marks a negative value. With a 2-bit code, symbol 3 and
                        // value bits 010, raw is 2, giving 2 - 8 + 1 = -5.
                        value = (raw & (1 << (valueBits - 1))) ? raw
                                                               : raw - (1 << valueBits) + 1;
                    }
                    m_differenceLookup[slot] = static_cast<std::int32_t>(
                        static_cast<std::uint32_t>(value) << 16 |
                        static_cast<std::uint32_t>(kWholeDifference) | (length + valueBits));
                } else {
                    // Only the code fits in the slot, so decodeDifference reads the value bits
                    // from the pump itself.
                    m_differenceLookup[slot] = static_cast<std::int32_t>((symbol << 16) | length);
                }
            }
        }
        // Doubling gives the first code of the next length.
        code <<= 1;
    }
}

HuffmanTable HuffmanTable::fromJpegStream(ByteStream& stream) {
    std::array<std::uint8_t, 16> counts{};
    std::size_t total = 0;
    for (auto& c : counts) {
        c = stream.getU8();
        total += c;
    }
    // Each count can reach 255, so the total is limited before the body is read.
    if (total > 256)
        throwCorrupt("Huffman: " + std::to_string(total) + " symbols in one table");
    const ByteView body = stream.getBytes(total);
    return HuffmanTable(counts, std::vector<std::uint8_t>(body.data(), body.data() + body.size()));
}

} // namespace raw
