#pragma once
// ByteView: a non-owning, bounds-checked window {data, size} onto bytes owned elsewhere.
// Copying is cheap; the owner (a FileMap or a buffer) must outlive every view of it.

#include "raw/raw_error.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace raw {

// a * b, or RawError(TooLarge) when the product does not fit in size_t.
inline std::size_t checkedMul(std::size_t a, std::size_t b, const char* what = "size") {
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a)
        throwTooLarge(std::string(what) + ": " + std::to_string(a) + " x " + std::to_string(b) +
                      " overflows");
    return a * b;
}

// a + b, or RawError(TooLarge) when the sum does not fit in size_t.
inline std::size_t checkedAdd(std::size_t a, std::size_t b, const char* what = "size") {
    if (b > std::numeric_limits<std::size_t>::max() - a)
        throwTooLarge(std::string(what) + ": " + std::to_string(a) + " + " + std::to_string(b) +
                      " overflows");
    return a + b;
}

class ByteView {
public:
    ByteView() = default;
    ByteView(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // True when [offset, offset + size) lies inside the view; written without an addition
    // that could wrap around.
    bool contains(std::size_t offset, std::size_t size) const {
        return offset <= m_size && size <= m_size - offset;
    }

    // The bytes [offset, offset + size), or RawError(Truncated) when they are not all here.
    ByteView sub(std::size_t offset, std::size_t size) const {
        if (!contains(offset, size))
            throwTruncated("range " + std::to_string(offset) + "+" + std::to_string(size) +
                           " lies outside " + std::to_string(m_size) + " bytes");
        return ByteView(m_data + offset, size);
    }

    // The bytes from offset to the end.
    ByteView sub(std::size_t offset) const {
        if (offset > m_size)
            throwTruncated("offset " + std::to_string(offset) + " lies outside " +
                           std::to_string(m_size) + " bytes");
        return ByteView(m_data + offset, m_size - offset);
    }

    // As sub(offset, size) but clipped to what is present; never throws.
    ByteView clip(std::size_t offset, std::size_t size) const {
        if (offset >= m_size)
            return ByteView(m_data + m_size, 0);
        const std::size_t left = m_size - offset;
        return ByteView(m_data + offset, size < left ? size : left);
    }

    std::uint8_t at(std::size_t index) const {
        if (index >= m_size)
            throwTruncated("byte " + std::to_string(index) + " lies outside " +
                           std::to_string(m_size) + " bytes");
        return m_data[index];
    }

    // True when the view starts with the given bytes.
    bool startsWith(const void* magic, std::size_t length) const;

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

inline bool ByteView::startsWith(const void* magic, std::size_t length) const {
    if (length > m_size)
        return false;
    const auto* expected = static_cast<const std::uint8_t*>(magic);
    for (std::size_t i = 0; i < length; ++i)
        if (m_data[i] != expected[i])
            return false;
    return true;
}

} // namespace raw
