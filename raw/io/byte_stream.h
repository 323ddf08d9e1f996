#pragma once
// ByteStream: a ByteView with a read position and a byte order; every read is bounds-checked and
// throws RawError(Truncated) past the end. A value type: copy it to keep a position.

#include "raw/io/byte_view.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace raw {

enum class ByteOrder { Little, Big };

inline std::uint16_t loadU16(const std::uint8_t* p, ByteOrder order) {
    return order == ByteOrder::Little ? static_cast<std::uint16_t>(p[0] | (p[1] << 8))
                                      : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t loadU32(const std::uint8_t* p, ByteOrder order) {
    if (order == ByteOrder::Little)
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
               (std::uint32_t(p[3]) << 24);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
           (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

class ByteStream {
public:
    ByteStream() = default;
    explicit ByteStream(ByteView view, ByteOrder order = ByteOrder::Little)
        : m_view(view), m_order(order) {}

    ByteView view() const { return m_view; }
    ByteOrder order() const { return m_order; }
    void setOrder(ByteOrder order) { m_order = order; }
    std::size_t position() const { return m_pos; }
    std::size_t size() const { return m_view.size(); }
    std::size_t remaining() const { return m_view.size() - m_pos; }

    void seek(std::size_t pos) {
        if (pos > m_view.size())
            throwTruncated("seek to " + std::to_string(pos) + " past the end of " +
                               std::to_string(m_view.size()) + " bytes",
                           m_view.sourceEnd(pos, 0));
        m_pos = pos;
    }
    void skip(std::size_t count) {
        need(count);
        m_pos += count;
    }

    std::uint8_t peekU8() const {
        need(1);
        return *m_view.bytes(m_pos, 1);
    }
    std::uint16_t peekU16() const {
        need(2);
        return loadU16(m_view.bytes(m_pos, 2), m_order);
    }
    std::uint32_t peekU32() const {
        need(4);
        return loadU32(m_view.bytes(m_pos, 4), m_order);
    }

    std::uint8_t getU8() {
        const std::uint8_t v = peekU8();
        m_pos += 1;
        return v;
    }
    std::uint16_t getU16() {
        const std::uint16_t v = peekU16();
        m_pos += 2;
        return v;
    }
    std::uint32_t getU32() {
        const std::uint32_t v = peekU32();
        m_pos += 4;
        return v;
    }
    std::int8_t getI8() { return static_cast<std::int8_t>(getU8()); }
    std::int16_t getI16() { return static_cast<std::int16_t>(getU16()); }
    std::int32_t getI32() { return static_cast<std::int32_t>(getU32()); }
    float getFloat() {
        const std::uint32_t bits = getU32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    double getDouble() {
        need(8);
        const std::uint64_t a = getU32();
        const std::uint64_t b = getU32();
        const std::uint64_t bits = m_order == ByteOrder::Little ? (b << 32) | a : (a << 32) | b;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // The next count bytes as a view; the position moves past them.
    ByteView getBytes(std::size_t count) {
        need(count);
        const ByteView v = m_view.sub(m_pos, count);
        m_pos += count;
        return v;
    }

    // A stream over the next count bytes (same byte order, position 0); this stream moves past
    // them. A codec gets such a substream cut to its strip or tile and can read nothing else.
    ByteStream substream(std::size_t count) { return ByteStream(getBytes(count), m_order); }

    // A stream over [offset, offset + count) of this stream's bytes; the position is unchanged.
    ByteStream substream(std::size_t offset, std::size_t count) const {
        return ByteStream(m_view.sub(offset, count), m_order);
    }

    // Checks that the next bytes equal the NUL-free text magic and moves past them.
    void expectMagic(const char* magic) {
        const std::size_t length = std::strlen(magic);
        if (remaining() < length || std::memcmp(m_view.bytes(m_pos, length), magic, length) != 0)
            throw RawError(RawErrorKind::Corrupt,
                           std::string("expected the signature \"") + magic + "\"");
        m_pos += length;
    }

    // True when the next bytes equal magic; the position is unchanged.
    bool hasMagic(const char* magic) const {
        const std::size_t length = std::strlen(magic);
        return remaining() >= length && std::memcmp(m_view.bytes(m_pos, length), magic, length) == 0;
    }

private:
    void need(std::size_t count) const {
        if (count > m_view.size() - m_pos)
            throwTruncated("read of " + std::to_string(count) + " bytes at " +
                               std::to_string(m_pos) + " past the end of " +
                               std::to_string(m_view.size()) + " bytes",
                           m_view.sourceEnd(m_pos, count));
    }

    ByteView m_view;
    std::size_t m_pos = 0;
    ByteOrder m_order = ByteOrder::Little;
};

} // namespace raw
