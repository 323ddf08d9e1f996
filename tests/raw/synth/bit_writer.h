#pragma once
// Bit writers that build compressed test payloads: MSB-first (optionally with the FF 00 byte
// stuffing of JPEG entropy data) and LSB-first. Not thread-safe; each owns its byte buffer.

#include <cstdint>
#include <vector>

namespace synth {

class MsbBitWriter {
public:
    explicit MsbBitWriter(bool stuffFF = false) : m_stuffFF(stuffFF) {}

    // Appends the low `count` bits of `value`, most significant first (count <= 32).
    void put(uint32_t value, unsigned count) {
        if (count == 0) return;
        m_acc = (m_acc << count) | (value & (0xFFFFFFFFu >> (32 - count)));
        m_used += count;
        while (m_used >= 8) {
            m_used -= 8;
            emitByte(static_cast<uint8_t>(m_acc >> m_used));
        }
    }

    // Pads the last byte with `one` bits (JPEG pads with ones, the Nikon and Pentax streams
    // with zeros).
    void flush(bool one = false) {
        if (m_used != 0) put(one ? 0xFFu : 0u, 8 - m_used);
    }

    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    void emitByte(uint8_t byte) {
        m_bytes.push_back(byte);
        if (m_stuffFF && byte == 0xFF) m_bytes.push_back(0x00);
    }

    bool m_stuffFF;
    uint64_t m_acc = 0;
    unsigned m_used = 0;
    std::vector<uint8_t> m_bytes;
};

class LsbBitWriter {
public:
    // Appends the low `count` bits of `value`, least significant first (count <= 32).
    void put(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            if (m_used == 0) m_bytes.push_back(0);
            m_bytes.back() = static_cast<uint8_t>(m_bytes.back() | (((value >> i) & 1u) << m_used));
            m_used = (m_used + 1) & 7u;
        }
    }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    unsigned m_used = 0;
    std::vector<uint8_t> m_bytes;
};

// Code and length of each symbol of a JPEG-style table (counts of codes per length 1..16,
// then the symbols in code order). A symbol listed twice keeps its first (shortest) code.
struct HuffmanCodes {
    uint32_t code[256] = {};
    uint8_t length[256] = {};

    HuffmanCodes(const uint8_t counts[16], const uint8_t* symbols) {
        uint32_t next = 0;
        unsigned k = 0;
        for (unsigned len = 1; len <= 16; ++len) {
            for (unsigned i = 0; i < counts[len - 1]; ++i, ++k, ++next) {
                const uint8_t s = symbols[k];
                if (length[s] == 0) {
                    code[s] = next;
                    length[s] = static_cast<uint8_t>(len);
                }
            }
            next <<= 1;
        }
    }
    bool has(unsigned symbol) const { return length[symbol] != 0; }
};

// Number of magnitude bits of a prediction difference (0 for 0), as lossless JPEG counts them.
inline unsigned diffCategory(int diff) {
    unsigned magnitude = static_cast<unsigned>(diff < 0 ? -diff : diff);
    unsigned bits = 0;
    while (magnitude != 0) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

// The `category` bits that carry `diff`: the value itself when positive, else diff - 1 in
// ones' complement style (diff + 2^category - 1).
inline uint32_t diffBits(int diff, unsigned category) {
    if (diff >= 0) return static_cast<uint32_t>(diff);
    return static_cast<uint32_t>(diff + (1 << category) - 1);
}

} // namespace synth
