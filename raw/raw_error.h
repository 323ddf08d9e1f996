#pragma once
// RawError: the one exception type inside the raw library, with a kind that says what went wrong.
// Never leaves the library: Kavorin's operations catch it and keep its text in lastError().

#include <cstdint>
#include <stdexcept>
#include <string>

namespace raw {

enum class RawErrorKind {
    Truncated,   // the data ends before a field or sample that must be there
    Corrupt,     // a value that cannot be right (bad table, impossible geometry)
    Unsupported, // a valid file this library does not decode
    TooLarge,    // a size beyond the caps that guard allocations
    Io           // the operating system refused to open or map the file
};

class RawError : public std::runtime_error {
public:
    RawError(RawErrorKind kind, const std::string& message)
        : std::runtime_error(message), m_kind(kind) {}
    // A TooLarge error that knows the size asked for and the limit it exceeds, so that callers
    // can word the failure themselves.
    RawError(RawErrorKind kind, const std::string& message, std::uint64_t size, std::uint64_t limit)
        : std::runtime_error(message), m_kind(kind), m_size(size), m_limit(limit) {}
    // A Truncated error for a range of the source file that runs past its end: needed is the
    // offset just past that range, the length the file would need.
    static RawError truncatedAt(const std::string& message, std::uint64_t needed) {
        RawError error(RawErrorKind::Truncated, message);
        error.m_needed = needed;
        return error;
    }
    RawErrorKind kind() const noexcept { return m_kind; }
    // The size in bytes and the limit of a TooLarge error; both 0 when it gives none.
    std::uint64_t size() const noexcept { return m_size; }
    std::uint64_t limit() const noexcept { return m_limit; }
    // The length a file would need for the range a Truncated error names (see truncatedAt); 0
    // when the error gives none (a range of bytes in memory, any other kind).
    std::uint64_t needed() const noexcept { return m_needed; }

private:
    RawErrorKind m_kind;
    std::uint64_t m_size = 0, m_limit = 0;
    std::uint64_t m_needed = 0;
};

[[noreturn]] inline void throwTruncated(const std::string& message) {
    throw RawError(RawErrorKind::Truncated, message);
}
// Truncated, with the length the source file would need when needed is not 0.
[[noreturn]] inline void throwTruncated(const std::string& message, std::uint64_t needed) {
    throw RawError::truncatedAt(message, needed);
}
[[noreturn]] inline void throwCorrupt(const std::string& message) {
    throw RawError(RawErrorKind::Corrupt, message);
}
[[noreturn]] inline void throwUnsupported(const std::string& message) {
    throw RawError(RawErrorKind::Unsupported, message);
}
[[noreturn]] inline void throwTooLarge(const std::string& message) {
    throw RawError(RawErrorKind::TooLarge, message);
}
[[noreturn]] inline void throwTooLarge(const std::string& message, std::uint64_t size,
                                       std::uint64_t limit) {
    throw RawError(RawErrorKind::TooLarge, message, size, limit);
}

} // namespace raw
