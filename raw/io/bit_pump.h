#pragma once
// Bit readers over a ByteView with a 64-bit cache: BitPumpMSB (bytes, high bit first),
// BitPumpMSB32 (little-endian 32-bit words, high bit first), BitPumpLSB (bytes, low bit first) and
// BitPumpJPEG (high bit first, FF00 unstuffed, stops at a marker). Value types; not thread-safe.
//
// peek(n) and get(n) take n <= 32 bits. fill() tops the cache up to at least 32 bits, loading four
// bytes at a time while enough remain and single bytes near the end. Past the end of the data the
// pump supplies zero bits up to kSlackBits, then throws RawError(Truncated): a decoder's hot loop
// needs no bounds test of its own and a corrupt stream cannot make it run forever.

#include "raw/io/byte_stream.h"
#include "raw/io/byte_view.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace raw {

namespace bitpump_detail {

inline std::uint64_t lowMask(unsigned n) { return (std::uint64_t(1) << n) - 1; }

// Shared cache logic. Derived classes supply refill(), which must leave m_fill >= 32 or throw.
// Low bit first, the next bit is the cache's lowest; high bit first, its highest, with the bits
// below the cached ones zero, so that reading the next n bits is one shift by a constant.
template <class Derived, bool kLowBitFirst>
class BitPumpBase {
public:
    static constexpr unsigned kSlackBits = 64;

    // Ensures at least 32 bits are cached.
    void fill() {
        if (m_fill < 32)
            static_cast<Derived*>(this)->refill();
    }

    // The next n (0..32) bits without consuming them, first bit in the highest place.
    std::uint32_t peek(unsigned n) {
        assert(n <= 32);
        if (m_fill < n)
            static_cast<Derived*>(this)->refill();
        return cachedValue(n);
    }

    // Consumes n (0..32) bits.
    void skip(unsigned n) {
        assert(n <= 32);
        if (m_fill < n)
            static_cast<Derived*>(this)->refill();
        drop(n);
    }

    std::uint32_t get(unsigned n) {
        const std::uint32_t v = peek(n);
        skip(n);
        return v;
    }

    // As peek and skip, for n no larger than the bits cached (after fill(): up to 32); the hot
    // loops of the decoders use them to save the refill test.
    std::uint32_t peekCached(unsigned n) const {
        assert(n <= m_fill);
        return cachedValue(n);
    }
    void skipCached(unsigned n) {
        assert(n <= m_fill);
        drop(n);
    }

    // Drops the bits up to the next byte boundary of the input.
    void alignToByte() { skip(m_fill % 8); }

    // Bits cached but not yet consumed.
    unsigned cachedBits() const { return m_fill; }

    // Bytes of the input not yet loaded into the cache.
    std::size_t remainingBytes() const { return m_view.size() - m_pos; }

    // True once zero bits past the end of the data have been supplied.
    bool pastEnd() const { return m_padded != 0; }

protected:
    // The view's bytes are taken once, here: the refills are pointer reads.
    explicit BitPumpBase(ByteView view) : m_view(view), m_bytes(view.data()) {}

    // Supplies 32 zero bits past the end, or throws once the slack is used up.
    void padWithZeros() {
        m_padded += 32;
        if (m_padded > kSlackBits)
            throwTruncated("bit stream of " + std::to_string(m_view.size()) +
                           " bytes read past its end");
        push32(0);
    }

    // Both append behind the cached bits; they are called with fewer than 32 bits cached.
    void push32(std::uint32_t word) {
        assert(m_fill <= 32);
        if constexpr (kLowBitFirst)
            m_cache |= std::uint64_t(word) << m_fill;
        else
            m_cache |= std::uint64_t(word) << (32 - m_fill);
        m_fill += 32;
    }

    void push8(std::uint8_t byte) {
        assert(m_fill <= 56);
        if constexpr (kLowBitFirst)
            m_cache |= std::uint64_t(byte) << m_fill;
        else
            m_cache |= std::uint64_t(byte) << (56 - m_fill);
        m_fill += 8;
    }

    // The next n (0..32) cached bits, first bit highest.
    std::uint32_t cachedValue(unsigned n) const {
        if constexpr (kLowBitFirst)
            return static_cast<std::uint32_t>(m_cache & lowMask(n));
        else
            return static_cast<std::uint32_t>(m_cache >> (63 - n) >> 1);
    }

    void drop(unsigned n) {
        if constexpr (kLowBitFirst)
            m_cache >>= n;
        else
            m_cache <<= n;
        m_fill -= n;
    }

    ByteView m_view;
    const std::uint8_t* m_bytes;
    std::size_t m_pos = 0;
    std::uint64_t m_cache = 0;
    unsigned m_fill = 0;
    unsigned m_padded = 0;
};

} // namespace bitpump_detail

class BitPumpMSB : public bitpump_detail::BitPumpBase<BitPumpMSB, false> {
public:
    explicit BitPumpMSB(ByteView view) : BitPumpBase(view) {}
    explicit BitPumpMSB(const ByteStream& stream) : BitPumpBase(stream.view().sub(stream.position())) {}

    // Called with fewer than 32 bits cached: four whole bytes inline, the end in the loop.
    void refill() {
        if (m_view.size() - m_pos >= 4) {
            push32(loadU32(m_bytes + m_pos, ByteOrder::Big));
            m_pos += 4;
            return;
        }
        refillBytes();
    }

private:
    [[gnu::noinline]] void refillBytes() {
        const std::uint8_t* p = m_bytes;
        while (m_fill < 32) {
            if (m_view.size() - m_pos >= 4) {
                push32(loadU32(p + m_pos, ByteOrder::Big));
                m_pos += 4;
            } else if (m_pos < m_view.size()) {
                push8(p[m_pos++]);
            } else {
                padWithZeros();
            }
        }
    }
};

class BitPumpMSB32 : public bitpump_detail::BitPumpBase<BitPumpMSB32, false> {
public:
    explicit BitPumpMSB32(ByteView view) : BitPumpBase(view) {}
    explicit BitPumpMSB32(const ByteStream& stream) : BitPumpBase(stream.view().sub(stream.position())) {}

    void refill() {
        const std::uint8_t* p = m_bytes;
        while (m_fill < 32) {
            const std::size_t left = m_view.size() - m_pos;
            if (left >= 4) {
                push32(loadU32(p + m_pos, ByteOrder::Little));
                m_pos += 4;
            } else if (left > 0) {
                // A last partial word: its missing high bytes read as zero.
                std::uint32_t word = 0;
                for (std::size_t i = 0; i < left; ++i)
                    word |= std::uint32_t(p[m_pos + i]) << (8 * i);
                m_pos += left;
                push32(word);
            } else {
                padWithZeros();
            }
        }
    }
};

class BitPumpLSB : public bitpump_detail::BitPumpBase<BitPumpLSB, true> {
public:
    explicit BitPumpLSB(ByteView view) : BitPumpBase(view) {}
    explicit BitPumpLSB(const ByteStream& stream) : BitPumpBase(stream.view().sub(stream.position())) {}

    void refill() {
        const std::uint8_t* p = m_bytes;
        while (m_fill < 32) {
            if (m_view.size() - m_pos >= 4) {
                push32(loadU32(p + m_pos, ByteOrder::Little));
                m_pos += 4;
            } else if (m_pos < m_view.size()) {
                push8(p[m_pos++]);
            } else {
                padWithZeros();
            }
        }
    }
};

// Entropy-coded JPEG data: a 0xFF data byte is followed by a stuffed 0x00 that is dropped; 0xFF
// followed by anything else is a marker, where the data ends (zero bits follow, as past the end).
class BitPumpJPEG : public bitpump_detail::BitPumpBase<BitPumpJPEG, false> {
public:
    explicit BitPumpJPEG(ByteView view) : BitPumpBase(view) {}
    explicit BitPumpJPEG(const ByteStream& stream) : BitPumpBase(stream.view().sub(stream.position())) {}

    // Called with fewer than 32 bits cached. Four bytes without a 0xFF, with more data behind
    // them, go in whole on the inline path; stuffed bytes, markers and the end take the loop.
    void refill() {
        if (!m_atMarker && m_view.size() - m_pos >= 8) {
            const std::uint32_t word = loadU32(m_bytes + m_pos, ByteOrder::Big);
            const std::uint32_t inverted = ~word;
            if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
                push32(word);
                m_pos += 4;
                return;
            }
        }
        refillBytes();
    }

    // True when the data ended at a marker rather than at the end of the view.
    bool atMarker() const { return m_atMarker; }

    // Offset of the first byte not yet loaded; at a marker, the offset of its 0xFF.
    std::size_t bytePosition() const { return m_pos; }

    // Moves past a restart marker (FFD0..FFD7) that ended the data and starts afresh after it.
    void restart() {
        if (!m_atMarker || m_pos + 1 >= m_view.size() || (m_bytes[m_pos + 1] & 0xF8) != 0xD0)
            throw RawError(RawErrorKind::Corrupt, "JPEG: restart marker missing");
        m_pos += 2;
        m_atMarker = false;
        m_cache = 0;
        m_fill = 0;
        m_padded = 0;
    }

private:
    // The general loop: single bytes, stuffed 0xFF 0x00 pairs, a marker, the end of the data.
    [[gnu::noinline]] void refillBytes() {
        const std::uint8_t* p = m_bytes;
        while (m_fill < 32) {
            if (!m_atMarker && m_view.size() - m_pos >= 8) {
                const std::uint32_t word = loadU32(p + m_pos, ByteOrder::Big);
                // No 0xFF among the four bytes (no zero byte in ~word): take them whole.
                const std::uint32_t inverted = ~word;
                if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
                    push32(word);
                    m_pos += 4;
                    continue;
                }
            }
            if (m_atMarker || m_pos >= m_view.size()) {
                padWithZeros();
                continue;
            }
            const std::uint8_t byte = p[m_pos];
            if (byte != 0xFF) {
                push8(byte);
                ++m_pos;
            } else if (m_pos + 1 < m_view.size() && p[m_pos + 1] == 0x00) {
                push8(0xFF);
                m_pos += 2;
            } else {
                m_atMarker = true; // a marker (or a lone 0xFF at the very end)
            }
        }
    }

    bool m_atMarker = false;
};

} // namespace raw
