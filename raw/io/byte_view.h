#pragma once
// ByteView: a non-owning, bounds-checked window onto bytes owned elsewhere: either bytes in memory
// or a range of a ByteSource, whose bytes are loaded when a read first touches them. Copying is
// cheap; the owner (a buffer or the source) must outlive every view of it.

#include "raw/raw_error.h"

#include <atomic>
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

// Bytes that are loaded on demand (a file read in chunks). bytes() gives a contiguous pointer to a
// range, valid until the source closes; once the whole source is in memory (whole() set) that is
// a pointer addition. Thread-safe.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The bytes [offset, offset + size), which the caller has checked to lie inside the source.
    // Throws RawError(Io) when they cannot be read.
    const std::uint8_t* bytes(std::size_t offset, std::size_t size) const {
        if (const std::uint8_t* all = m_whole.load(std::memory_order_acquire))
            return all + offset;
        return load(offset, size);
    }

protected:
    virtual const std::uint8_t* load(std::size_t offset, std::size_t size) const = 0;
    // Every byte of the source, once it has been read whole; null before.
    std::atomic<const std::uint8_t*> m_whole{nullptr};
};

class ByteView {
public:
    ByteView() = default;
    ByteView(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // The bytes [offset, offset + size) of source, read when first touched.
    ByteView(const ByteSource* source, std::size_t offset, std::size_t size)
        : m_size(size), m_source(source), m_offset(offset) {}

    // A pointer to all bytes of the view. A view of a source loads the whole range here: decoders
    // take it once, at the start of their work; parsers read through bytes() or a ByteStream.
    const std::uint8_t* data() const {
        return m_source != nullptr ? m_source->bytes(m_offset, m_size) : m_data;
    }
    // A pointer to [offset, offset + size) of the view, loading only that range; RawError(Truncated)
    // when it is not all here.
    const std::uint8_t* bytes(std::size_t offset, std::size_t size) const {
        if (!contains(offset, size))
            throwOutside(offset, size);
        return m_source != nullptr ? m_source->bytes(m_offset + offset, size) : m_data + offset;
    }
    // Orders views of the same bytes by where they start, without reading them.
    std::uintptr_t location() const {
        return m_source != nullptr ? m_offset : reinterpret_cast<std::uintptr_t>(m_data);
    }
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
            throwOutside(offset, size);
        return part(offset, size);
    }

    // The bytes from offset to the end.
    ByteView sub(std::size_t offset) const {
        if (offset > m_size)
            throwTruncated("offset " + std::to_string(offset) + " lies outside " +
                               std::to_string(m_size) + " bytes",
                           sourceEnd(offset, 0));
        return part(offset, m_size - offset);
    }

    // As sub(offset, size) but clipped to what is present; never throws.
    ByteView clip(std::size_t offset, std::size_t size) const {
        if (offset >= m_size)
            return part(m_size, 0);
        const std::size_t left = m_size - offset;
        return part(offset, size < left ? size : left);
    }

    std::uint8_t at(std::size_t index) const {
        if (index >= m_size)
            throwTruncated("byte " + std::to_string(index) + " lies outside " +
                               std::to_string(m_size) + " bytes",
                           sourceEnd(index, 1));
        return *bytes(index, 1);
    }

    // True when the view starts with the given bytes.
    bool startsWith(const void* magic, std::size_t length) const;

    // For a view of a source: the source offset just past [offset, offset + size) of the view
    // (saturating), the length the source would need to hold that range; 0 for bytes in memory.
    std::uint64_t sourceEnd(std::size_t offset, std::size_t size) const {
        if (m_source == nullptr)
            return 0;
        const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t end = m_offset;
        end = offset > limit - end ? limit : end + offset;
        return size > limit - end ? limit : end + size;
    }

private:
    ByteView part(std::size_t offset, std::size_t size) const {
        return m_source != nullptr ? ByteView(m_source, m_offset + offset, size)
                                   : ByteView(m_data + offset, size);
    }
    [[noreturn]] void throwOutside(std::size_t offset, std::size_t size) const {
        throwTruncated("range " + std::to_string(offset) + "+" + std::to_string(size) +
                           " lies outside " + std::to_string(m_size) + " bytes",
                       sourceEnd(offset, size));
    }

    const std::uint8_t* m_data = nullptr; // bytes in memory
    std::size_t m_size = 0;
    const ByteSource* m_source = nullptr; // or a range of a source
    std::size_t m_offset = 0;
};

inline bool ByteView::startsWith(const void* magic, std::size_t length) const {
    if (length > m_size)
        return false;
    const auto* expected = static_cast<const std::uint8_t*>(magic);
    const std::uint8_t* actual = bytes(0, length);
    for (std::size_t i = 0; i < length; ++i)
        if (actual[i] != expected[i])
            return false;
    return true;
}

} // namespace raw
